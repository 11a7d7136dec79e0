#include "launchers/vanilla_profiles.h"

#include <algorithm>
#include <array>

#include "base/json.h"
#include "base/strings.h"

namespace tolvana {

namespace {

constexpr std::array<std::string_view, 4> kFields = {"name", "type", "lastVersionId", "gameDir"};

struct Entry {
  std::string id;
  bool usable = false;
  std::array<std::string, 4> value;
  std::array<bool, 4> bad{};
};

Entry named(const std::string& id) {
  Entry e;
  e.id = id;
  return e;
}

// Depth 1 holds the top-level members, depth 2 the profiles, depth 3 the fields of one profile.
class ProfileSax {
 public:
  using Json = nlohmann::json;

  // NOLINTBEGIN(readability-identifier-naming): the names of nlohmann-json's SAX interface
  bool null() { return scalar(Kind::Null, nullptr); }
  bool boolean(bool) { return scalar(Kind::Other, nullptr); }
  bool number_integer(Json::number_integer_t) { return scalar(Kind::Other, nullptr); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(Kind::Other, nullptr); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Kind::Other, nullptr); }
  bool string(Json::string_t& s) { return scalar(Kind::String, &s); }
  bool binary(Json::binary_t&) { return scalar(Kind::Other, nullptr); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() {
    --depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    if (depth_ == 2 && inEntry_) {
      inEntry_ = false;
      cur_.usable = std::none_of(cur_.bad.begin(), cur_.bad.end(), [](bool b) { return b; });
      entries_.push_back(std::move(cur_));
    } else if (depth_ == 1) {
      inProfiles_ = false;
    }
    return true;
  }
  bool key(Json::string_t& k) {
    if (depth_ == 1) {
      profilesKey_ = equalFold(k, "profiles");
    } else if (depth_ == 2 && inProfiles_) {
      id_ = k;
    } else if (depth_ == 3 && inEntry_) {
      field_ = -1;
      for (size_t i = 0; i < kFields.size(); ++i)
        if (equalFold(k, kFields[i])) field_ = static_cast<int>(i);
      if (field_ >= 0) {  // a later match replaces an earlier one
        cur_.value[field_].clear();
        cur_.bad[field_] = false;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  // NOLINTEND(readability-identifier-naming)

  // The profiles of the last "profiles" member, or none.
  std::vector<Entry> take() { return topObject_ && profilesObject_ ? std::move(entries_) : std::vector<Entry>{}; }

 private:
  // A member value of the top object under a "profiles" key starts a fresh list.
  void startProfiles(bool isObject) {
    entries_.clear();
    profilesObject_ = isObject;
    inProfiles_ = isObject;
  }

  enum class Kind { Null, String, Other };

  // A value that is not an object or array. A null field stays empty, as a missing one does.
  bool scalar(Kind kind, const std::string* s) {
    if (depth_ == 0) return false;  // the document is not an object
    if (depth_ == 1 && profilesKey_) {
      startProfiles(false);
    } else if (depth_ == 2 && inProfiles_) {
      entries_.push_back(named(id_));
    } else if (depth_ == 3 && inEntry_ && field_ >= 0) {
      if (kind == Kind::String) cur_.value[field_] = *s;
      else if (kind == Kind::Other) cur_.bad[field_] = true;
    }
    return true;
  }

  bool open(bool isObject) {
    if (depth_ == 0) {
      if (!isObject) return false;
      topObject_ = true;
    } else if (depth_ == 1 && profilesKey_) {
      startProfiles(isObject);
    } else if (depth_ == 2 && inProfiles_) {
      if (isObject) {
        cur_ = named(id_);
        inEntry_ = true;
      } else {
        entries_.push_back(named(id_));
      }
    } else if (depth_ == 3 && inEntry_ && field_ >= 0) {
      cur_.bad[field_] = true;
    }
    ++depth_;
    return true;
  }

  int depth_ = 0;
  bool topObject_ = false, profilesKey_ = false, profilesObject_ = false;
  bool inProfiles_ = false, inEntry_ = false;
  int field_ = -1;
  std::string id_;
  Entry cur_;
  std::vector<Entry> entries_;
};

}  // namespace

std::vector<std::pair<std::string, VanillaProfile>> vanillaProfiles(std::string_view text) {
  // The parser would stop at a NUL byte as at the end of the text; JSON text has none.
  if (text.find('\0') != std::string_view::npos) return {};
  ProfileSax sax;
  if (!saxParseJson(text, sax)) return {};
  std::vector<Entry> entries = sax.take();
  // Ascending ids; for an id that occurs more than once the last occurrence counts.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  std::vector<std::pair<std::string, VanillaProfile>> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].id == entries[i].id) continue;
    Entry& e = entries[i];
    if (!e.usable) continue;
    out.emplace_back(std::move(e.id), VanillaProfile{std::move(e.value[0]), std::move(e.value[1]),
                                                     std::move(e.value[2]), std::move(e.value[3])});
  }
  return out;
}

}  // namespace tolvana
