// libFuzzer target for parseManifest: an input is either refused with a message or gives a
// manifest that meets every rule the parser promises (game version, Fabric loader and its
// version, names filled in, files with path and url and no "..", paths and `remove` entries in
// their one spelling and without control characters, no path naming the game folder itself,
// projects named), and writing
// that manifest back as JSON and parsing it again gives the same manifest.
// fuzz-sources: fuzz/offline.cpp
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"
#include "fuzz_util.h"
#include "pack/manifest.h"

using namespace tolvana;
using fuzzutil::broken;

namespace {

// Passed to broken, which prints it before the message on stderr.
constexpr const char* kName = "manifest_fuzz";

// Changes ASCII letters only. checkRules needs it because the loader type is compared without
// regard to case.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Writes the manifest under the member names parseManifest has to read back. A field left out here
// would come back as its default and show up as a round trip difference, provided same compares
// it.
Json toJson(const Manifest& m) {
  Json j = Json::object();
  j["version"] = m.version;
  j["name"] = m.name;
  j["profileName"] = m.profileName;
  j["minecraft"] = m.minecraft;
  j["loader"] = {{"type", m.loader.type}, {"version", m.loader.version}};
  // Made an array up front, so a manifest without files still writes an empty list.
  Json files = Json::array();
  for (const File& f : m.files)
    files.push_back({{"path", f.path},
                     {"url", f.url},
                     {"sha256", f.sha256},
                     {"sha512", f.sha512},
                     {"sha1", f.sha1},
                     {"size", f.size},
                     {"overwrite", f.overwrite},
                     {"loader", f.loader},
                     {"modId", f.modID},
                     {"key", f.key}});
  j["files"] = std::move(files);
  Json deps = Json::array();
  for (const ModrinthDep& d : m.modrinth)
    deps.push_back({{"project", d.project}, {"dir", d.dir}, {"overwrite", d.overwrite}});
  j["modrinth"] = std::move(deps);
  j["remove"] = m.remove;
  // Written only when set, so that a manifest without a server comes back without one.
  if (m.server) j["server"] = {{"name", m.server->name}, {"address", m.server->address}};
  return j;
}

// Covers the same ten fields toJson writes per file. A field added to File belongs in both places,
// or the round trip cannot notice its loss.
bool sameFile(const File& a, const File& b) {
  return a.path == b.path && a.url == b.url && a.sha256 == b.sha256 && a.sha512 == b.sha512 && a.sha1 == b.sha1 &&
         a.size == b.size && a.overwrite == b.overwrite && a.loader == b.loader && a.modID == b.modID && a.key == b.key;
}

bool same(const Manifest& a, const Manifest& b) {
  // The list sizes are compared here first, since the loops below index b with a's bounds.
  if (a.version != b.version || a.name != b.name || a.profileName != b.profileName || a.minecraft != b.minecraft ||
      a.loader.type != b.loader.type || a.loader.version != b.loader.version || a.remove != b.remove ||
      a.files.size() != b.files.size() || a.modrinth.size() != b.modrinth.size() ||
      a.server.has_value() != b.server.has_value())
    return false;
  for (size_t i = 0; i < a.files.size(); ++i)
    if (!sameFile(a.files[i], b.files[i])) return false;
  for (size_t i = 0; i < a.modrinth.size(); ++i)
    if (a.modrinth[i].project != b.modrinth[i].project || a.modrinth[i].dir != b.modrinth[i].dir ||
        a.modrinth[i].overwrite != b.modrinth[i].overwrite)
      return false;
  // Both sides have a server or neither does by now, so testing a alone is enough before reading
  // b's.
  if (a.server && (a.server->name != b.server->name || a.server->address != b.server->address)) return false;
  return true;
}

// Runs on accepted manifests only and aborts at the first broken rule, so later checks may rely on
// earlier ones.
void checkRules(const Manifest& m) {
  if (m.minecraft.empty()) broken(kName, "accepted without a game version");
  if (lower(m.loader.type) != "fabric") broken(kName, "accepted a loader other than Fabric");
  if (m.loader.version.empty()) broken(kName, "accepted without a loader version");
  // Holds even when the input gives no names, as the parser fills them in.
  if (m.profileName.empty() || m.name.empty()) broken(kName, "profile name or name left empty");
  for (const File& f : m.files) {
    if (f.path.empty() || f.url.empty()) broken(kName, "accepted a file without path or url");
    // Matches two dots anywhere, so a name such as "a..b" counts as well as a parent folder step.
    if (f.path.find("..") != std::string::npos) broken(kName, "accepted a file path with ..");
    if (hasControlChar(f.path)) broken(kName, "accepted a file path with a control character");
    // The one spelling is what canonicalRelPath returns unchanged, so a path it would still
    // rewrite was stored unnormalized.
    if (canonicalRelPath(f.path) != f.path) broken(kName, "a file path not in its one spelling");
    if (f.path.empty()) broken(kName, "accepted a file path naming the game folder");
  }
  for (const std::string& r : m.remove) {
    if (hasControlChar(r)) broken(kName, "accepted a remove entry with a control character");
    if (canonicalRelPath(r) != r) broken(kName, "a remove entry not in its one spelling");
  }
  for (const ModrinthDep& d : m.modrinth)
    if (d.project.empty()) broken(kName, "accepted a Modrinth entry without a project");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto m = parseManifest(in);
  if (!m) {
    // Refusing is a valid outcome for any input, but it has to say why.
    if (m.error().message().empty()) broken(kName, "refused without a message");
    return 0;
  }
  checkRules(*m);
  std::string written = writeJson(toJson(*m), 2);
  auto again = parseManifest(written);
  // broken does not return, so again holds a manifest in the comparison below.
  if (!again) broken(kName, "a written manifest does not parse: " + again.error().message());
  // Compared with the first parse rather than the input text, as parsing may fill in names. A name
  // filled in the first time is written out explicitly and must survive the second parse
  // unchanged.
  if (!same(*m, *again)) broken(kName, "the manifest changed on a round trip through JSON");
  return 0;
}
