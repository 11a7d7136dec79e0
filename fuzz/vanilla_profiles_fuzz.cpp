// libFuzzer target for the streaming reader of launcher_profiles.json (vanillaProfiles). Its
// result must be what the document tree says: for a well-formed document without exactly
// repeated keys, the members of the last "profiles" key (any letter case) when that is an
// object, each profile that is an object and whose name, type, lastVersionID and gameDir are
// text or null (last match in any letter case), sorted by id; for any other text nothing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_util.h"
#include "launchers/vanilla_profiles.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::OrderedJson;

namespace {

constexpr const char* kName = "vanilla_profiles_fuzz";

bool same(const VanillaProfile& a, const VanillaProfile& b) {
  return a.name == b.name && a.type == b.type && a.lastVersionID == b.lastVersionID && a.gameDir == b.gameDir;
}

bool textField(const OrderedJson& obj, std::string_view key, std::string& out) {
  const OrderedJson* v = fuzzutil::lastField(obj, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

std::vector<std::pair<std::string, VanillaProfile>> reference(const OrderedJson& doc) {
  std::vector<std::pair<std::string, VanillaProfile>> out;
  if (!doc.is_object()) return out;
  const OrderedJson* profiles = fuzzutil::lastField(doc, "profiles");
  if (!profiles || !profiles->is_object()) return out;
  for (auto it = profiles->begin(); it != profiles->end(); ++it) {
    if (!it->is_object()) continue;
    VanillaProfile p;
    if (!textField(*it, "name", p.name) || !textField(*it, "type", p.type) ||
        !textField(*it, "lastVersionId", p.lastVersionID) || !textField(*it, "gameDir", p.gameDir))
      continue;
    out.emplace_back(it.key(), p);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto got = vanillaProfiles(in);
  for (size_t i = 1; i < got.size(); ++i)
    if (!(got[i - 1].first < got[i].first)) broken(kName, "ids not in strictly ascending order");

  OrderedJson any = fuzzutil::strictJson(in);
  if (any.is_discarded() || !any.is_object()) {
    if (fuzzutil::loneSurrogateJson(in)) return 0;  // read, but beyond the strict view's judgement
    if (!got.empty()) broken(kName, "profiles from text that is not a JSON object");
    return 0;
  }
  OrderedJson doc = fuzzutil::strictUnique(in);
  if (doc.is_discarded()) return 0;
  auto want = reference(doc);
  if (want.size() != got.size()) broken(kName, "a different number of profiles than the document holds");
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i].first != got[i].first || !same(want[i].second, got[i].second))
      broken(kName, "a profile differs from the document: " + want[i].first);
  return 0;
}
