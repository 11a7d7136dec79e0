// Stand-ins for the build-time settings and the HTTP client, linked into fuzz targets in place
// of src/base/settings.cpp and the generated keys object (which need CMake) and src/pack/http.cpp:
// fuzzing never reaches the network, every request fails at once.
#include "base/settings.h"
#include "pack/http.h"

namespace tolvana {

std::string defaultManifestURL() { return "http://127.0.0.1:9/manifest.json"; }
std::string fallbackManifestURLs() { return ""; }
std::string modrinthAPI() { return "http://127.0.0.1:9/v2"; }
std::string fabricMeta() { return "http://127.0.0.1:9/meta"; }
std::string modrinthDomain() { return "cdn.modrinth.com"; }
std::string manifestKeys() { return ""; }

Result<std::string> httpGet(const std::string& url) { return fail("fuzzing is offline: " + url); }
Status httpGetInto(const std::string& url, std::string& body, const std::function<void(std::string_view)>&) {
  body.clear();
  return fail("fuzzing is offline: " + url);
}
void setHttpTimeout(long) {}

}  // namespace tolvana
