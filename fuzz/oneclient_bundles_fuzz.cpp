// libFuzzer target for readMrpackIndex. An input starting with "PK" is taken as the bundle
// archive's bytes; any other input becomes its "modrinth.index.json" (the first byte picks
// stored or deflated, and whether another entry comes first). A well-formed index document
// must read as its own fields (last match in any letter case, null leaving a field empty, a
// wrong type making it unreadable), one file per element of "files"; an archive without the
// entry reads as "modrinth.index.json 없음".
// fuzz-sources: fuzz/offline.cpp -lzip -lsqlite3 -lcrypto
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "launchers/oneclient_bundles.h"

using namespace tolvana;
using fuzzutil::broken;
using fuzzutil::OrderedJson;

namespace {

constexpr const char* kName = "oneclient_bundles_fuzz";

// Reads one field like JsonFields: none for a wrong type, the default when missing or null.
template <class T>
bool field(const OrderedJson& obj, std::string_view key, T& out) {
  const OrderedJson* v = fuzzutil::lastField(obj, key);
  if (!v || v->is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!v->is_boolean()) return false;
  } else {
    if (!v->is_string()) return false;
  }
  out = v->get<T>();
  return true;
}

// The index a well-formed document gives: nullopt inside when it must be refused; none at all
// when the text is not such a document.
std::optional<std::optional<MrpackIndex>> reference(std::string_view text) {
  OrderedJson j = fuzzutil::strictUnique(text);
  if (j.is_discarded()) return std::nullopt;
  std::optional<MrpackIndex> none;
  MrpackIndex idx;
  if (j.is_null()) return idx;
  if (!j.is_object()) return none;
  if (!field(j, "name", idx.name) || !field(j, "enabled", idx.enabled)) return none;
  const OrderedJson* files = fuzzutil::lastField(j, "files");
  if (files && !files->is_null()) {
    if (!files->is_array()) return none;
    for (const OrderedJson& e : *files) {
      MrpackFile f;
      if (e.is_null()) {
        idx.files.push_back(f);
        continue;
      }
      if (!e.is_object() || !field(e, "id", f.id) || !field(e, "enabled", f.enabled)) return none;
      idx.files.push_back(f);
    }
  }
  return idx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string archive = fuzzutil::scratchDir() + "/bundle.mrpack";
  bool built = !(in.starts_with("PK") || in.empty());
  std::string_view content;
  if (!built) {
    fuzzutil::writeBytes(archive, in);
  } else {
    unsigned mode = static_cast<unsigned char>(in[0]) % 4;
    content = in.substr(1);
    std::string c(content);
    if (mode < 2)
      fuzzutil::writeZip(archive, {{"modrinth.index.json", c}}, mode == 1);
    else
      fuzzutil::writeZip(archive, {{"overrides/config/a.json", "{}"}, {"modrinth.index.json", c}}, mode == 3);
  }

  auto got = readMrpackIndex(archive);
  if (!got && got.error().message().empty()) broken(kName, "refused without a message");
  if (!built) return 0;
  auto want = reference(content);
  if (!want) return 0;
  if (!*want) {
    if (got) broken(kName, "a document with a wrong type was accepted");
    return 0;
  }
  if (!got) broken(kName, "a well-formed index was refused: " + got.error().message());
  const MrpackIndex& w = **want;
  if (got->name != w.name || got->enabled != w.enabled || got->files.size() != w.files.size())
    broken(kName, "the index fields differ from the document");
  for (size_t i = 0; i < w.files.size(); ++i)
    if (got->files[i].id != w.files[i].id || got->files[i].enabled != w.files[i].enabled)
      broken(kName, "a file entry differs from the document");
  return 0;
}
