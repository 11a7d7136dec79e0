// A loopback pack server for end-to-end tests: serves pack files, a manifest built from them
// (with real sha512 digests and sizes) and a Fabric meta answer at the meta path.
#pragma once

#include <string>
#include <vector>

#include "support/http_server.h"

namespace tolvana::test {

struct PackFile {
  std::string path;     // manifest path
  std::string content;  // served bytes
  std::string overwrite;
  std::string loader;
  std::string key;
  bool withDigest = true;
  bool withSize = true;
  std::string urlPath;  // served at /files/<urlPath> when set (for paths no URL can carry), else at /files/<path>
};

class PackServer {
 public:
  PackServer();
  HttpServer& http() { return http_; }
  std::string base() const { return http_.url(""); }
  std::string manifestURL() const { return http_.url("/manifest.json"); }

  std::string minecraft = "1.21.1";
  std::string loaderVersion = "0.16.10";
  std::string profileName = "Tolvana 1.21.1";
  std::string name = "톨바나";
  std::string serverName = "톨바나";
  std::string serverAddress = "play.tolvana.example";
  std::vector<PackFile> files;
  std::vector<std::string> remove;
  std::string extraJson;  // raw members appended to the manifest object, e.g. R"("modrinth":[])"

  // Serves every file and the manifest (call again after changing the fields).
  void publish();
  // The Fabric meta answer served for minecraft/loaderVersion.
  std::string fabricProfile() const;
  std::string manifestJson() const;

 private:
  HttpServer http_;
};

}  // namespace tolvana::test
