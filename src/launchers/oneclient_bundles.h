// What a OneClient cluster already provides: the Modrinth projects of its enabled installs and
// of the bundles (modpack archives) OneClient applies to it, and from that the pack files the
// installation leaves out. Nothing here fails outward: a failing query, an unreadable row or a
// broken bundle archive only leaves out what it would have added.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "launchers/oneclient.h"
#include "pack/manifest.h"

namespace tolvana {

inline constexpr const char* kOneclientInstalledSource = "OneClient 에 이미 설치된 모드";
inline constexpr const char* kOneclientBundleSource = "OneClient 기본 꾸러미 ";  // + bundle name
inline constexpr const char* kOneclientSkipSuffix = "에 같은 모드가 있어 넣지 않음";

struct MrpackFile {
  std::string id;
  bool enabled = false;
};

struct MrpackIndex {
  std::string name;
  bool enabled = false;
  std::vector<MrpackFile> files;
};

// The provided-projects map of one cluster, read from the open database copy; bundle archives
// with a relative path are looked up under the (real) data folder.
std::map<std::string, std::string> oneclientProjects(const SqliteDb& db, const std::string& dataDir,
                                                     const OneclientCluster& c);

// Reads "modrinth.index.json" of a bundle archive; "modrinth.index.json 없음" when it has none.
Result<MrpackIndex> readMrpackIndex(const std::string& archivePath);

// The project id of a Modrinth download URL (".../data/<id>/..." on the Modrinth domain), or "".
std::string modrinthProjectID(const std::string& url);

// The skipped-files callable of a cluster's target: optional Fabric files whose Modrinth project
// the cluster already provides, each with its reason. It works only from the copy it holds.
std::function<std::optional<SkipTable>(const Manifest&)> oneclientSkipFiles(const OneclientCluster& c);

}  // namespace tolvana
