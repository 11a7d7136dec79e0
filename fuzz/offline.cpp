// Stand-ins for the build-time settings and the HTTP client, linked into fuzz targets in place
// of src/base/settings.cpp and the generated keys object (which need CMake), src/pack/http.cpp
// and src/pack/transfers.cpp: fuzzing never reaches the network, every request fails at once.
#include "base/settings.h"
#include "pack/http.h"
#include "pack/transfers.h"

namespace tolvana {

std::string defaultManifestURL() { return "http://127.0.0.1:9/manifest.json"; }
std::string fallbackManifestURLs() { return ""; }
std::string modrinthAPI() { return "http://127.0.0.1:9/v2"; }
std::string fabricMeta() { return "http://127.0.0.1:9/meta"; }
std::string modrinthDomain() { return "cdn.modrinth.com"; }
std::string manifestKeys() { return ""; }

Result<std::string> httpGet(const std::string& url) { return fail("fuzzing is offline: " + url); }
void setHttpTimeout(long) {}
long httpTimeoutMs() { return 1; }

struct Transfers::Item {
  std::string url;
};

Transfers::Transfers(TransferFn progress) : progress_(std::move(progress)) {}
Transfers::~Transfers() = default;
size_t Transfers::addFile(FileRequest r) {
  items_.push_back(std::make_unique<Item>(Item{r.url}));
  return items_.size() - 1;
}
size_t Transfers::addAnswer(const std::string& url, size_t) {
  items_.push_back(std::make_unique<Item>(Item{url}));
  return items_.size() - 1;
}
Status Transfers::wait(size_t id) { return fail("fuzzing is offline: " + items_.at(id)->url); }
Result<std::string> Transfers::waitAnswer(size_t id) { return fail("fuzzing is offline: " + items_.at(id)->url); }
void Transfers::poll(int) {}
bool Transfers::finished(size_t) const { return true; }
std::string partialPath(const std::string&, const Hash&) { return ""; }
void removeStalePartials(const std::string&, const std::set<std::string>&) {}

}  // namespace tolvana
