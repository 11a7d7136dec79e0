/*
 * Turns manifest bytes into checked records and fetches those bytes from a list of URLs. Decoding
 * copies JSON fields as they stand; parseManifest then applies defaults, refuses bad entries and
 * rewrites paths in place, so code that calls decodeManifest directly gets raw, unchecked values.
 * Fetching is separate: it returns the body as text, after a signature check when keys are set,
 * and leaves the parsing to the caller.
 */
#include "pack/manifest.h"

#include <unordered_map>

#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "pack/digest.h"
#include "pack/http.h"
#include "pack/signature.h"

namespace tolvana {

namespace {

// The reads run without a check in between; a wrong type is noticed through r.ok() at the end,
// before the half-filled f is used.
Status readFileEntry(const Json& j, File& f) {
  JsonFields r(j, "File");
  r.str("path", f.path);
  r.str("url", f.url);
  r.str("sha256", f.sha256);
  r.str("sha512", f.sha512);
  r.str("sha1", f.sha1);
  r.i64("size", f.size);
  r.str("overwrite", f.overwrite);
  r.str("loader", f.loader);
  r.str("modId", f.modID);
  r.str("key", f.key);
  if (!r.ok()) return fail(r.error());
  return {};
}

Result<Manifest> decode(const Json& j) {
  Manifest m;
  // A JSON null decodes to an empty manifest, which parseManifest then refuses for its missing
  // game version.
  if (j.is_null()) return m;
  JsonFields r(j, "Manifest");
  r.i64("version", m.version);
  r.str("name", m.name);
  r.str("profileName", m.profileName);
  r.str("minecraft", m.minecraft);
  if (const Json* l = r.object("loader")) {
    JsonFields lr(*l, "Manifest.loader");
    lr.str("type", m.loader.type);
    lr.str("version", m.loader.version);
    if (!lr.ok()) return fail(lr.error());
  }
  if (const Json* files = r.array("files")) {
    for (const auto& fj : *files) {
      File f;
      if (!fj.is_null())
        if (auto st = readFileEntry(fj, f); !st) return fail(st.error());
      // A null entry still takes its slot as an empty File, so files[i] in later messages matches
      // the manifest's own index, and parseManifest refuses it for its missing path.
      m.files.push_back(std::move(f));
    }
  }
  if (const Json* deps = r.array("modrinth")) {
    for (const auto& dj : *deps) {
      ModrinthDep d;
      JsonFields dr(dj, "ModrinthDep");
      dr.str("project", d.project);
      dr.str("dir", d.dir);
      dr.str("overwrite", d.overwrite);
      if (!dr.ok()) return fail(dr.error());
      m.modrinth.push_back(std::move(d));
    }
  }
  r.strList("remove", m.remove);
  if (const Json* s = r.object("server")) {
    ServerEntry se;
    JsonFields sr(*s, "ServerEntry");
    sr.str("name", se.name);
    sr.str("address", se.address);
    if (!sr.ok()) return fail(sr.error());
    m.server = se;
  }
  if (!r.ok()) return fail(r.error());
  return m;
}

// Where a manifest path puts its file below the game folder, cleaned: backslashes are
// separators only in front of "mods/", as where the file is put reads them.
std::string placedPath(const std::string& path) {
  std::string slashed = forwardSlashes(path);
  return cleanPath(slashed.starts_with("mods/") ? slashed : path);
}

}  // namespace

// The match is case-sensitive, unlike the loader's: "Once" is Other, not Once.
Overwrite parseOverwrite(std::string_view text) {
  if (text.empty() || text == "always") return Overwrite::Always;
  if (text == "once") return Overwrite::Once;
  if (text == "never") return Overwrite::Never;
  if (text == "optional") return Overwrite::Optional;
  return Overwrite::Other;
}

Overwrite File::policy() const { return parseOverwrite(overwrite); }

bool File::forThisLoader() const { return loader.empty() || asciiLower(loader) == "fabric"; }

std::string File::optionalKey() const {
  if (!key.empty()) return key;
  // "mods/a.jar" gives "a.jar", and a path without a slash is returned whole. A trailing slash
  // would give "", which the canonical paths from parseManifest avoid.
  auto k = path.rfind('/');
  return k == std::string::npos ? path : path.substr(k + 1);
}

Hash File::hash() const {
  if (!sha512.empty()) return Hash{"sha512", sha512};
  if (!sha256.empty()) return Hash{"sha256", sha256};
  if (!sha1.empty()) return Hash{"sha1", sha1};
  return Hash{};
}

Result<Manifest> decodeManifest(std::string_view bytes) {
  auto j = parseJson(bytes);
  if (!j) return fail(j.error());
  return decode(*j);
}

Result<Manifest> parseManifest(std::string_view bytes) {
  Result<Manifest> decoded = decodeManifest(bytes);
  if (!decoded) return fail(errorf("설치 정보를 읽지 못했습니다. 관리자에게 알려 주세요. (%w)", decoded.error()));
  Manifest m = std::move(*decoded);
  if (m.minecraft.empty()) return fail("설치 정보가 잘못되었습니다(게임 버전 없음). 관리자에게 알려 주세요.");
  if (asciiLower(m.loader.type) != "fabric")
    return fail(textf("설치 정보가 잘못되었습니다(지원하지 않는 방식 %q). 관리자에게 알려 주세요.", m.loader.type));
  if (m.loader.version.empty()) return fail("설치 정보가 잘못되었습니다(실행 환경 버전 없음). 관리자에게 알려 주세요.");
  // The order matters: name falls back to the profileName settled here, so minecraft "1.21.1"
  // alone makes both "Tolvana 1.21.1".
  if (m.profileName.empty()) m.profileName = "Tolvana " + m.minecraft;
  if (m.name.empty()) m.name = m.profileName;
  // Two paths that differ only in letter case or in their Unicode spelling (NFC or NFD) are one
  // file on a Mac: one of the two would always fail the check.
  std::unordered_map<std::string, size_t> firstByKey;
  for (size_t i = 0; i < m.files.size(); ++i) {
    File& f = m.files[i];
    if (f.path.empty() || f.url.empty()) return fail(textf("files[%d]: path 와 url 은 필수입니다", i));
    // This is a plain substring test on the path as written, so "a..b.jar" is refused along with
    // "../x".
    if (f.path.find("..") != std::string::npos) return fail(textf("files[%d]: path 에 .. 을 쓸 수 없습니다", i));
    // A NUL byte would cut the name at the system call and write another file than the one named.
    if (hasControlChar(f.path)) return fail(textf("files[%d]: path 에 제어 문자를 쓸 수 없습니다 (%q)", i, f.path));
    std::string path = canonicalRelPath(f.path);
    if (path.empty()) return fail(textf("files[%d]: path 가 게임 폴더 자체를 가리킵니다 (%q)", i, f.path));
    f.path = std::move(path);
    const std::string placed = placedPath(f.path);
    // emplace keeps the first index for a key, so later files are compared with the first one and
    // the message names it. For "mods/a.jar" then "mods/A.jar" the keys match but the placed paths
    // differ, which is refused; an exact repeat has equal placed paths and passes. Comparing with
    // the first is enough, since an accepted file with that key is placed at the same path.
    auto [it, first] = firstByKey.emplace(nameKey(placed), i);
    const File& other = m.files[it->second];
    if (!first && placedPath(other.path) != placed)
      return fail(
          textf("files[%d]: path %q 는 files[%d] 의 %q 와 대소문자나 유니코드 조합(NFC/NFD)만 달라 macOS "
                "에서 같은 파일이 됩니다",
                i, f.path, it->second, other.path));
  }
  for (size_t j = 0; j < m.modrinth.size(); ++j) {
    if (m.modrinth[j].project.empty()) return fail(textf("modrinth[%d]: project 는 필수입니다", j));
    if (hasControlChar(m.modrinth[j].dir))
      return fail(textf("modrinth[%d]: dir 에 제어 문자를 쓸 수 없습니다 (%q)", j, m.modrinth[j].dir));
  }
  for (size_t k = 0; k < m.remove.size(); ++k) {
    std::string& entry = m.remove[k];
    if (hasControlChar(entry)) return fail(textf("remove[%d]: 제어 문자를 쓸 수 없습니다 (%q)", k, entry));
    entry = canonicalRelPath(entry);
  }
  return m;
}

std::vector<std::string> manifestURLs(const std::string& primary, const std::string& fallbacks) {
  std::vector<std::string> urls{primary};
  size_t i = 0;
  // The <= together with i = k + 1 lets the last piece through and then ends the loop: for "a,b" i
  // goes 0, 2, 4. An empty setting makes one pass that adds nothing.
  while (i <= fallbacks.size()) {
    size_t k = fallbacks.find(',', i);
    if (k == std::string::npos) k = fallbacks.size();
    std::string piece(trimSpace(std::string_view(fallbacks).substr(i, k - i)));
    i = k + 1;
    if (piece.empty()) continue;
    bool seen = false;
    for (const auto& u : urls) seen = seen || u == piece;
    if (!seen) urls.push_back(piece);
  }
  return urls;
}

Result<std::string> fetchManifestWith(const std::string& primaryURL, const std::string& fallbacks,
                                      const std::string& keySetting, const LogFn& log) {
  // A setting of nothing but blanks and commas, such as " , ", counts as no keys, and bodies are
  // then accepted without a signature check.
  const bool signedOnly = keySetting.find_first_not_of(" \t\r\n,") != std::string::npos;
  Error last("no manifest URL");
  bool badSignature = false;
  for (const auto& url : manifestURLs(primaryURL, fallbacks)) {
    log(textf("설치 정보 받는 중: %s", url));
    auto body = httpGet(url);
    if (body && !signedOnly) return body;
    if (!body) {
      log(textf("설치 정보를 받지 못했습니다(%s): %v", url, body.error()));
      last = body.error();
      continue;
    }
    // A body that fails verification is treated like a failed download: its error is kept and the
    // next URL is tried.
    auto st = checkSignatureOf(url, *body, keySetting);
    if (st) return body;
    log(textf("설치 정보 서명 확인 실패(%s): %v", url, st.error()));
    last = st.error();
    badSignature = true;
  }
  // The flag outlasts later errors: a bad signature at the first URL and a 404 at the second still
  // report kSignatureFailed, with the 404 wrapped inside.
  if (badSignature) return fail(Error(kSignatureFailed, last));
  return fail(last);
}

Result<std::string> fetchManifestFrom(const std::string& primaryURL, const std::string& fallbacks, const LogFn& log) {
  return fetchManifestWith(primaryURL, fallbacks, manifestKeys(), log);
}

Result<std::string> fetchManifest(const std::string& primaryURL, const LogFn& log) {
  return fetchManifestFrom(primaryURL, fallbackManifestURLs(), log);
}

}  // namespace tolvana
