// libFuzzer target for the reading of an instance's mmc-pack.json (inspectPack) and the
// rewrite that adds the Fabric loader (addFabricToPack). A well-formed document must inspect as
// its components say (game version of the last "net.minecraft", Fabric present, the last
// foreign loader; unreadable when "formatVersion" or "components" has a wrong type or a
// component is not an object), and the rewrite must keep every component whole and in order,
// add exactly one Fabric component when there was none, leave the file alone when there was
// one, and leave no temporary file behind; the rewritten file must then inspect the same, with
// Fabric.
// fuzz-sources: src/launchers/prism.cpp src/launchers/launcher.cpp src/launchers/fabric_meta.cpp
// fuzz-sources: src/base/json.cpp src/base/format.cpp src/base/files.cpp
// fuzz-sources: src/base/paths.cpp src/base/process.cpp src/pack/manifest.cpp
// fuzz-sources: src/pack/digest.cpp src/pack/download.cpp fuzz/offline.cpp
// fuzz-sources: -lcrypto
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "launchers/prism.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::OrderedJson;

namespace {

constexpr const char* kName = "prism_fuzz";
constexpr const char* kFabric = "net.fabricmc.fabric-loader";

bool isOther(const std::string& uid) {
  return uid == "net.minecraftforge" || uid == "net.neoforged" || uid == "org.quiltmc.quilt-loader" ||
         uid == "com.mumfrey.liteloader";
}

std::string text(const OrderedJson& c, std::string_view key) {
  const OrderedJson* v = fuzzutil::lastField(c, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool integral(const OrderedJson& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT64_MAX);
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return d >= -9.2e18 && d <= 9.2e18 && d == double(int64_t(d));
}

// The components of a readable document, or nullopt inside when it is unreadable; none when
// the text is not a well-formed document.
std::optional<std::optional<OrderedJson>> components(std::string_view in) {
  OrderedJson j = fuzzutil::strictUnique(in);
  if (j.is_discarded()) return std::nullopt;
  std::optional<OrderedJson> unreadable;
  if (!j.is_object()) return unreadable;
  const OrderedJson* fv = fuzzutil::lastField(j, "formatVersion");
  if (fv && !fv->is_null() && !integral(*fv)) return unreadable;
  const OrderedJson* comps = fuzzutil::lastField(j, "components");
  if (!comps || comps->is_null()) return OrderedJson::array();
  if (!comps->is_array()) return unreadable;
  for (const OrderedJson& c : *comps)
    if (!c.is_object()) return unreadable;
  return *comps;
}

// True when a component holds two keys that differ only in letter case and read as "uid" or "version".
bool caseVariants(const OrderedJson& comps) {
  for (const OrderedJson& c : comps)
    for (const char* key : {"uid", "version"}) {
      int n = 0;
      for (auto it = c.begin(); it != c.end(); ++it) n += fuzzutil::equalFold(it.key(), key);
      if (n > 1) return true;
    }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzutil::scratchDir() + "/mmc-pack.json";
  fuzzutil::writeBytes(path, in);

  PackInspection got = PrismLauncher::inspectPack(path);
  if (got.valid != !got.minecraft.empty()) broken(kName, "Valid does not match the game version");
  if (!got.other.empty() && !isOther(got.other)) broken(kName, "a foreign loader that is not one");
  auto want = components(in);
  if (!want) return 0;

  PackInspection ref;
  if (*want) {
    for (const OrderedJson& c : **want) {
      std::string uid = text(c, "uid");
      if (uid == "net.minecraft")
        ref.minecraft = text(c, "version");
      else if (uid == kFabric)
        ref.hasFabric = true;
      else if (isOther(uid))
        ref.other = uid;
    }
    ref.valid = !ref.minecraft.empty();
  }
  if (got.valid != ref.valid || got.minecraft != ref.minecraft || got.hasFabric != ref.hasFabric ||
      got.other != ref.other)
    broken(kName, "the inspection differs from the document");

  Status st = PrismLauncher::addFabricToPack(path, "0.16.10");
  if (access((path + ".tmp").c_str(), F_OK) == 0) broken(kName, "a temporary file was left behind");
  std::string after = fuzzutil::readBytes(path);
  if (!*want) {
    if (st) broken(kName, "an unreadable pack file was rewritten");
    if (after != in) broken(kName, "an unreadable pack file was changed");
    return 0;
  }
  if (!st) broken(kName, "a readable pack file was not rewritten: " + st.error().message());
  if (ref.hasFabric) {
    if (after != in) broken(kName, "a pack file with Fabric was changed");
    return 0;
  }
  OrderedJson out = fuzzutil::strictJson(after);
  if (out.is_discarded() || !out.is_object() || !out.contains("components") || !out["components"].is_array())
    broken(kName, "the rewritten pack file is not a pack document");
  const OrderedJson& comps = out["components"];
  const OrderedJson& old = **want;
  if (comps.size() != old.size() + 1) broken(kName, "not exactly one component added");
  for (size_t i = 0; i < old.size(); ++i)
    if (nlohmann::json(comps[i]) != nlohmann::json(old[i])) broken(kName, "a component was not kept whole");
  const OrderedJson& added = comps.back();
  if (added != OrderedJson({{"uid", kFabric}, {"version", "0.16.10"}})) broken(kName, "the added component is wrong");
  // The rewrite sorts each component's keys, so when a component spells "uid" or "version" in
  // two letter cases another of them becomes the last match; the launcher itself reads the
  // exact keys only. Otherwise the rewritten file reads as the old one plus Fabric.
  PackInspection again = PrismLauncher::inspectPack(path);
  if (!again.hasFabric) broken(kName, "the rewritten pack file has no Fabric");
  if (!caseVariants(old) && (again.minecraft != ref.minecraft || again.other != ref.other))
    broken(kName, "the rewritten pack file inspects differently");
  return 0;
}
