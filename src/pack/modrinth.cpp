#include "pack/modrinth.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/strings.h"
#include "pack/transfers.h"

namespace tolvana {

namespace {

struct MrFile {
  std::map<std::string, std::string> hashes;
  std::string url;
  std::string filename;
  bool primary = false;
  int64_t size = 0;
};

struct MrVersion {
  std::string name;
  std::string versionNum;
  std::string versionType;
  std::string datePublish;
  std::vector<MrFile> files;
};

// A query component: unreserved bytes stay, a space becomes "+", everything else is %XX.
std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (urlUnreserved(c))
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      appendPercent(out, c);
  }
  return out;
}

// One path segment: unreserved bytes and the sub-delimiters a segment may hold stay; "/", ";",
// ",", "?" and everything else are %XX, so the value can never split into two segments.
std::string pathSegmentEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    bool keep = urlUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep)
      out += static_cast<char>(c);
    else
      appendPercent(out, c);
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

Status readFileRecord(const Json& j, MrFile& f) {
  if (j.is_null()) return {};
  JsonFields r(j, "mrFile");
  if (const Json* h = r.object("hashes")) {
    for (auto it = h->begin(); it != h->end(); ++it) {
      if (it.value().is_null())
        f.hashes[it.key()] = "";
      else if (it.value().is_string())
        f.hashes[it.key()] = it.value().get<std::string>();
      else
        return fail(typeError(it.value(), "field mrFile.hashes", "string"));
    }
  }
  r.str("url", f.url);
  r.str("filename", f.filename);
  r.boolean("primary", f.primary);
  r.i64("size", f.size);
  if (!r.ok()) return fail(r.error());
  return {};
}

Status readVersionRecord(const Json& j, MrVersion& v) {
  if (j.is_null()) return {};
  JsonFields r(j, "mrVersion");
  r.str("name", v.name);
  r.str("version_number", v.versionNum);
  r.str("version_type", v.versionType);
  r.str("date_published", v.datePublish);
  if (const Json* files = r.array("files")) {
    for (const auto& fj : *files) {
      MrFile f;
      if (auto st = readFileRecord(fj, f); !st) return st;
      v.files.push_back(std::move(f));
    }
  }
  if (!r.ok()) return fail(r.error());
  return {};
}

// The body as a list of versions; null reads as an empty list.
Result<std::vector<MrVersion>> decodeVersions(std::string_view body) {
  auto j = parseJson(body);
  if (!j) return fail(j.error());
  std::vector<MrVersion> out;
  if (j->is_null()) return out;
  if (!j->is_array()) return fail(typeError(*j, "version list", "array"));
  for (const auto& vj : *j) {
    MrVersion v;
    if (auto st = readVersionRecord(vj, v); !st) return fail(st.error());
    out.push_back(std::move(v));
  }
  return out;
}

int rank(const MrVersion& v) {
  if (v.versionType == "release") return 0;
  if (v.versionType == "beta") return 1;
  return 2;
}

// Release before beta before the rest; the later publication date first within a rank.
const MrVersion& pickVersion(std::vector<MrVersion>& versions) {
  std::stable_sort(versions.begin(), versions.end(), [](const MrVersion& a, const MrVersion& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.datePublish > b.datePublish;
  });
  return versions.front();
}

const MrFile* pickFile(const MrVersion& v) {
  for (const auto& f : v.files)
    if (f.primary) return &f;
  return v.files.empty() ? nullptr : &v.files.front();
}

std::string hashOf(const MrFile& f, const std::string& algo) {
  auto it = f.hashes.find(algo);
  return it == f.hashes.end() ? "" : it->second;
}

}  // namespace

std::string modrinthVersionsURL(const std::string& base, const std::string& project, const std::string& minecraft,
                                const std::string& loader) {
  // Parameters in ascending order of name: game_versions, then loaders.
  std::string query =
      "game_versions=" + queryEscape(oneTextArray(minecraft)) + "&loaders=" + queryEscape(oneTextArray(loader));
  return textf("%s/project/%s/version?%s", base, pathSegmentEscape(project), query);
}

namespace {

// The file of one dependency from the API's answer (or the error of fetching it).
Result<File> fileFromAnswer(const std::string& project, const std::string& dir, const std::string& overwrite,
                            const std::string& minecraft, const std::string& loader, const Result<std::string>& body) {
  if (!body)
    return fail(
        errorf("필수 파일(%s) 정보를 가져오지 못했습니다. 잠시 후 다시 시도해 주세요. (%w)", project, body.error()));
  auto versions = decodeVersions(*body);
  if (!versions)
    return fail(
        errorf("필수 파일(%s) 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (%w)", project, versions.error()));
  if (versions->empty())
    return fail(textf("필수 파일(%s)의 마크 %s / %s 용 버전이 아직 없습니다. 관리자에게 알려 주세요.", project,
                      minecraft, loader));
  const MrVersion& v = pickVersion(*versions);
  const MrFile* pf = pickFile(v);
  if (!pf) return fail(textf("필수 파일(%s %s)을 받을 수 없습니다. 관리자에게 알려 주세요.", project, v.versionNum));

  // The file name comes from the API: a control character in it (a NUL cuts the name at the
  // system call) or a name that leaves no file below the folder is refused.
  std::string path = canonicalRelPath((dir.empty() ? std::string("mods") : dir) + "/" + pf->filename);
  if (hasControlChar(pf->filename) || path.empty())
    return fail(
        textf("필수 파일(%s)의 파일 이름 %q 을 쓸 수 없습니다. 관리자에게 알려 주세요.", project, pf->filename));

  File f;
  f.path = std::move(path);
  f.url = pf->url;
  f.size = pf->size;
  f.overwrite = overwrite.empty() ? std::string("always") : overwrite;
  if (std::string h = hashOf(*pf, "sha512"); !h.empty())
    f.sha512 = h;
  else
    f.sha1 = hashOf(*pf, "sha1");
  return f;
}

}  // namespace

void resolveEach(const Manifest& m, const std::function<bool(size_t, Result<File>)>& each) {
  const std::string loader = asciiLower(m.loader.type);
  // Every question is asked at once; the answers are taken in the manifest's order, so the
  // outcomes are those of one question after another. A copy: each may change m.
  const std::vector<ModrinthDep> deps = m.modrinth;
  const std::string minecraft = m.minecraft;
  Transfers asks;
  std::vector<size_t> ids;
  for (const auto& dep : deps)
    ids.push_back(asks.addAnswer(modrinthVersionsURL(modrinthAPI(), dep.project, minecraft, loader)));
  for (size_t i = 0; i < deps.size(); ++i) {
    const ModrinthDep& dep = deps[i];
    if (!each(i, fileFromAnswer(dep.project, dep.dir, dep.overwrite, minecraft, loader, asks.waitAnswer(ids[i]))))
      return;
  }
}

std::string resolvedLine(const ModrinthDep& dep, const File& f) {
  return textf("  자동 해석 %s -> %s", dep.project, f.path);
}

Status resolve(Manifest& m, const LogFn& logf) {
  Status st;
  resolveEach(m, [&](size_t i, Result<File> f) {
    if (!f) {
      st = fail(f.error());
      return false;
    }
    logf(resolvedLine(m.modrinth[i], *f));
    m.files.push_back(std::move(*f));
    return true;
  });
  return st;
}

}  // namespace tolvana
