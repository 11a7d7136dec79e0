#include "pack/modrinth.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "base/settings.h"
#include "base/strings.h"
#include "pack/http.h"

namespace tolvana {

namespace {

struct mrFile {
  std::map<std::string, std::string> Hashes;
  std::string URL;
  std::string Filename;
  bool Primary = false;
  int64_t Size = 0;
};

struct mrVersion {
  std::string Name;
  std::string VersionNum;
  std::string VersionType;
  std::string DatePublish;
  std::vector<mrFile> Files;
};

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void appendPercent(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

// A query component: unreserved bytes stay, a space becomes "+", everything else is %XX.
std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else appendPercent(out, c);
  }
  return out;
}

// One path segment: unreserved bytes and the sub-delimiters a segment may hold stay; "/", ";",
// ",", "?" and everything else are %XX, so the value can never split into two segments.
std::string pathSegmentEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    bool keep = unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) out += static_cast<char>(c);
    else appendPercent(out, c);
  }
  return out;
}

// A JSON array holding one text: ["value"], with a backslash before '"' and '\'.
std::string oneTextArray(std::string_view v) {
  std::string out = "[\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\"]";
  return out;
}

Error typeError(const Json& v, const std::string& into, const char* want) {
  return Error("json: cannot unmarshal " + std::string(jsonTypeName(v)) + " into " + into + " of type " + want);
}

Status readFileRecord(const Json& j, mrFile& f) {
  if (j.is_null()) return {};
  JsonFields r(j, "mrFile");
  if (const Json* h = r.object("hashes")) {
    for (auto it = h->begin(); it != h->end(); ++it) {
      if (it.value().is_null()) f.Hashes[it.key()] = "";
      else if (it.value().is_string()) f.Hashes[it.key()] = it.value().get<std::string>();
      else return fail(typeError(it.value(), "field mrFile.hashes", "string"));
    }
  }
  r.str("url", f.URL);
  r.str("filename", f.Filename);
  r.boolean("primary", f.Primary);
  r.i64("size", f.Size);
  if (!r.ok()) return fail(r.error());
  return {};
}

Status readVersionRecord(const Json& j, mrVersion& v) {
  if (j.is_null()) return {};
  JsonFields r(j, "mrVersion");
  r.str("name", v.Name);
  r.str("version_number", v.VersionNum);
  r.str("version_type", v.VersionType);
  r.str("date_published", v.DatePublish);
  if (const Json* files = r.array("files")) {
    for (const auto& fj : *files) {
      mrFile f;
      if (auto st = readFileRecord(fj, f); !st) return st;
      v.Files.push_back(std::move(f));
    }
  }
  if (!r.ok()) return fail(r.error());
  return {};
}

// The body as a list of versions; null reads as an empty list.
Result<std::vector<mrVersion>> decodeVersions(std::string_view body) {
  auto j = parseJson(body);
  if (!j) return fail(j.error());
  std::vector<mrVersion> out;
  if (j->is_null()) return out;
  if (!j->is_array()) return fail(typeError(*j, "version list", "array"));
  for (const auto& vj : *j) {
    mrVersion v;
    if (auto st = readVersionRecord(vj, v); !st) return fail(st.error());
    out.push_back(std::move(v));
  }
  return out;
}

int rank(const mrVersion& v) {
  if (v.VersionType == "release") return 0;
  if (v.VersionType == "beta") return 1;
  return 2;
}

// Release before beta before the rest; the later publication date first within a rank.
const mrVersion& pickVersion(std::vector<mrVersion>& versions) {
  std::stable_sort(versions.begin(), versions.end(), [](const mrVersion& a, const mrVersion& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.DatePublish > b.DatePublish;
  });
  return versions.front();
}

const mrFile* pickFile(const mrVersion& v) {
  for (const auto& f : v.Files)
    if (f.Primary) return &f;
  return v.Files.empty() ? nullptr : &v.Files.front();
}

std::string hashOf(const mrFile& f, const std::string& algo) {
  auto it = f.Hashes.find(algo);
  return it == f.Hashes.end() ? "" : it->second;
}

}  // namespace

std::string modrinthVersionsURL(const std::string& base, const std::string& project, const std::string& minecraft,
                                const std::string& loader) {
  // Parameters in ascending order of name: game_versions, then loaders.
  std::string query = "game_versions=" + queryEscape(oneTextArray(minecraft)) + "&loaders=" +
                      queryEscape(oneTextArray(loader));
  return format("%s/project/%s/version?%s", base, pathSegmentEscape(project), query);
}

Result<File> ResolveModrinth(const std::string& project, const std::string& dir, const std::string& overwrite,
                             const std::string& minecraft, const std::string& loader) {
  auto body = httpGet(modrinthVersionsURL(modrinthAPI(), project, minecraft, loader));
  if (!body)
    return fail(errorf("필수 파일(%s) 정보를 가져오지 못했습니다. 잠시 후 다시 시도해 주세요. (%w)", project, body.error()));
  auto versions = decodeVersions(*body);
  if (!versions)
    return fail(errorf("필수 파일(%s) 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (%w)", project, versions.error()));
  if (versions->empty())
    return fail(format("필수 파일(%s)의 마크 %s / %s 용 버전이 아직 없습니다. 관리자에게 알려 주세요.", project, minecraft,
                       loader));
  const mrVersion& v = pickVersion(*versions);
  const mrFile* pf = pickFile(v);
  if (!pf) return fail(format("필수 파일(%s %s)을 받을 수 없습니다. 관리자에게 알려 주세요.", project, v.VersionNum));

  File f;
  f.Path = (dir.empty() ? std::string("mods") : dir) + "/" + pf->Filename;
  f.URL = pf->URL;
  f.Size = pf->Size;
  f.Overwrite = overwrite.empty() ? std::string("always") : overwrite;
  if (std::string h = hashOf(*pf, "sha512"); !h.empty()) f.SHA512 = h;
  else f.SHA1 = hashOf(*pf, "sha1");
  return f;
}

Status Resolve(Manifest& m, const LogFn& logf) {
  const std::string loader = asciiLower(m.Loader.Type);
  for (size_t i = 0; i < m.Modrinth.size(); ++i) {
    // Copies: appending to Files below must not disturb the entry being read.
    const ModrinthDep dep = m.Modrinth[i];
    auto f = ResolveModrinth(dep.Project, dep.Dir, dep.Overwrite, m.Minecraft, loader);
    if (!f) return fail(f.error());
    logf(format("  자동 해석 %s -> %s", dep.Project, f->Path));
    m.Files.push_back(std::move(*f));
  }
  return {};
}

}  // namespace tolvana
