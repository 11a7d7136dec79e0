/*
 * Turns the public fields into a manifest, a loader profile and a set of routes on the HTTP
 * server. The routes hold the text and bytes as they were when publish() ran, so later changes to
 * the fields stay unseen until it runs again.
 */
#include "support/pack_server.h"

#include "base/json.h"
#include "pack/digest.h"

namespace tolvana::test {

PackServer::PackServer() = default;

std::string PackServer::fabricProfile() const {
  return R"({"id":"fabric-loader-)" + loaderVersion + "-" + minecraft + R"(","inheritsFrom":")" + minecraft +
         R"(","type":"release","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient","arguments":{"game":[],"jvm":[]},"libraries":[{"name":"net.fabricmc:fabric-loader:)" +
         loaderVersion + R"(","url":"https://maven.fabricmc.net/"}]})";
}

std::string PackServer::manifestJson() const {
  Json m = Json::object();
  m["version"] = 1;
  m["name"] = name;
  m["profileName"] = profileName;
  m["minecraft"] = minecraft;
  m["loader"] = {{"type", "fabric"}, {"version", loaderVersion}};
  Json list = Json::array();
  for (const auto& f : files) {
    Json e = Json::object();
    e["path"] = f.path;
    e["url"] = http_.url("/files/" + (f.urlPath.empty() ? f.path : f.urlPath));
    // Digest and size come from the same content that publish() serves, so they match the download
    // unless a test replaces the route.
    if (f.withDigest) e["sha512"] = *Hash{"sha512", ""}.sum(f.content);
    if (f.withSize) e["size"] = static_cast<int64_t>(f.content.size());
    if (!f.overwrite.empty()) e["overwrite"] = f.overwrite;
    if (!f.loader.empty()) e["loader"] = f.loader;
    if (!f.key.empty()) e["key"] = f.key;
    list.push_back(e);
  }
  m["files"] = list;
  if (!remove.empty()) m["remove"] = remove;
  if (!serverAddress.empty()) m["server"] = {{"name", serverName}, {"address", serverAddress}};
  std::string text = m.dump(2);
  // Cuts off the closing brace and puts the raw members before a new one: {"a":1} with "b":2
  // becomes {"a":1,"b":2}. The comma is valid because the object already has members.
  if (!extraJson.empty()) text = text.substr(0, text.rfind('}')) + "," + extraJson + "}";
  return text;
}

void PackServer::publish() {
  // Routes are added or replaced but not removed, so a file dropped from the list stays reachable
  // after the next call.
  for (const auto& f : files) http_.serve("/files/" + (f.urlPath.empty() ? f.path : f.urlPath), f.content);
  http_.serve("/manifest.json", manifestJson(), "application/json");
  http_.serve("/v2/versions/loader/" + minecraft + "/" + loaderVersion + "/profile/json", fabricProfile(),
              "application/json");
}

}  // namespace tolvana::test
