// libFuzzer target for ParseManifest: an input is either refused with a message or gives a
// manifest that meets every rule the parser promises (game version, Fabric loader and its
// version, names filled in, files with path and url and no "..", projects named), and writing
// that manifest back as JSON and parsing it again gives the same manifest.
// fuzz-sources: fuzz/offline.cpp
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz_util.h"
#include "pack/manifest.h"

using namespace tolvana;
using fuzzutil::broken;

namespace {

constexpr const char* kName = "manifest_fuzz";

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

Json toJson(const Manifest& m) {
  Json j = Json::object();
  j["version"] = m.Version;
  j["name"] = m.Name;
  j["profileName"] = m.ProfileName;
  j["minecraft"] = m.Minecraft;
  j["loader"] = {{"type", m.Loader.Type}, {"version", m.Loader.Version}};
  Json files = Json::array();
  for (const File& f : m.Files)
    files.push_back({{"path", f.Path},
                     {"url", f.URL},
                     {"sha256", f.SHA256},
                     {"sha512", f.SHA512},
                     {"sha1", f.SHA1},
                     {"size", f.Size},
                     {"overwrite", f.Overwrite},
                     {"loader", f.Loader},
                     {"modId", f.ModID},
                     {"key", f.Key}});
  j["files"] = std::move(files);
  Json deps = Json::array();
  for (const ModrinthDep& d : m.Modrinth)
    deps.push_back({{"project", d.Project}, {"dir", d.Dir}, {"overwrite", d.Overwrite}});
  j["modrinth"] = std::move(deps);
  j["remove"] = m.Remove;
  if (m.Server) j["server"] = {{"name", m.Server->Name}, {"address", m.Server->Address}};
  return j;
}

bool sameFile(const File& a, const File& b) {
  return a.Path == b.Path && a.URL == b.URL && a.SHA256 == b.SHA256 && a.SHA512 == b.SHA512 && a.SHA1 == b.SHA1 &&
         a.Size == b.Size && a.Overwrite == b.Overwrite && a.Loader == b.Loader && a.ModID == b.ModID && a.Key == b.Key;
}

bool same(const Manifest& a, const Manifest& b) {
  if (a.Version != b.Version || a.Name != b.Name || a.ProfileName != b.ProfileName || a.Minecraft != b.Minecraft ||
      a.Loader.Type != b.Loader.Type || a.Loader.Version != b.Loader.Version || a.Remove != b.Remove ||
      a.Files.size() != b.Files.size() || a.Modrinth.size() != b.Modrinth.size() ||
      a.Server.has_value() != b.Server.has_value())
    return false;
  for (size_t i = 0; i < a.Files.size(); ++i)
    if (!sameFile(a.Files[i], b.Files[i])) return false;
  for (size_t i = 0; i < a.Modrinth.size(); ++i)
    if (a.Modrinth[i].Project != b.Modrinth[i].Project || a.Modrinth[i].Dir != b.Modrinth[i].Dir ||
        a.Modrinth[i].Overwrite != b.Modrinth[i].Overwrite)
      return false;
  if (a.Server && (a.Server->Name != b.Server->Name || a.Server->Address != b.Server->Address)) return false;
  return true;
}

void checkRules(const Manifest& m) {
  if (m.Minecraft.empty()) broken(kName, "accepted without a game version");
  if (lower(m.Loader.Type) != "fabric") broken(kName, "accepted a loader other than Fabric");
  if (m.Loader.Version.empty()) broken(kName, "accepted without a loader version");
  if (m.ProfileName.empty() || m.Name.empty()) broken(kName, "profile name or name left empty");
  for (const File& f : m.Files) {
    if (f.Path.empty() || f.URL.empty()) broken(kName, "accepted a file without path or url");
    if (f.Path.find("..") != std::string::npos) broken(kName, "accepted a file path with ..");
  }
  for (const ModrinthDep& d : m.Modrinth)
    if (d.Project.empty()) broken(kName, "accepted a Modrinth entry without a project");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto m = ParseManifest(in);
  if (!m) {
    if (m.error().message().empty()) broken(kName, "refused without a message");
    return 0;
  }
  checkRules(*m);
  std::string written = writeJson(toJson(*m), 2);
  auto again = ParseManifest(written);
  if (!again) broken(kName, "a written manifest does not parse: " + again.error().message());
  if (!same(*m, *again)) broken(kName, "the manifest changed on a round trip through JSON");
  return 0;
}
