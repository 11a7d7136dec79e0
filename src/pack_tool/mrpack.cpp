#include "pack_tool/mrpack.h"

#include <map>

#include "base/format.h"
#include "base/json.h"
#include "base/zip.h"
#include "pack_tool/description.h"

namespace tolvana {

namespace {

constexpr const char* kIndexName = "modrinth.index.json";

Status readIndexFile(const Json& j, size_t i, Manifest& m) {
  const std::string ctx = textf("files[%d]", i);
  JsonFields r(j, ctx);
  File f;
  std::string client;
  r.str("path", f.path);
  r.i64("fileSize", f.size);
  std::vector<std::string> downloads;
  r.strList("downloads", downloads);
  if (const Json* env = r.object("env")) {
    JsonFields er(*env, ctx + ".env");
    er.str("client", client);
    if (!er.ok()) return fail(er.error());
  }
  if (const Json* hashes = r.object("hashes")) {
    JsonFields hr(*hashes, ctx + ".hashes");
    hr.str("sha512", f.sha512);
    hr.str("sha1", f.sha1);
    if (!hr.ok()) return fail(hr.error());
  }
  if (!r.ok()) return fail(r.error());
  if (auto why = packPathProblem(f.path)) return fail(textf("%s: %q: %s", ctx, f.path, *why));
  if (client == "unsupported") return {};
  if (downloads.empty()) return fail(textf("%s: %q: 받을 주소(downloads)가 없습니다", ctx, f.path));
  f.url = downloads.front();
  if (client == "optional") f.overwrite = "optional";
  m.files.push_back(std::move(f));
  return {};
}

Status readDependencies(const Json& deps, Manifest& m) {
  std::string fabric;
  for (const auto& [name, value] : deps.items()) {
    if (!value.is_string()) return fail(textf("dependencies.%s: 문자열이어야 합니다", name));
    const std::string v = value.get<std::string>();
    if (name == "minecraft")
      m.minecraft = v;
    else if (name == "fabric-loader")
      fabric = v;
    else
      return fail(textf("Fabric 팩이 아닙니다 (의존성 %s %s): Fabric 팩만 만들 수 있습니다", name, v));
  }
  if (fabric.empty()) return fail("Fabric 팩이 아닙니다 (의존성에 fabric-loader 없음): Fabric 팩만 만들 수 있습니다");
  m.loader = Loader{"fabric", fabric};
  return {};
}

Status readIndex(std::string_view bytes, Manifest& m) {
  auto doc = parseJson(bytes);
  if (!doc) return fail(errorf("%s: %w", kIndexName, doc.error()));
  JsonFields r(*doc, kIndexName);
  r.str("name", m.name);
  const Json* files = r.array("files");
  const Json* deps = r.object("dependencies");
  if (!r.ok()) return fail(textf("%s: %s", kIndexName, r.error()));
  if (!deps) return fail(textf("%s: dependencies 가 없습니다", kIndexName));
  if (auto st = readDependencies(*deps, m); !st) return fail(errorf("%s: %w", kIndexName, st.error()));
  if (files)
    for (size_t i = 0; i < files->size(); ++i)
      if (auto st = readIndexFile((*files)[i], i, m); !st) return fail(errorf("%s: %w", kIndexName, st.error()));
  return {};
}

// The archive path under one of the override folders, or empty.
std::string overridePath(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return "";
  return std::string(name.substr(prefix.size()));
}

}  // namespace

Result<MrpackContents> readMrpack(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return fail(zip.error());
  std::optional<uint64_t> index;
  std::map<std::string, uint64_t> common, client;
  for (uint64_t i = 0; i < zip->entryCount(); ++i) {
    auto name = zip->entryName(i);
    if (!name) return fail(textf("%s: 이름을 읽을 수 없는 항목이 있습니다", path));
    std::string_view n = *name;
    bool folder = n.ends_with('/');
    if (folder) n.remove_suffix(1);
    if (auto why = packPathProblem(n)) return fail(textf("%s: 항목 %q: %s", path, *name, *why));
    if (folder) continue;
    if (n == kIndexName) index = i;
    if (auto p = overridePath(n, "overrides/"); !p.empty()) common[p] = i;
    if (auto p = overridePath(n, "client-overrides/"); !p.empty()) client[p] = i;
  }
  if (!index) return fail(textf("%s: %s 가 없습니다 (Modrinth 팩이 아닙니다)", path, kIndexName));
  auto indexBytes = zip->read(*index);
  if (!indexBytes) return fail(indexBytes.error());
  MrpackContents out;
  if (auto st = readIndex(*indexBytes, out.manifest); !st) return fail(errorf("%s: %w", path, st.error()));
  for (const auto& [p, i] : client) common[p] = i;  // client-overrides win
  for (const auto& [p, i] : common) {
    auto bytes = zip->read(i);
    if (!bytes) return fail(bytes.error());
    out.overrides.emplace_back(p, std::move(*bytes));
  }
  return out;
}

}  // namespace tolvana
