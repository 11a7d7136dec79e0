// The tables of OneClient's user_data.db that say which mods a cluster already has: its
// installed artifacts and the bundles (modpack archives) applied to it, with the player's
// choices and overrides. Shared by the OneClient detector and bundle tests.
#pragma once

namespace tolvana::test {

inline constexpr const char* kOneclientBundleTables = R"sql(
CREATE TABLE provider_releases (hash TEXT PRIMARY KEY, project_id TEXT);
CREATE TABLE cluster_artifacts (cluster_id INTEGER, hash TEXT, enabled INTEGER);
CREATE TABLE bundles (name TEXT, disk_path TEXT, mc_version TEXT, mc_loader INTEGER, hidden INTEGER);
CREATE TABLE cluster_bundle_choices (cluster_id INTEGER, bundle_name TEXT, accepted INTEGER);
CREATE TABLE cluster_bundle_overrides (cluster_id INTEGER, bundle_name TEXT, package_id TEXT, override_type TEXT);
)sql";

}  // namespace tolvana::test
