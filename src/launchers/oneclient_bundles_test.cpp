/*
 * Checks the bundle code from single URLs up to the final table of skipped files. The tests build
 * small archives and SQLite databases in a temporary home, run the real functions on them and
 * compare whole maps, so an unexpected extra project fails as surely as a missing one. The largest
 * test combines installs, bundles, choices and overrides in one database, with near-miss rows that
 * must have no effect. Others cover broken archives, absent tables and the conditions for skipping
 * a file.
 */
#include <sys/stat.h>
#include "launchers/oneclient_bundles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "support/builders.h"
#include "support/oneclient_schema.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::execSql;
using test::TempHome;
using test::writeZip;

using Projects = std::map<std::string, std::string>;

const char* kBundleSchema = test::kOneclientBundleTables;

std::string bundled(const std::string& source) { return std::string(kOneclientBundleSource) + source; }

// The real mrpack index of a published pack, with the per-file "id" and "enabled" keys that
// OneClient's bundles carry; sodium (AANobbMI) is shipped switched off.
std::string realIndexWithIDs() {
  auto doc = parseJson(test::fixture("modrinth.index.json"));
  EXPECT_TRUE(doc);
  // The loop variable is a reference, so the two keys are written into the parsed document that is
  // serialised at the end.
  for (auto& f : (*doc)["files"]) {
    std::string id = modrinthProjectID(f["downloads"][0].get<std::string>());
    f["id"] = id;
    f["enabled"] = id != "AANobbMI";
  }
  return writeJson(*doc, 0);
}

// Opens a database built from sql, as the detector holds its copy open.
struct OpenDb {
  // The SQL runs through a separate helper before the file is opened here. A constructor cannot
  // use the fatal ASSERT macros, hence EXPECT plus a guard before the handle is moved.
  explicit OpenDb(const std::string& path, const std::string& sql) {
    execSql(path, sql);
    auto opened = SqliteDb::open(path, SqliteDb::Mode::ReadWrite);
    EXPECT_TRUE(opened);
    if (opened) db = std::move(*opened);
  }
  SqliteDb db;
};

// Id 1, version 1.20.2 and loader 4 are the values the inserted rows are matched on; changing one
// here would silently leave the bundle tests without matches.
OneclientCluster fabricCluster(bool takesBundles = true) {
  OneclientCluster c;
  c.id = 1;
  c.name = "Fabric";
  c.folder = "fab";
  c.gameVersion = "1.20.2";
  c.loader = 4;
  c.takesBundles = takesBundles;
  return c;
}

TEST(ModrinthProjectID, TakesTheFolderAfterData) {
  struct Case {
    std::string url, want;
  } cases[] = {
      {"https://cdn.modrinth.com/data/AANobbMI/versions/bbP1qBMr/sodium.jar", "AANobbMI"},
      {"https://cdn.modrinth.com/data/P7dR8mSH/versions/x/data/other/y.jar", "P7dR8mSH"},  // first "/data/"
      {"https://example.com/data/AANobbMI/versions/x/sodium.jar", ""},                     // another host
      {"https://cdn.modrinth.com/files/AANobbMI/sodium.jar", ""},
      {"https://cdn.modrinth.com/data/AANobbMI", ""},  // no "/" after the id
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(modrinthProjectID(c.url), c.want) << c.url;

  // The variable replaces the default domain and does not add to it, so the usual CDN address is
  // refused below. The cases for the default domain therefore have to run before this line.
  test::ScopedEnv domain("TOLVANA_MODRINTH_DOMAIN", "mods.mirror.example");
  EXPECT_EQ(modrinthProjectID("https://mods.mirror.example/data/abc/v/x.jar"), "abc");
  EXPECT_EQ(modrinthProjectID("https://cdn.modrinth.com/data/AANobbMI/v/x.jar"), "");
}

TEST(ReadMrpackIndex, ReadsTheIndexEntryOfABundle) {
  TempHome h;
  std::string real = h.file("real.mrpack");
  // Only the entry named exactly "modrinth.index.json" is the index.
  writeZip(real, {{"overrides/modrinth.index.json", R"({"name": "decoy"})"},
                  {"modrinth.index.json", test::fixture("modrinth.index.json")},
                  {"overrides/config/a.txt", "a"}});
  // The decoy in "overrides/" comes first in the archive, so a lookup by file name alone would
  // return the name "decoy".
  auto idx = readMrpackIndex(real);
  ASSERT_TRUE(idx) << idx.error().message();
  EXPECT_EQ(idx->name, "The 128MB Pack");
  EXPECT_FALSE(idx->enabled);
  ASSERT_EQ(idx->files.size(), 8u);
  // Keys absent from the JSON leave the defaults in place and are not errors; only a wrong type
  // is.
  for (const auto& f : idx->files) EXPECT_EQ(f.id, "");  // a plain mrpack names no project ids

  writeZip(h.file("ids.mrpack"), {{"modrinth.index.json", realIndexWithIDs()}});
  idx = readMrpackIndex(h.file("ids.mrpack"));
  ASSERT_TRUE(idx);
  EXPECT_EQ(idx->files[0].id, "qQyHxfxd");
  EXPECT_TRUE(idx->files[0].enabled);

  writeZip(h.file("none.mrpack"), {{"mods/modrinth.index.json", "{}"}});
  auto none = readMrpackIndex(h.file("none.mrpack"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "modrinth.index.json 없음");

  h.write("text.mrpack", "this is not a zip archive");
  EXPECT_FALSE(readMrpackIndex(h.file("text.mrpack")));
  EXPECT_FALSE(readMrpackIndex(h.file("missing.mrpack")));
  // A number where a string is expected must fail the whole index, not just drop that one file.
  writeZip(h.file("bad.mrpack"), {{"modrinth.index.json", R"({"files": [{"id": 7}]})"}});
  EXPECT_FALSE(readMrpackIndex(h.file("bad.mrpack")));
  // A FIFO where the database names a bundle is refused at once instead of blocking detection.
  ASSERT_EQ(mkfifo(h.file("fifo.mrpack").c_str(), 0644), 0);
  // Opening a FIFO for reading waits for a writer, so without the regular-file check this line
  // would hang.
  EXPECT_FALSE(readMrpackIndex(h.file("fifo.mrpack")));
}

TEST(OneclientProjects, InstalledModsBundlesChoicesAndOverrides) {
  TempHome h;
  std::string data = h.file("data");
  ASSERT_TRUE(mkdirAll(join(data, "bundles/sub")));
  writeZip(join(data, "bundles/real.mrpack"), {{"modrinth.index.json", realIndexWithIDs()}});
  // The empty index name makes the row's "Row Name" the bundle name. Of the three files just b1
  // can count: b2 is switched off and the last has no id.
  writeZip(join(data, "bundles/sub/b.mrpack"),
           {{"modrinth.index.json",
             R"({"name": "", "enabled": true, "files": [{"id": "b1", "enabled": true},
                 {"id": "b2", "enabled": false}, {"id": "", "enabled": true}]})"}});
  // This bundle is off in its index and refused by cluster 1, so a file can only get in through an
  // override.
  writeZip(join(data, "bundles/c.mrpack"),
           {{"modrinth.index.json",
             R"({"name": "Off", "enabled": false, "files": [{"id": "c1", "enabled": true},
                 {"id": "c2", "enabled": true}]})"}});
  writeZip(join(data, "bundles/noindex.mrpack"), {{"x/modrinth.index.json", R"({"files": [{"id": "n1"}]})"}});
  ASSERT_TRUE(writeFile(join(data, "bundles/text.mrpack"), "PK not really"));
  // Three rows point at this archive and each breaks one condition: hidden, another game version,
  // another loader. Its project h1 must not show up.
  writeZip(join(data, "bundles/hidden.mrpack"),
           {{"modrinth.index.json", R"({"name": "H", "enabled": true, "files": [{"id": "h1", "enabled": true}]})"}});

  // For cluster 1, h3 is disabled, h4 belongs to cluster 2 and "unknown" has no release, which
  // leaves two installed projects. Among the overrides, the name "Of" and the row of cluster 2
  // both aim at c1 and must miss, while "pkg-c2" reaches c2 through the substring match.
  OpenDb db(join(data, "copy.db"), std::string(kBundleSchema) + R"sql(
INSERT INTO provider_releases VALUES ('h1', 'P7dR8mSH'), ('h2', 'inst-only'), ('h3', 'switched-off'), ('h4', 'other');
INSERT INTO cluster_artifacts VALUES (1, 'h1', 1), (1, 'h2', 1), (1, 'h3', 0), (2, 'h4', 1), (1, 'unknown', 1);
INSERT INTO bundles VALUES
  ('row-a', ')sql" + join(data, "bundles/real.mrpack") +
                                       R"sql(', '1.20.2', 4, 0),
  ('Row Name', 'bundles\sub\b.mrpack', '1.20.2', 4, 0),
  (NULL, 'bundles/c.mrpack', '1.20.2', 4, 0),
  ('no index', 'bundles/noindex.mrpack', '1.20.2', 4, 0),
  ('not a zip', 'bundles/text.mrpack', '1.20.2', 4, 0),
  ('gone', 'bundles/missing.mrpack', '1.20.2', 4, 0),
  ('null path', NULL, '1.20.2', 4, 0),
  ('H', 'bundles/hidden.mrpack', '1.20.2', 4, 1),
  ('H', 'bundles/hidden.mrpack', '1.21.4', 4, 0),
  ('H', 'bundles/hidden.mrpack', '1.20.2', 1, 0);
INSERT INTO cluster_bundle_choices VALUES (1, 'The 128MB Pack', 1), (1, 'Off', 0), (2, 'Off', 1);
INSERT INTO cluster_bundle_overrides VALUES
  (1, 'The 128MB Pack', 'modrinth:uXXizFIs', 'REMOVED'),
  (1, 'The 128MB Pack', 'nmDcB62a-package', 'Disabled'),
  (1, 'The 128MB Pack', 'AANobbMI', 'EnAbled'),
  (1, 'The 128MB Pack', 'hg77g4Pw', 'pinned'),
  (1, 'Row Name', 'b1', 'removed'),
  (1, 'Off', 'pkg-c2', 'ENABLED'),
  (1, 'Of', 'c1', 'enabled'),
  (2, 'Off', 'c1', 'enabled');
)sql");

  const std::string real = bundled("The 128MB Pack");
  // The real index lists eight files. Its bundle is off but accepted by cluster 1, so the files
  // count; the overrides "REMOVED" and "Disabled" take out two, and the one for sodium brings it
  // back, leaving six. With c2 and the project that is merely installed, the map has eight
  // entries.
  EXPECT_EQ(oneclientProjects(db.db, data, fabricCluster()),
            (Projects{
                {"inst-only", kOneclientInstalledSource},
                {"P7dR8mSH", real},  // installed and in an enabled bundle: the bundle is named
                {"qQyHxfxd", real},
                {"lhGA9TYQ", real},
                {"DnyS3EEW", real},
                {"hg77g4Pw", real},  // an unknown override type changes nothing
                {"AANobbMI", real},  // off in the index, switched on by an override
                {"c2", bundled("Off")},
            }));
  // "b1" of "Row Name" was removed by an override; "b2" is off. Without its override the
  // relative, backslashed path of that bundle still reads:
  ASSERT_EQ(sqlite3_exec(db.db.get(), "DELETE FROM cluster_bundle_overrides WHERE bundle_name = 'Row Name'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // A missing key makes at() throw, so this also proves that b1 is present.
  EXPECT_EQ(oneclientProjects(db.db, data, fabricCluster()).at("b1"), bundled("Row Name"));

  // With bundles off, P7dR8mSH falls back to its installed source, which shows that the bundle had
  // replaced that text above.
  EXPECT_EQ(oneclientProjects(db.db, data, fabricCluster(false)),
            (Projects{{"inst-only", kOneclientInstalledSource}, {"P7dR8mSH", kOneclientInstalledSource}}));
}

// The first database has just the two install tables, so the bundle queries fail to prepare and
// the installed project must survive. The release with a NULL project id adds nothing. The second
// has no tables at all and must give an empty map, not an error.
TEST(OneclientProjects, MissingTablesLeaveOutOnlyTheirPart) {
  TempHome h;
  OpenDb only(h.file("installed.db"), R"sql(
CREATE TABLE provider_releases (hash TEXT, project_id TEXT);
CREATE TABLE cluster_artifacts (cluster_id INTEGER, hash TEXT, enabled INTEGER);
INSERT INTO provider_releases VALUES ('h', 'AANobbMI'), ('n', NULL);
INSERT INTO cluster_artifacts VALUES (1, 'h', 1), (1, 'n', 1);
)sql");
  EXPECT_EQ(oneclientProjects(only.db, h.path(), fabricCluster()), (Projects{{"AANobbMI", kOneclientInstalledSource}}));
  OpenDb empty(h.file("empty.db"), "");
  EXPECT_TRUE(oneclientProjects(empty.db, h.path(), fabricCluster()).empty());
}

TEST(OneclientSkipFiles, OptionalFabricFilesOfProvidedProjects) {
  OneclientCluster c = fabricCluster();
  c.projects = {{"AANobbMI", kOneclientInstalledSource}, {"P7dR8mSH", bundled("Base")}};
  auto skipFiles = oneclientSkipFiles(c);
  c.projects.clear();  // the callable keeps its own copy

  // Loader defaults to empty, which counts as fitting Fabric: fabric-api.jar is skipped without
  // naming a loader.
  auto file = [](std::string path, std::string url, std::string overwrite, std::string loader = "") {
    File f;
    f.path = std::move(path);
    f.url = std::move(url);
    f.overwrite = std::move(overwrite);
    f.loader = std::move(loader);
    return f;
  };
  const std::string sodium = "https://cdn.modrinth.com/data/AANobbMI/versions/v/sodium.jar";
  const std::string api = "https://cdn.modrinth.com/data/P7dR8mSH/versions/v/fabric-api.jar";
  Manifest m;
  m.minecraft = "1.20.2";
  // The first two files qualify. Each of the others breaks one condition: an empty or "always"
  // overwrite value, "Optional" with a capital, the Forge loader, a foreign host, or a project the
  // cluster lacks.
  m.files = {
      file("mods/sodium.jar", sodium, "optional", "Fabric"),
      file("mods/fabric-api.jar", api, "optional"),
      file("mods/sodium-required.jar", sodium, ""),
      file("mods/sodium-always.jar", sodium, "always"),
      file("mods/sodium-cased.jar", sodium, "Optional"),
      file("mods/sodium-forge.jar", sodium, "optional", "forge"),
      file("mods/elsewhere.jar", "https://example.com/data/AANobbMI/v/sodium.jar", "optional"),
      file("mods/other.jar", "https://cdn.modrinth.com/data/zzzzzzzz/v/other.jar", "optional"),
  };
  auto skip = skipFiles(m);
  ASSERT_TRUE(skip);
  // The reasons are spelled out here so that a change to the source or suffix constants shows up.
  // The suffix follows the bundle name without a space.
  EXPECT_EQ(*skip, (SkipTable{
                       {"mods/sodium.jar", "OneClient 에 이미 설치된 모드에 같은 모드가 있어 넣지 않음"},
                       {"mods/fabric-api.jar", "OneClient 기본 꾸러미 Base에 같은 모드가 있어 넣지 않음"},
                   }));
  // A cluster without projects still yields a table, just an empty one, so the result can be
  // dereferenced.
  EXPECT_TRUE(oneclientSkipFiles(fabricCluster())(m)->empty());
}

}  // namespace
}  // namespace tolvana
