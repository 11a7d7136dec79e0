// libFuzzer target for jarModID. An input starting with "PK" is taken as the jar's bytes; any
// other input becomes the content of an entry in a jar built here (its first byte picks
// "fabric.mod.json" stored or deflated, "META-INF/neoforge.mods.toml", or both), so the readers
// behind the archive are reached too. The id is always lower case and the same on a second
// call; from a well-formed fabric.mod.json it is the "id" text member (last match in any letter
// case, null leaving the earlier one) or "" for any other document; from the toml file it is
// text found in its first 4096 bytes.
// fuzz-sources: fuzz/offline.cpp -lzip -lcrypto
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "gamedir/cleanup.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::OrderedJson;

namespace {

constexpr const char* kName = "cleanup_fuzz";

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// The id a well-formed fabric.mod.json gives, or none when the text is not such a document.
std::optional<std::string> fabricReference(std::string_view text) {
  OrderedJson j = fuzzutil::strictUnique(text);
  if (j.is_discarded()) return std::nullopt;
  if (!j.is_object()) return "";
  std::string id;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!fuzzutil::equalFold(it.key(), "id")) continue;
    if (it->is_string())
      id = it->get<std::string>();
    else if (!it->is_null())
      return "";
  }
  return lower(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string jar = fuzzutil::scratchDir() + "/mod.jar";
  int mode = -1;
  std::string_view content;
  if (in.starts_with("PK") || in.empty()) {
    fuzzutil::writeBytes(jar, in);
  } else {
    mode = static_cast<unsigned char>(in[0]) % 4;
    content = in.substr(1);
    std::string c(content);
    if (mode == 0 || mode == 1) fuzzutil::writeZip(jar, {{"fabric.mod.json", c}}, mode == 1);
    if (mode == 2) fuzzutil::writeZip(jar, {{"META-INF/neoforge.mods.toml", c}}, true);
    if (mode == 3) fuzzutil::writeZip(jar, {{"META-INF/neoforge.mods.toml", c}, {"fabric.mod.json", c}}, false);
  }

  std::string id = jarModID(jar);
  if (fuzzutil::hasUpper(id)) broken(kName, "an id with upper-case letters");
  if (jarModID(jar) != id) broken(kName, "two reads give different ids");
  if (mode == 0 || mode == 1 || mode == 3) {
    if (auto want = fabricReference(content); want && *want != id)
      broken(kName, "fabric.mod.json id [" + id + "], expected [" + *want + "]");
  }
  if (mode == 2 && !id.empty()) {
    if (id.find('"') != std::string::npos) broken(kName, "a toml id with a quote in it");
    if (lower(std::string(content.substr(0, 4096))).find(id) == std::string::npos)
      broken(kName, "a toml id that is not in the first 4096 bytes");
  }
  return 0;
}
