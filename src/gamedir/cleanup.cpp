#include "gamedir/cleanup.h"

#include <algorithm>
#include <regex>
#include <unordered_set>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/zip.h"
#include "gamedir/apply.h"

namespace tolvana {

namespace {

// A "fabric.mod.json" larger than this is not read (real ones are a few kilobytes); the jar
// then has no mod id.
constexpr size_t kMaxFabricModJson = 1 << 20;
constexpr size_t kMaxModsToml = 4096;

// White space as the pattern means it: space, tab, line feed, form feed, carriage return.
const std::regex& modIDPattern() {
  static const std::regex re("modId[ \\t\\n\\f\\r]*=[ \\t\\n\\f\\r]*\"([^\"]+)\"");
  return re;
}

// Up to max bytes of entry i; none when the entry cannot be opened or read, or (with mustFit)
// when it holds more than max bytes.
std::optional<std::string> readEntry(const ZipArchive& z, uint64_t i, size_t max, bool mustFit) {
  auto data = z.read(i, mustFit ? max + 1 : max);
  if (!data || (mustFit && data->size() > max)) return std::nullopt;
  return std::move(*data);
}

// Collects the "id" member of a top-level object from SAX events, as decoding into a record
// with one text field would: the last member named id in any letter case wins, null leaves it
// as it was, and any other kind of value there (or a top level that is not an object) makes
// the document unusable.
class FabricIDSax : public nlohmann::json_sax<Json> {
 public:
  std::string id;

  // NOLINTBEGIN(readability-identifier-naming): the names of nlohmann-json's SAX interface
  bool null() override { return scalar(false, nullptr); }
  bool boolean(bool) override { return scalar(true, nullptr); }
  bool number_integer(number_integer_t) override { return scalar(true, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(true, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(true, nullptr); }
  bool string(string_t& s) override { return scalar(false, &s); }
  bool binary(binary_t&) override { return scalar(true, nullptr); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 1) idKey_ = equalFold(k, "id");
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return bad(); }
  // NOLINTEND(readability-identifier-naming)
  bool ok() const { return object_ && !bad_; }

 private:
  // wrongKind: a value that cannot be held as text; s: the text of a string value.
  bool scalar(bool wrongKind, const string_t* s) {
    if (depth_ == 0) return bad();
    if (depth_ == 1 && idKey_) {
      if (wrongKind) return bad();
      if (s) id = *s;
    }
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) {
      if (!object) return bad();
      object_ = true;
    } else if (depth_ == 1 && idKey_) {
      return bad();
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool bad() {
    bad_ = true;
    return false;
  }
  int depth_ = 0;
  bool idKey_ = false;
  bool object_ = false;
  bool bad_ = false;
};

// The id of the first JSON value of text when it is an object, "" otherwise.
std::string fabricModID(const std::string& text) {
  FabricIDSax sax;
  bool parsed = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, false);
  if (!parsed || !sax.ok()) return {};
  return asciiLower(sax.id);
}

}  // namespace

std::string jarModID(const std::string& path) {
  // Only a regular file can be a jar; opening a FIFO or device would block or read forever.
  if (!isRegularFile(path)) return {};
  auto z = ZipArchive::open(path);
  if (!z) return {};
  std::string toml;
  for (uint64_t i = 0, n = z->entryCount(); i < n; ++i) {
    auto name = z->entryName(i, ZipArchive::Names::Raw);
    if (!name) continue;
    if (*name == "fabric.mod.json") {
      if (auto size = z->entrySize(i); size && *size > kMaxFabricModJson) return {};
      auto text = readEntry(*z, i, kMaxFabricModJson, true);
      if (!text) return {};
      return fabricModID(*text);
    }
    if (*name == "META-INF/neoforge.mods.toml") {
      if (auto text = readEntry(*z, i, kMaxModsToml, false)) toml = std::move(*text);
    }
  }
  std::smatch m;
  if (!std::regex_search(toml, m, modIDPattern())) return {};
  return asciiLower(m[1].str());
}

int64_t cleanupObsolete(const Manifest& man, const InstallPlace& place, const LogFn& logf) {
  const std::string& modsDir = place.modsDir;
  std::unordered_set<std::string> packNames, packIDs;
  for (const File& f : man.files) {
    if (!inModsFolder(f)) continue;
    std::string name = baseName(forwardSlashes(f.path));
    packNames.insert(nameKey(name));
    if (std::string id = jarModID(join(modsDir, name)); !id.empty()) packIDs.insert(std::move(id));
  }
  if (packIDs.empty()) return 0;
  auto entries = listDir(modsDir);
  if (!entries) return 0;

  // Names are compared composed and case-folded: a Mac may list the pack's own jar decomposed
  // (NFD), or under the letter case of an older file it replaced, and it must not count as an
  // old version.
  int64_t removed = 0;
  for (const DirEntry& e : *entries) {
    if (e.isDir) continue;
    std::string key = nameKey(e.name);
    if (!(key.ends_with(".jar") || key.ends_with(".jar.disabled")) || packNames.contains(key)) continue;
    std::string id = jarModID(join(modsDir, e.name));
    if (id.empty() || !packIDs.contains(id)) continue;
    if (auto st = removeFile(join(modsDir, e.name)); !st) {
      if (logf) logf(textf("  정리 실패 %s: %v", e.name, st.error()));
      continue;
    }
    if (logf) logf(textf("  옛 버전 정리: %s (%s)", e.name, id));
    ++removed;
  }
  return removed;
}

}  // namespace tolvana
