#include "pack/manifest.h"

#include "base/format.h"
#include "base/json.h"
#include "base/settings.h"
#include "base/strings.h"
#include "pack/hash.h"
#include "pack/http.h"

namespace tolvana {

namespace {

Status readFileEntry(const Json& j, File& f) {
  JsonFields r(j, "File");
  r.str("path", f.Path);
  r.str("url", f.URL);
  r.str("sha256", f.SHA256);
  r.str("sha512", f.SHA512);
  r.str("sha1", f.SHA1);
  r.i64("size", f.Size);
  r.str("overwrite", f.Overwrite);
  r.str("loader", f.Loader);
  r.str("modId", f.ModID);
  r.str("key", f.Key);
  if (!r.ok()) return fail(r.error());
  return {};
}

Result<Manifest> decode(const Json& j) {
  Manifest m;
  if (j.is_null()) return m;
  JsonFields r(j, "Manifest");
  r.i64("version", m.Version);
  r.str("name", m.Name);
  r.str("profileName", m.ProfileName);
  r.str("minecraft", m.Minecraft);
  if (const Json* l = r.object("loader")) {
    JsonFields lr(*l, "Manifest.loader");
    lr.str("type", m.Loader.Type);
    lr.str("version", m.Loader.Version);
    if (!lr.ok()) return fail(lr.error());
  }
  if (const Json* files = r.array("files")) {
    for (const auto& fj : *files) {
      File f;
      if (!fj.is_null())
        if (auto st = readFileEntry(fj, f); !st) return fail(st.error());
      m.Files.push_back(std::move(f));
    }
  }
  if (const Json* deps = r.array("modrinth")) {
    for (const auto& dj : *deps) {
      ModrinthDep d;
      JsonFields dr(dj, "ModrinthDep");
      dr.str("project", d.Project);
      dr.str("dir", d.Dir);
      dr.str("overwrite", d.Overwrite);
      if (!dr.ok()) return fail(dr.error());
      m.Modrinth.push_back(std::move(d));
    }
  }
  r.strList("remove", m.Remove);
  if (const Json* s = r.object("server")) {
    ServerEntry se;
    JsonFields sr(*s, "ServerEntry");
    sr.str("name", se.Name);
    sr.str("address", se.Address);
    if (!sr.ok()) return fail(sr.error());
    m.Server = se;
  }
  if (!r.ok()) return fail(r.error());
  return m;
}

}  // namespace

std::string File::policy() const { return Overwrite.empty() ? "always" : Overwrite; }

bool File::forThisLoader() const { return Loader.empty() || asciiLower(Loader) == "fabric"; }

std::string File::optionalKey() const {
  if (!Key.empty()) return Key;
  auto k = Path.rfind('/');
  return k == std::string::npos ? Path : Path.substr(k + 1);
}

Hash File::hash() const {
  if (!SHA512.empty()) return Hash{"sha512", SHA512};
  if (!SHA256.empty()) return Hash{"sha256", SHA256};
  if (!SHA1.empty()) return Hash{"sha1", SHA1};
  return Hash{};
}

Result<Manifest> ParseManifest(std::string_view bytes) {
  Result<Manifest> decoded = [&]() -> Result<Manifest> {
    auto j = parseJson(bytes);
    if (!j) return fail(j.error());
    return decode(*j);
  }();
  if (!decoded) return fail(errorf("설치 정보를 읽지 못했습니다. 관리자에게 알려 주세요. (%w)", decoded.error()));
  Manifest m = std::move(*decoded);
  if (m.Minecraft.empty()) return fail("설치 정보가 잘못되었습니다(게임 버전 없음). 관리자에게 알려 주세요.");
  if (asciiLower(m.Loader.Type) != "fabric")
    return fail(format("설치 정보가 잘못되었습니다(지원하지 않는 방식 %q). 관리자에게 알려 주세요.", m.Loader.Type));
  if (m.Loader.Version.empty()) return fail("설치 정보가 잘못되었습니다(실행 환경 버전 없음). 관리자에게 알려 주세요.");
  if (m.ProfileName.empty()) m.ProfileName = "Tolvana " + m.Minecraft;
  if (m.Name.empty()) m.Name = m.ProfileName;
  for (size_t i = 0; i < m.Files.size(); ++i) {
    const File& f = m.Files[i];
    if (f.Path.empty() || f.URL.empty()) return fail(format("files[%d]: path 와 url 은 필수입니다", i));
    if (f.Path.find("..") != std::string::npos) return fail(format("files[%d]: path 에 .. 을 쓸 수 없습니다", i));
  }
  for (size_t j = 0; j < m.Modrinth.size(); ++j)
    if (m.Modrinth[j].Project.empty()) return fail(format("modrinth[%d]: project 는 필수입니다", j));
  return m;
}

std::vector<std::string> manifestURLs(const std::string& primary, const std::string& fallbacks) {
  std::vector<std::string> urls{primary};
  size_t i = 0;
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

Result<std::string> fetchManifestFrom(const std::string& primaryURL, const std::string& fallbacks, const LogFn& log) {
  Error last("no manifest URL");
  for (const auto& url : manifestURLs(primaryURL, fallbacks)) {
    log(format("설치 정보 받는 중: %s", url));
    auto body = httpGet(url);
    if (body) return body;
    log(format("설치 정보를 받지 못했습니다(%s): %v", url, body.error()));
    last = body.error();
  }
  return fail(last);
}

Result<std::string> fetchManifest(const std::string& primaryURL, const LogFn& log) {
  return fetchManifestFrom(primaryURL, fallbackManifestURLs(), log);
}

}  // namespace tolvana
