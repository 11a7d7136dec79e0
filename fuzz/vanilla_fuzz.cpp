// libFuzzer target for the rewrite of launcher_profiles.json (upsertProfile): the input is the
// player's file in a launcher folder. Afterwards the file is a JSON object holding the pack's
// profile; when the input was a JSON object every top-level member and every other profile is
// still there with its value (only a "profiles" that is not an object is replaced, and
// "version" added when missing); any other input is set aside byte for byte under a
// ".broken." name; nothing else appears or disappears in the folder.
// fuzz-sources: fuzz/offline.cpp -lcrypto
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "launchers/vanilla.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::OrderedJson;
using PlainJson = nlohmann::json;  // compares objects without regard to member order

namespace {

constexpr const char* kName = "vanilla_fuzz";
constexpr const char* kKey = "tolvana-Tolvana 1.21.1";

std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) broken(kName, "cannot list the launcher folder");
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.insert(n);
  }
  closedir(d);
  return out;
}

// The document as the installer reads it (nlohmann keeps the last of exactly repeated keys; lone
// surrogate escapes are JSON too, seen the same way on both sides of the comparison).
OrderedJson asRead(std::string_view in) {
  OrderedJson j = fuzzutil::relaxedJson(in);
  if (j.is_discarded() || !j.is_object()) return OrderedJson(OrderedJson::value_t::discarded);
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string root = fuzzutil::scratchDir() + "/minecraft";
  fuzzutil::clearDir(root);
  const std::string file = root + "/launcher_profiles.json";
  fuzzutil::writeBytes(file, in);

  Manifest m;
  m.minecraft = "1.21.1";
  m.profileName = "Tolvana 1.21.1";
  Status st = VanillaLauncher::upsertProfile(root, m, "fabric-loader-0.16.10-1.21.1", "/games/tolvana");
  if (!st) broken(kName, "the profile was not written: " + st.error().message());

  OrderedJson before = asRead(in);
  std::set<std::string> files = names(root);
  std::string setAside;
  for (const auto& n : files) {
    if (n == "launcher_profiles.json") continue;
    if (n.starts_with("launcher_profiles.json.broken.") && setAside.empty() && before.is_discarded()) {
      setAside = n;
      continue;
    }
    broken(kName, "an unexpected file in the launcher folder: " + n);
  }
  if (!files.contains("launcher_profiles.json")) broken(kName, "the profile file is gone");

  OrderedJson after = fuzzutil::relaxedJson(fuzzutil::readBytes(file));
  if (after.is_discarded() || !after.is_object()) broken(kName, "the written file is not a JSON object");
  if (!after.contains("profiles") || !after["profiles"].is_object() || !after["profiles"].contains(kKey))
    broken(kName, "the pack's profile is missing");
  const OrderedJson& entry = after["profiles"][kKey];
  if (entry.value("lastVersionId", "") != "fabric-loader-0.16.10-1.21.1" ||
      entry.value("gameDir", "") != "/games/tolvana" || entry.value("type", "") != "custom" ||
      entry.value("name", "") != "Tolvana 1.21.1")
    broken(kName, "the pack's profile has the wrong fields");
  if (!after.contains("version")) broken(kName, "no version member");

  if (before.is_discarded()) {
    if (setAside.empty()) broken(kName, "an unreadable file was not set aside");
    if (fuzzutil::readBytes(root + "/" + setAside) != in) broken(kName, "the set-aside file differs from the input");
    return 0;
  }
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (!after.contains(it.key())) broken(kName, "a top-level member was lost: " + it.key());
    if (it.key() == "profiles") continue;
    if (PlainJson(after[it.key()]) != PlainJson(it.value())) broken(kName, "a top-level member changed: " + it.key());
  }
  if (auto p = before.find("profiles"); p != before.end() && p->is_object()) {
    for (auto it = p->begin(); it != p->end(); ++it) {
      if (!after["profiles"].contains(it.key())) broken(kName, "a profile was lost: " + it.key());
      if (it.key() == kKey) continue;
      if (PlainJson(after["profiles"][it.key()]) != PlainJson(it.value()))
        broken(kName, "a profile changed: " + it.key());
    }
    if (after["profiles"].size() != p->size() + (p->contains(kKey) ? 0 : 1)) broken(kName, "profiles were added");
    if (auto old = p->find(kKey); old != p->end() && old->is_object())
      for (auto it = old->begin(); it != old->end(); ++it)
        if (!entry.contains(it.key())) broken(kName, "a member of the pack's old profile was lost: " + it.key());
  }
  if (after.size() != before.size() + (before.contains("profiles") ? 0 : 1) + (before.contains("version") ? 0 : 1))
    broken(kName, "top-level members were added");
  return 0;
}
