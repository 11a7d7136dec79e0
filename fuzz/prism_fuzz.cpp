// libFuzzer target for the reading of an instance's mmc-pack.json (inspectPack) and the
// rewrite that adds the Fabric loader (addFabricToPack). A well-formed document must inspect as
// its components say (game version of the last "net.minecraft", Fabric present, the last
// foreign loader; unreadable when "formatVersion" or "components" has a wrong type or a
// component is not an object), and the rewrite must keep every component whole and in order,
// add exactly one Fabric component when there was none, leave the file alone when there was
// one, and leave no temporary file behind.
// fuzz-sources: fuzz/offline.cpp -lcrypto
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "launchers/prism.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::ojson;

namespace {

constexpr const char* kName = "prism_fuzz";
constexpr const char* kFabric = "net.fabricmc.fabric-loader";

bool isOther(const std::string& uid) {
  return uid == "net.minecraftforge" || uid == "net.neoforged" || uid == "org.quiltmc.quilt-loader" ||
         uid == "com.mumfrey.liteloader";
}

std::string text(const ojson& c, std::string_view key) {
  const ojson* v = fuzzutil::lastField(c, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// True when a component holds two keys that differ only in letter case: such a document reads by
// its last matching key, and the rewrite sorts the keys, so which of the two comes last may change.
bool caseVariantKeys(const ojson& comps) {
  for (const ojson& c : comps) {
    std::vector<std::string> keys;
    for (auto it = c.begin(); it != c.end(); ++it) {
      std::string k = it.key();
      for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return true;
  }
  return false;
}

bool integral(const ojson& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT64_MAX);
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return d >= -9.2e18 && d <= 9.2e18 && d == double(int64_t(d));
}

// The components of a readable document, or nullopt inside when it is unreadable; none when
// the text is not a well-formed document.
std::optional<std::optional<ojson>> components(std::string_view in) {
  ojson j = fuzzutil::strictUnique(in);
  if (j.is_discarded()) return std::nullopt;
  std::optional<ojson> unreadable;
  if (!j.is_object()) return unreadable;
  const ojson* fv = fuzzutil::lastField(j, "formatVersion");
  if (fv && !fv->is_null() && !integral(*fv)) return unreadable;
  const ojson* comps = fuzzutil::lastField(j, "components");
  if (!comps || comps->is_null()) return ojson::array();
  if (!comps->is_array()) return unreadable;
  for (const ojson& c : *comps)
    if (!c.is_object()) return unreadable;
  return *comps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzutil::scratchDir() + "/mmc-pack.json";
  fuzzutil::writeBytes(path, in);

  PackInspection got = prismLauncher::inspectPack(path);
  if (got.Valid != !got.Minecraft.empty()) broken(kName, "Valid does not match the game version");
  if (!got.Other.empty() && !isOther(got.Other)) broken(kName, "a foreign loader that is not one");
  auto want = components(in);
  if (!want) return 0;

  PackInspection ref;
  if (*want) {
    for (const ojson& c : **want) {
      std::string uid = text(c, "uid");
      if (uid == "net.minecraft")
        ref.Minecraft = text(c, "version");
      else if (uid == kFabric)
        ref.HasFabric = true;
      else if (isOther(uid))
        ref.Other = uid;
    }
    ref.Valid = !ref.Minecraft.empty();
  }
  if (got.Valid != ref.Valid || got.Minecraft != ref.Minecraft || got.HasFabric != ref.HasFabric ||
      got.Other != ref.Other)
    broken(kName, "the inspection differs from the document");

  Status st = prismLauncher::addFabricToPack(path, "0.16.10");
  if (access((path + ".tmp").c_str(), F_OK) == 0) broken(kName, "a temporary file was left behind");
  std::string after = fuzzutil::readBytes(path);
  if (!*want) {
    if (st) broken(kName, "an unreadable pack file was rewritten");
    if (after != in) broken(kName, "an unreadable pack file was changed");
    return 0;
  }
  if (!st) broken(kName, "a readable pack file was not rewritten: " + st.error().message());
  if (ref.HasFabric) {
    if (after != in) broken(kName, "a pack file with Fabric was changed");
    return 0;
  }
  ojson out = fuzzutil::strictJson(after);
  if (out.is_discarded() || !out.is_object() || !out.contains("components") || !out["components"].is_array())
    broken(kName, "the rewritten pack file is not a pack document");
  const ojson& comps = out["components"];
  const ojson& old = **want;
  if (comps.size() != old.size() + 1) broken(kName, "not exactly one component added");
  for (size_t i = 0; i < old.size(); ++i)
    if (nlohmann::json(comps[i]) != nlohmann::json(old[i])) broken(kName, "a component was not kept whole");
  const ojson& added = comps.back();
  if (added != ojson({{"uid", kFabric}, {"version", "0.16.10"}})) broken(kName, "the added component is wrong");
  PackInspection again = prismLauncher::inspectPack(path);
  if (!again.HasFabric) broken(kName, "the rewritten pack file has no Fabric component");
  if (!caseVariantKeys(old) && (again.Minecraft != ref.Minecraft || again.Other != ref.Other))
    broken(kName, "the rewritten pack file inspects differently");
  return 0;
}
