#include "pack_tool/manifest_writer.h"

#include "base/json.h"
#include "base/strings.h"

namespace tolvana {

namespace {

void putText(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

Json fileJson(const File& f) {
  Json j = Json::object();
  putText(j, "path", f.path);
  putText(j, "url", f.url);
  putText(j, "sha512", f.sha512);
  putText(j, "sha256", f.sha256);
  putText(j, "sha1", f.sha1);
  if (f.size != 0) j["size"] = f.size;
  putText(j, "overwrite", f.overwrite);
  putText(j, "loader", f.loader);
  putText(j, "modId", f.modID);
  putText(j, "key", f.key);
  return j;
}

}  // namespace

std::string manifestJson(const Manifest& m) {
  Json j = Json::object();
  j["version"] = m.version;
  putText(j, "name", m.name);
  putText(j, "profileName", m.profileName);
  putText(j, "minecraft", m.minecraft);
  Json loader = Json::object();
  putText(loader, "type", m.loader.type);
  putText(loader, "version", m.loader.version);
  j["loader"] = loader;
  if (m.server) {
    Json s = Json::object();
    putText(s, "name", m.server->name);
    putText(s, "address", m.server->address);
    j["server"] = s;
  }
  if (!m.modrinth.empty()) {
    Json deps = Json::array();
    for (const ModrinthDep& d : m.modrinth) {
      Json dj = Json::object();
      putText(dj, "project", d.project);
      putText(dj, "dir", d.dir);
      putText(dj, "overwrite", d.overwrite);
      deps.push_back(dj);
    }
    j["modrinth"] = deps;
  }
  if (!m.remove.empty()) j["remove"] = m.remove;
  Json files = Json::array();
  for (const File& f : m.files) files.push_back(fileJson(f));
  j["files"] = files;
  return writeJson(j, 2) + "\n";
}

std::string publishedURL(std::string_view base, std::string_view path) {
  if (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url(base);
  size_t i = 0;
  while (i <= path.size()) {
    size_t k = path.find('/', i);
    if (k == std::string_view::npos) k = path.size();
    url += '/';
    url += percentEncode(path.substr(i, k - i));
    i = k + 1;
  }
  return url;
}

}  // namespace tolvana
