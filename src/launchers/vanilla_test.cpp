/*
 * Exercises detection and setup for the official launcher against a temporary home folder, so the
 * launcher's data folder under test is a real directory holding files each test writes. Two table
 * tests need no fixture: one pins how version ids are judged, the other pins the streaming profile
 * reader. The fixture tests write launcher_profiles.json, run detect or upsertProfile, and compare
 * targets, notes and the resulting bytes on disk. A derived fixture adds a local HTTP server in
 * place of the metadata service and runs the whole new-profile setup, including its failures.
 * Detection notes are shared state outside the launcher object, so they are cleared around each
 * fixture test and between rounds of the loops that count them.
 */
#include "launchers/vanilla.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <regex>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "launchers/vanilla_profiles.h"
#include "support/flush_recorder.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
using namespace std::literals;

namespace {

// The path repeats the two versions above it as plain text, and so do the version ids and labels
// in the tests below. Changing one value means changing all of them, or the local server will have
// no answer for the request.
const char* kMc = "1.19";
const char* kLoader = "0.14.6";
const std::string kMetaPath = "/v2/versions/loader/1.19/0.14.6/profile/json";

// The profile name reaches the target label, the pack folder under "tolvana" and the entry key
// "tolvana-<name>". The default gives the "Tolvana 1.19" that most expectations spell out; other
// names are passed to test escaping and refusal.
Manifest testManifest(const std::string& profileName = "Tolvana 1.19") {
  Manifest m = test::fabricManifest(kMc, profileName, "톨바나", kLoader);
  m.version = 1;
  return m;
}

// Returns a value, so it cannot use ASSERT, which needs a void function. Bad text marks the test
// failed with the parser's message and yields a default Json, so the error result is never
// dereferenced.
Json parsed(const std::string& text) {
  auto j = parseJson(text);
  EXPECT_TRUE(j) << (j ? "" : j.error().message());
  return j ? *j : Json();
}

// Every key and value of want is in got (objects compared key by key, other values whole).
void expectContains(const Json& got, const Json& want, const std::string& where) {
  if (!want.is_object()) {
    EXPECT_EQ(got, want) << where;
    return;
  }
  ASSERT_TRUE(got.is_object()) << where;
  for (auto it = want.begin(); it != want.end(); ++it) {
    auto g = got.find(it.key());
    // Stops the dereference of a missing key. ASSERT leaves just this level of the recursion, so
    // the callers go on to compare their other keys. Extra keys in got pass unnoticed, which is
    // why callers that care also compare sizes.
    ASSERT_NE(g, got.end()) << where << "/" << it.key() << " lost";
    expectContains(*g, it.value(), where + "/" + it.key());
  }
}

// A folder that cannot be listed gives the same empty result as an empty one. Names come in the
// order listDir returns them.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (auto l = listDir(dir))
    for (const auto& e : *l) out.push_back(e.name);
  return out;
}

// Matches text such as 2020-01-02T03:04:05.678Z: exactly three fraction digits and a literal Z. It
// checks the shape alone, so digits that form no real date would match too.
const std::regex kUtcForm(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)");

// Gives each test its own home with an empty launcher folder. The profile file and the version
// files do not exist until a test writes them, so a test that starts without writeProfiles covers
// the missing-file case.
class Vanilla : public ::testing::Test {
 protected:
  void SetUp() override {
    // The notes outlive a launcher object, so leftovers from an earlier test would break the exact
    // comparisons. TearDown clears them again for tests outside this fixture.
    resetDetectNotes();
    root_ = home_.file("Library/Application Support/minecraft");
    ASSERT_TRUE(mkdirAll(root_));
  }
  void TearDown() override { resetDetectNotes(); }
  std::string profilePath() const { return join(root_, "launcher_profiles.json"); }
  // A failed ASSERT here returns from the helper and marks the test failed, but the test body
  // carries on.
  void writeProfiles(const std::string& text) const { ASSERT_TRUE(writeFile(profilePath(), text)); }
  // Puts versions/<id>/<id>.json in place, which is what makes a Fabric profile count as
  // installed. An empty object is enough, as detection is expected to look for the file and not
  // for particular contents.
  void addVersion(const std::string& id) const {
    ASSERT_TRUE(mkdirAll(join(root_, "versions", id)));
    ASSERT_TRUE(writeFile(join(root_, "versions", id, id + ".json"), "{}"));
  }

  // Declared before root_, whose path lies inside it. detect takes no folder argument, so it has
  // to find the launcher folder through this home.
  test::TempHome home_;
  std::string root_;
  Manifest m_ = testManifest();
};

// Runs each id through the three classifiers together, so that they cannot drift apart. Versions
// are compared whole: 1.19.4 does not pass for a 1.19 pack although it begins with the same text.
// The fabric-loader prefix is case-sensitive, while Forge is recognised as both "forge" and
// "Forge". When neither Fabric nor another known loader is recognised, the reported version is the
// entire id, as with "1.12.2-LiteLoader1.12.2"; "neoforge-21.1.77" names no game version, so its
// version is empty.
TEST(VanillaIds, FabricVersionAndBlockingReason) {
  Manifest m = testManifest();
  struct Case {
    const char* id;
    // Empty both when no game version follows the loader version and when the id ends in a bare
    // hyphen; neither may yield an empty string as a version.
    std::optional<std::string> fabric;
    bool other;
    struct {
      std::string version, loader;  // loader as the list shows it
      bool blocked;
    } want;
  } cases[] = {
      {"fabric-loader-0.14.19-1.19", "1.19", false, {"1.19", "", false}},
      {"fabric-loader-0.16.10-1.19", "1.19", false, {"1.19", "", false}},  // loader version not compared
      {"fabric-loader-0.14.19-1.19.4", "1.19.4", false, {"1.19.4", "", true}},
      {"fabric-loader-0.14.19", std::nullopt, false, {"fabric-loader-0.14.19", "Fabric 없음", true}},
      {"fabric-loader-0.14.19-", std::nullopt, false, {"fabric-loader-0.14.19-", "Fabric 없음", true}},
      {"Fabric-Loader-0.14.19-1.19", std::nullopt, false, {"Fabric-Loader-0.14.19-1.19", "Fabric 없음", true}},
      {"1.19", std::nullopt, false, {"1.19", "Fabric 없음", true}},
      {"1.18.2", std::nullopt, false, {"1.18.2", "Fabric 없음", true}},
      {"1.19-forge-41.1.0", std::nullopt, true, {"1.19", "Forge", true}},
      {"1.18.2-forge-40.2.14", std::nullopt, true, {"1.18.2", "Forge", true}},
      {"1.20.1-Forge_47.2.0", std::nullopt, true, {"1.20.1", "Forge", true}},
      {"neoforge-21.1.77", std::nullopt, true, {"", "NeoForge", true}},
      {"1.21.1-NeoForge-21.1.77", std::nullopt, true, {"1.21.1", "NeoForge", true}},
      {"quilt-loader-0.19.0-1.19.2", std::nullopt, true, {"1.19.2", "Quilt", true}},
      {"1.20.1-OptiFine_HD_U_I5", std::nullopt, true, {"1.20.1", "OptiFine", true}},
      {"1.12.2-LiteLoader1.12.2", std::nullopt, false, {"1.12.2-LiteLoader1.12.2", "Fabric 없음", true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VanillaLauncher::fabricVersionFor(c.id), c.fabric) << c.id;
    EXPECT_EQ(VanillaLauncher::otherLoaderProfile(c.id), c.other) << c.id;
    VanillaBlock b = VanillaLauncher::vanillaBlocked(c.id, m);
    EXPECT_EQ(b.version, c.want.version) << c.id;
    EXPECT_EQ(b.loader.shown(), c.want.loader) << c.id;
    // The kind is checked beside the shown text, so a missing Fabric loader is told apart by its
    // value and not just by its wording.
    EXPECT_EQ(b.loader.kind == LoaderObjection::Kind::NoLoader, c.want.loader == "Fabric 없음") << c.id;
    EXPECT_EQ(b.blocked, c.want.blocked) << c.id;
  }
}

// Feeds the reader small documents, one rule per row. In the row where "x" is first an object and
// then an array, both occurrences are collected; the stable sort keeps their order, the first is
// skipped because the next has the same id, and the last is skipped as unusable, so nothing
// remains. In the row with name 1 and then "ok", the second key clears the mark that the number
// left, so the entry survives.
TEST(VanillaProfiles, ReaderRules) {
  using P = std::vector<std::pair<std::string, VanillaProfile>>;
  auto one = [](const char* id, const char* name, const char* type, const char* last, const char* dir) {
    return P{{id, VanillaProfile{name, type, last, dir}}};
  };
  struct Case {
    const char* what;
    // A string_view keeps the length of the literal, so the row with a NUL byte really passes the
    // bytes after it. A plain C string would end there and the row would test nothing but valid
    // JSON.
    std::string_view text;
    P want;
  } cases[] = {
      {"keys in any case, last match wins",
       R"({"PROFILES":{"x":{"name":"a","NAME":"b","Type":"custom","lastversionid":"1.19","GameDir":"/g"}}})",
       one("x", "b", "custom", "1.19", "/g")},
      {"a later null empties the field", R"({"profiles":{"x":{"name":"a","Name":null,"lastVersionId":"1.19"}}})",
       one("x", "", "", "1.19", "")},
      {"a later text repairs a wrong type", R"({"profiles":{"x":{"name":1,"name":"ok","lastVersionId":"1"}}})",
       one("x", "ok", "", "1", "")},
      {"other keys of any shape are skipped",
       R"({"profiles":{"x":{"resolution":{"name":7},"list":[{"name":1}],"lastVersionId":"1.19"}}})",
       one("x", "", "", "1.19", "")},
      {"the last profiles member counts", R"({"profiles":{"a":{"lastVersionId":"1"}},"Profiles":{"b":{}}})",
       one("b", "", "", "", "")},
      {"a repeated id keeps its last value", R"({"profiles":{"x":{"name":"first"},"x":{"name":"second"}}})",
       one("x", "second", "", "", "")},
      {"a repeated id whose last value is broken is dropped", R"({"profiles":{"x":{"name":"ok"},"x":[]}})", P{}},
      {"wrong field type drops only that entry", R"({"profiles":{"b":{"gameDir":["x"]},"a":{"name":"A"}}})",
       one("a", "A", "", "", "")},
      {"ids come out in byte order", R"({"profiles":{"b":{},"B":{},"a":{}}})", P{{"B", {}}, {"a", {}}, {"b", {}}}},
      {"profiles not an object", R"({"profiles":[{"name":"x"}]})", P{}},
      {"profiles null", R"({"profiles":null})", P{}},
      {"top not an object", R"([{"profiles":{"a":{}}}])", P{}},
      {"trailing bytes", R"({"profiles":{"a":{}}} x)", P{}},
      {"bytes after a NUL byte", "{\"profiles\":{\"a\":{}}}\0{}"sv, P{}},
      {"empty text", "", P{}},
      {"lone surrogate escapes read in their three-byte form",
       R"({"profiles":{"x\udc00":{"name":"Mine\ud800x","lastVersionId":"\\ud800"}}})",
       one("x\xED\xB0\x80", "Mine\xED\xA0\x80x", "", "\\ud800", "")},
  };
  for (const auto& c : cases) {
    auto got = vanillaProfiles(c.text);
    // Must hold before the loop indexes both lists. It also ends the whole test, so later rows are
    // not run after a wrong count.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      // Compared field by field because VanillaProfile defines no equality operator.
      EXPECT_EQ(got[i].first, c.want[i].first) << c.what;
      EXPECT_EQ(got[i].second.name, c.want[i].second.name) << c.what;
      EXPECT_EQ(got[i].second.type, c.want[i].second.type) << c.what;
      EXPECT_EQ(got[i].second.lastVersionID, c.want[i].second.lastVersionID) << c.what;
      EXPECT_EQ(got[i].second.gameDir, c.want[i].second.gameDir) << c.what;
    }
  }
}

// Thirteen profiles go in and eight targets come out: seven profiles and the new-profile target.
// The empty version, the two "latest" types, the one without game files, the one with a numeric
// name and the null entry are left out. "c-snap" has the same version id as the usable "d-fabric",
// so its type alone must exclude it. "0-first" stands last in the text but first in the result,
// since the reader sorts by id.
TEST_F(Vanilla, DetectionTable) {
  std::string own = home_.file("games/own");
  writeProfiles(R"({"profiles":{
    "a-empty":   {"name":"Empty","lastVersionId":""},
    "b-release": {"name":"","type":"latest-release","lastVersionId":"latest-release"},
    "c-snap":    {"name":"","type":"latest-snapshot","lastVersionId":"fabric-loader-0.14.6-1.19"},
    "d-fabric":  {"name":"Fabric 1.19","type":"custom","lastVersionId":"fabric-loader-0.14.6-1.19"},
    "e-own":     {"name":"","lastVersionId":"fabric-loader-0.15.0-1.19","gameDir":")" + own + R"("},
    "f-nofile":  {"name":"No Files","lastVersionId":"fabric-loader-0.14.7-1.19"},
    "g-other":   {"name":"Old Fabric","lastVersionId":"fabric-loader-0.14.6-1.18.2","gameDir":"/games/old"},
    "h-forge":   {"name":"Forge","lastVersionId":"1.19-forge-41.1.0"},
    "i-lite":    {"name":"Lite","lastVersionId":"1.12.2-LiteLoader1.12.2"},
    "j-plain":   {"name":"Plain","lastVersionId":"1.19"},
    "k-odd":     {"name":5,"lastVersionId":"fabric-loader-0.14.6-1.19"},
    "l-null":    null,
    "0-first":   {"NAME":"Upper Keys","LASTVERSIONID":"fabric-loader-0.14.6-1.19"}
  },"settings":{"keepLauncherOpen":false}})");
  // No files are added for 0.14.7, so "No Files" is skipped with a note. The Forge, LiteLoader and
  // plain profiles have none either, yet they are listed as blocked: missing files matter just for
  // a profile that could otherwise take the pack.
  addVersion("fabric-loader-0.14.6-1.19");
  addVersion("fabric-loader-0.15.0-1.19");
  addVersion("fabric-loader-0.14.6-1.18.2");

  auto ts = VanillaLauncher().detect(m_);

  // The expected blockedVersion is filled in only when the game version differs from the pack's.
  // Forge on 1.19 therefore has an empty one here, although vanillaBlocked itself reports "1.19"
  // for that id. The shared-folder note marks usable profiles without a gameDir of their own;
  // "e-own" has one, and its empty name makes the label fall back to the id.
  struct Want {
    std::string label, root, note;
    bool disabled;
    std::string blockedVersion, blockedLoader;
  } want[] = {
      {"Upper Keys", root_, "공용 폴더", false, "", ""},
      {"Fabric 1.19", root_, "공용 폴더", false, "", ""},
      {"e-own", own, "", false, "", ""},
      {"Old Fabric", "/games/old", "마크 1.18.2 · 설치 불가", true, "1.18.2", ""},
      {"Forge", root_, "Forge · 설치 불가", true, "", "Forge"},
      {"Lite", root_, "마크 1.12.2-LiteLoader1.12.2 · Fabric 없음 · 설치 불가", true, "1.12.2-LiteLoader1.12.2",
       "Fabric 없음"},
      {"Plain", root_, "Fabric 없음 · 설치 불가", true, "", "Fabric 없음"},
      {"새로 만들기 (Tolvana 1.19)", root_, "", false, "", ""},
  };
  // Guards the indexing of want below, and of ts[2] and ts[4] further down.
  ASSERT_EQ(ts.size(), std::size(want));
  for (size_t i = 0; i < ts.size(); ++i) {
    const Target& t = ts[i];
    EXPECT_EQ(t.launcherID, "vanilla") << i;
    EXPECT_EQ(t.launcherName, "마인크래프트 공식 런처") << i;
    EXPECT_EQ(targetLabel(t), want[i].label) << i;
    EXPECT_EQ(t.root, want[i].root) << i;
    EXPECT_EQ(t.note, want[i].note) << i;
    EXPECT_EQ(t.disabled(), want[i].disabled) << i;
    EXPECT_EQ(t.blockedVersion, want[i].blockedVersion) << i;
    EXPECT_EQ(t.blockedLoader.shown(), want[i].blockedLoader) << i;
    // The new-profile target comes last and is the one recommended, even when usable profiles
    // exist.
    EXPECT_EQ(t.recommended, i + 1 == ts.size()) << i;
    EXPECT_NE(t.kind, TargetKind::Notice) << i;
    // Blocked targets carry a setup function too; it exists in order to refuse, as the call on the
    // Forge target below shows.
    EXPECT_TRUE(t.setup) << i;
  }
  // The notes follow id order and cover the profile without game files and the four blocked ones.
  // The other profiles left out, such as the null entry, leave no note.
  EXPECT_EQ(detectNotes(), (std::vector<std::string>{
                               "공식 런처의 [No Files] 는 게임 파일이 없어 건너뜁니다",
                               "공식 런처의 [Old Fabric] 는 fabric-loader-0.14.6-1.18.2 라 설치 불가로 표시합니다 (그대로 보존)",
                               "공식 런처의 [Forge] 는 1.19-forge-41.1.0 라 설치 불가로 표시합니다 (그대로 보존)",
                               "공식 런처의 [Lite] 는 1.12.2-LiteLoader1.12.2 라 설치 불가로 표시합니다 (그대로 보존)",
                               "공식 런처의 [Plain] 는 1.19 라 설치 불가로 표시합니다 (그대로 보존)",
                           }));

  // Setup of an existing profile makes its mods folder and returns its folder; the profile file
  // stays as it was. A blocked profile's setup refuses.
  std::string before = test::slurp(profilePath());
  // Index 2 is "e-own" and index 4 is the Forge profile, by the order of the want table.
  auto dir = ts[2].setup(m_);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, own);
  EXPECT_TRUE(isDir(join(own, "mods")));
  EXPECT_EQ(test::slurp(profilePath()), before);
  EXPECT_FALSE(ts[4].setup(m_));
  // The Forge target's root is the shared folder, so a mods folder there would mean that the
  // refused setup had already written something.
  EXPECT_FALSE(isDir(join(root_, "mods")));
}

// A regular file named "mods" blocks the folder of that name. The error must come back in its raw
// "mkdir " form, not as success with an unusable game folder.
TEST_F(Vanilla, ExistingProfileSetupFailsWhenModsCannotBeMade) {
  std::string own = home_.file("games/own");
  ASSERT_TRUE(mkdirAll(own));
  ASSERT_TRUE(writeFile(join(own, "mods"), "a file where the folder belongs"));
  writeProfiles(R"({"profiles":{"p":{"name":"P","lastVersionId":"fabric-loader-0.14.6-1.19","gameDir":")" + own +
                R"("}}})");
  addVersion("fabric-loader-0.14.6-1.19");
  auto ts = VanillaLauncher().detect(m_);
  // The profile "p" and the new-profile target; checked first because ts[0] is used next.
  ASSERT_EQ(ts.size(), 2u);
  auto dir = ts[0].setup(m_);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("mkdir ")) << dir.error().message();
}

// Unreadable content must cost the player no more than the list of existing profiles. The
// new-profile target is still offered, no note is made and the damaged bytes stay, since setting a
// file aside belongs to setup.
TEST_F(Vanilla, ProfileFileMissingOrDamagedGivesOnlyTheNewProfile) {
  for (const char* text : {"", "{not json", "[1,2]", "\"text\"", R"({"profiles":[1]})", R"({"profiles":"x"})"}) {
    // SetUp runs once for the whole loop, so each round clears the notes itself.
    resetDetectNotes();
    (void)removeFile(profilePath());
    // The empty string stands for no file at all, not for an empty file; the removal above makes
    // that true in each round.
    if (*text) writeProfiles(text);
    auto ts = VanillaLauncher().detect(m_);
    ASSERT_EQ(ts.size(), 1u) << text;
    EXPECT_EQ(ts[0].kind, TargetKind::CreateNew);
    EXPECT_EQ(targetLabel(ts[0]), "새로 만들기 (Tolvana 1.19)");
    EXPECT_EQ(ts[0].root, root_);
    EXPECT_TRUE(ts[0].recommended);
    EXPECT_FALSE(ts[0].disabled());
    EXPECT_TRUE(detectNotes().empty()) << text;
    if (*text) {
      EXPECT_EQ(test::slurp(profilePath()), text) << "detection only reads";
    }
  }
}

// Without a launcher folder not even the new-profile target may appear. The second half puts a
// regular file at the same path, so checking that the path exists is not enough: it has to be a
// directory.
TEST_F(Vanilla, NoLauncherFolderNoTargets) {
  ASSERT_TRUE(removeAll(root_));
  EXPECT_TRUE(VanillaLauncher().detect(m_).empty());
  EXPECT_TRUE(VanillaLauncher::roots().empty());
  ASSERT_TRUE(mkdirAll(dirName(root_)));
  ASSERT_TRUE(writeFile(root_, "a file, not the launcher folder"));
  EXPECT_TRUE(VanillaLauncher().detect(m_).empty());
  EXPECT_TRUE(detectNotes().empty());
}

// Runs detection over stored launcher files of several shapes. Blocked profiles keep their place
// in the order: in the first file the blocked "1.19" comes before the usable Fabric profile. The
// note count of each row equals its number of disabled targets, and the legacy file yields neither
// targets of its own nor notes.
TEST_F(Vanilla, RealLauncherFilesDetected) {
  struct Want {
    std::string label;
    bool disabled;
    std::string blockedVersion, blockedLoader;
  };
  struct Case {
    const char* file;
    std::vector<Want> want;
    size_t notes;
  } cases[] = {
      {"launcher_profiles-fabric-official.json",
       {{"1.19", true, "", "Fabric 없음"},
        {"fabric-loader-1.19", false, "", ""},
        {"fabric-loader-1.19.4", true, "1.19.4", ""}},
       2},
      {"launcher_profiles-forge-official.json",
       {{"Vanilla [1.18.2]", true, "1.18.2", "Fabric 없음"}, {"Forge [Mods - 1.18.2]", true, "1.18.2", "Forge"}},
       2},
      {"launcher_profiles-forge-installer.json", {{"forge", true, "1.20.1", "Forge"}}, 1},
      {"launcher_profiles-legacy-v1.json", {}, 0},
  };
  // Makes the 1.19 Fabric profile of the first file usable; without these files it would be
  // skipped with a note instead of listed.
  addVersion("fabric-loader-0.14.19-1.19");
  for (const auto& c : cases) {
    resetDetectNotes();
    writeProfiles(test::fixture(c.file));
    auto ts = VanillaLauncher().detect(m_);
    // The extra one is the new-profile target, checked after the loop.
    ASSERT_EQ(ts.size(), c.want.size() + 1) << c.file;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(targetLabel(ts[i]), c.want[i].label) << c.file;
      EXPECT_EQ(ts[i].disabled(), c.want[i].disabled) << c.file << " " << ts[i].label;
      EXPECT_EQ(ts[i].blockedVersion, c.want[i].blockedVersion) << c.file << " " << ts[i].label;
      EXPECT_EQ(ts[i].blockedLoader.shown(), c.want[i].blockedLoader) << c.file << " " << ts[i].label;
    }
    EXPECT_EQ(ts.back().kind, TargetKind::CreateNew) << c.file;
    EXPECT_EQ(detectNotes().size(), c.notes) << c.file;
  }
}

// Adds the pack's entry to each stored file and proves that nothing else changed. expectContains
// finds lost or altered values but ignores additions, so the two size checks complete it: one more
// profile, and one more top-level key just when "version" was absent.
TEST_F(Vanilla, UpsertKeepsEveryKeyOfRealFiles) {
  const std::string gameDir = join(root_, "tolvana", "Tolvana 1.19");
  for (const char* file : {"launcher_profiles-fabric-official.json", "launcher_profiles-forge-official.json",
                           "launcher_profiles-forge-installer.json", "launcher_profiles-legacy-v1.json"}) {
    std::string original = test::fixture(file);
    writeProfiles(original);
    ASSERT_TRUE(VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.6-1.19", gameDir)) << file;

    std::string text = test::slurp(profilePath());
    Json got = parsed(text), before = parsed(original);
    expectContains(got, before, file);
    // A file without "version" gains 3. A file that has one keeps its own value, which the
    // comparison above already covers.
    if (!before.contains("version")) {
      EXPECT_EQ(got["version"], 3) << file;
    }

    const Json& e = got["profiles"]["tolvana-Tolvana 1.19"];
    EXPECT_EQ(e["name"], "Tolvana 1.19");
    EXPECT_EQ(e["type"], "custom");
    EXPECT_EQ(e["lastVersionId"], "fabric-loader-0.14.6-1.19");
    EXPECT_EQ(e["gameDir"], gameDir);
    // Both must be strings before get<std::string>() below, which throws on any other type.
    ASSERT_TRUE(e["created"].is_string() && e["lastUsed"].is_string());
    EXPECT_TRUE(std::regex_match(e["created"].get<std::string>(), kUtcForm)) << e["created"];
    // A new entry takes both times from the same moment, so they match to the millisecond.
    EXPECT_EQ(e["created"], e["lastUsed"]);
    EXPECT_EQ(got["profiles"].size(), before["profiles"].size() + 1) << file;
    EXPECT_EQ(got.size(), before.size() + (before.contains("version") ? 0 : 1)) << file;

    // The writer's form: two-space indentation, keys sorted at every level, no final line break.
    Json canonical = got;
    sortKeysDeep(canonical);
    // Writing the parsed and sorted document again must reproduce the file byte for byte, which
    // pins key order and indentation at once.
    EXPECT_EQ(text, writeJson(canonical, 2)) << file;
    EXPECT_TRUE(text.starts_with("{\n  \"")) << file;
    EXPECT_NE(text.back(), '\n') << file;
    EXPECT_FALSE(exists(profilePath() + ".tmp"));
  }
  // The folder is not emptied between rounds, so one look at the end covers all four files: none
  // of these valid files was set aside as damaged.
  for (const auto& name : namesIn(root_)) EXPECT_EQ(name.find(".broken."), std::string::npos) << name;
}

TEST_F(Vanilla, UpsertEscapesAsTheWriterDoes) {
  Manifest odd = testManifest("A<B>&C / D");
  ASSERT_TRUE(VanillaLauncher::upsertProfile(root_, odd, "fabric-loader-0.14.6-1.19", "/g"));
  std::string text = test::slurp(profilePath());
  // safeName turns "<", ">" and "/" into "_"; the name keeps them, escaped by the writer.
  EXPECT_NE(text.find("\"tolvana-A_B_\\u0026C _ D\": {"), std::string::npos) << text;
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"A\\u003cB\\u003e\\u0026C / D\""), std::string::npos) << text;
}

// The entry is found again by its key, so a second install updates it instead of adding another.
// Only the version id, folder and last use may move on; the creation time and foreign keys stay.
TEST_F(Vanilla, UpsertUpdatesTheSameEntry) {
  ASSERT_TRUE(VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.5-1.19", "/old"));
  Json first = parsed(test::slurp(profilePath()));
  EXPECT_EQ(first["version"], 3);
  // A file made from nothing holds just "version" and "profiles".
  EXPECT_EQ(first.size(), 2u);
  // The player (or the launcher) adds keys of its own; they survive the next install.
  Json edited = first;
  edited["profiles"]["tolvana-Tolvana 1.19"]["icon"] = "Furnace";
  // A fixed time in the past cannot equal the current one, so a rewritten creation time would
  // show. For the same reason the version below becomes 2, which differs from the 3 used for a new
  // file.
  edited["profiles"]["tolvana-Tolvana 1.19"]["created"] = "2020-01-02T03:04:05.678Z";
  edited["version"] = 2;
  writeProfiles(writeJson(edited, 2));

  ASSERT_TRUE(VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.6-1.19", "/new"));
  Json got = parsed(test::slurp(profilePath()));
  const Json& e = got["profiles"]["tolvana-Tolvana 1.19"];
  EXPECT_EQ(e["created"], "2020-01-02T03:04:05.678Z");
  EXPECT_EQ(e["icon"], "Furnace");
  EXPECT_EQ(e["lastVersionId"], "fabric-loader-0.14.6-1.19");
  EXPECT_EQ(e["gameDir"], "/new");
  // Only the form is checked, as the value depends on the clock.
  EXPECT_TRUE(std::regex_match(e["lastUsed"].get<std::string>(), kUtcForm));
  EXPECT_EQ(got["version"], 2);
  EXPECT_EQ(got["profiles"].size(), 1u);
}

TEST_F(Vanilla, DamagedProfileFileIsSetAside) {
  struct Case {
    const char* what;
    // The views carry their length, so the content with a NUL byte is written and later compared
    // in full.
    std::optional<std::string_view> content;  // none: no file
    bool setAside;
  } cases[] = {
      {"not JSON", "{\"profiles\": {"sv, true},
      {"not an object", "[{\"profiles\":{}}]"sv, true},
      // Read up to the NUL byte only, the rest would be lost in the rewrite.
      {"a NUL byte, then more", "{\"profiles\":{}}\0,\"settings\":{}}"sv, true},
      {"missing", std::nullopt, false},
      {"a lone surrogate escape, which JSON allows", R"({"profiles":{},"clientToken":"\ud800x"})"sv, false},
  };
  for (const auto& c : cases) {
    // Starting from an empty folder lets each round expect exactly one set-aside file or none.
    ASSERT_TRUE(removeAll(root_));
    ASSERT_TRUE(mkdirAll(root_));
    if (c.content) writeProfiles(std::string(*c.content));
    ASSERT_TRUE(VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.6-1.19", "/g")) << c.what;
    std::vector<std::string> broken;
    for (const auto& n : namesIn(root_))
      if (n.starts_with("launcher_profiles.json.broken.")) broken.push_back(n);
    if (c.setAside) {
      ASSERT_EQ(broken.size(), 1u) << c.what;
      EXPECT_TRUE(std::regex_match(broken[0], std::regex(R"(launcher_profiles\.json\.broken\.\d{14})"))) << broken[0];
      // The set-aside copy must hold the original bytes, including those after the NUL byte, so
      // the player can still recover them.
      EXPECT_EQ(test::slurp(join(root_, broken[0])), *c.content);
    } else {
      EXPECT_TRUE(broken.empty()) << c.what;
    }
    Json got = parsed(test::slurp(profilePath()));
    // Holds for the row that is not set aside as well: its document has no "version" and an empty
    // "profiles", so it also ends with 3 and a single entry.
    EXPECT_EQ(got["version"], 3) << c.what;
    EXPECT_EQ(got["profiles"].size(), 1u) << c.what;
  }
}

TEST_F(Vanilla, UnreadableProfileFileIsNotReplaced) {
  // A link to itself exists but cannot be opened (ELOOP): writing a fresh file over it could
  // throw away what the player has, so the error comes back and nothing changes.
  ASSERT_EQ(::symlink("launcher_profiles.json", profilePath().c_str()), 0);
  auto st = VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.6-1.19", "/g");
  ASSERT_FALSE(st);
  auto info = statPath(profilePath());
  // The lookup still fails, so the link was not replaced by a fresh file. The listing below adds
  // that no set-aside or temporary file appeared beside it.
  EXPECT_FALSE(info);
  EXPECT_EQ(namesIn(root_), std::vector<std::string>{"launcher_profiles.json"});
}

TEST_F(Vanilla, UpsertWriteFailureIsReturned) {
  // The temporary name is taken by a folder, so the write fails; the profile file stays.
  writeProfiles(test::fixture("launcher_profiles-fabric-official.json"));
  ASSERT_TRUE(mkdirAll(profilePath() + ".tmp"));
  auto st = VanillaLauncher::upsertProfile(root_, m_, "fabric-loader-0.14.6-1.19", "/g");
  ASSERT_FALSE(st);
  // The new text goes to the ".tmp" name first, so a failure there never touches the real file.
  EXPECT_EQ(test::slurp(profilePath()), test::fixture("launcher_profiles-fabric-official.json"));
}

// Points the metadata address at a local server through an environment variable. The order of the
// members matters: env_ is built from meta_'s address, so meta_ must be declared first, and it is
// then also destroyed last.
class VanillaNew : public Vanilla {
 protected:
  test::HttpServer meta_;
  test::ScopedEnv env_{"TOLVANA_FABRIC_META", meta_.url("")};
  std::string gameDir() const { return join(root_, "tolvana", "Tolvana 1.19"); }
};

// Follows the recommended target from detection through setup, then detects again and installs a
// second time. This shows that the written version file and profile entry are what detection
// itself accepts as a usable profile.
TEST_F(VanillaNew, RecommendedProfileCreated) {
  const std::string answer = test::fixture("fabric-profile.json");
  meta_.serve(kMetaPath, answer, "application/json");
  const std::string original = test::fixture("launcher_profiles-fabric-official.json");
  writeProfiles(original);

  auto ts = VanillaLauncher().detect(m_);
  ASSERT_FALSE(ts.empty());
  const Target& t = ts.back();
  ASSERT_TRUE(t.recommended);
  // Started after detection so that it covers setup alone, and held in an optional so that reset()
  // can end it before the later writes.
  std::optional<test::FlushRecorder> flushes(std::in_place);
  auto dir = t.setup(m_);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, gameDir());
  EXPECT_TRUE(isDir(join(gameDir(), "mods")));

  const std::string id = "fabric-loader-0.14.6-1.19";
  // Both files reach stable storage before they replace the old ones.
  EXPECT_TRUE(flushes->flushedInPlace(profilePath()));
  EXPECT_TRUE(flushes->flushedInPlace(join(root_, "versions", id, id + ".json")));
  flushes.reset();
  // The service's answer is stored unchanged, not parsed and written anew. The listing below shows
  // that no temporary file stays next to it.
  EXPECT_EQ(test::slurp(join(root_, "versions", id, id + ".json")), answer);
  EXPECT_EQ(namesIn(join(root_, "versions", id)), std::vector<std::string>{id + ".json"});

  Json got = parsed(test::slurp(profilePath()));
  expectContains(got, parsed(original), "launcher_profiles.json");
  const Json& e = got["profiles"]["tolvana-Tolvana 1.19"];
  EXPECT_EQ(e["lastVersionId"], id);
  EXPECT_EQ(e["gameDir"], gameDir());
  EXPECT_TRUE(std::regex_match(e["created"].get<std::string>(), kUtcForm));
  EXPECT_TRUE(std::regex_match(e["lastUsed"].get<std::string>(), kUtcForm));

  // The next detection lists the pack's profile as an ordinary usable one.
  resetDetectNotes();
  auto again = VanillaLauncher().detect(m_);
  auto it = std::find_if(again.begin(), again.end(), [](const Target& x) { return x.label == "Tolvana 1.19"; });
  ASSERT_NE(it, again.end());
  EXPECT_FALSE(it->disabled());
  EXPECT_EQ(it->root, gameDir());
  // The entry names its own game folder, so the shared-folder note does not apply.
  EXPECT_EQ(it->note, "");

  // Running it again replaces the version file and keeps the entry's creation time.
  std::string created = e["created"];
  // Wrong content in an existing version file proves that a repeated install overwrites it and
  // does not merely see that it exists.
  ASSERT_TRUE(writeFile(join(root_, "versions", id, id + ".json"), "stale"));
  ASSERT_TRUE(VanillaLauncher::createNew(root_, m_));
  EXPECT_EQ(test::slurp(join(root_, "versions", id, id + ".json")), answer);
  Json third = parsed(test::slurp(profilePath()));
  EXPECT_EQ(third["profiles"]["tolvana-Tolvana 1.19"]["created"], created);
  EXPECT_EQ(third["profiles"].size(), got["profiles"].size());
}

// Combines two fallbacks: no profile file to start from and an answer without an "id". The entry
// must use the same derived id as the version folder, or the launcher could not match them.
TEST_F(VanillaNew, WithoutProfileFileTheFileIsCreated) {
  meta_.serve(kMetaPath, R"({"inheritsFrom":"1.19","mainClass":"x"})");
  auto dir = VanillaLauncher::createNew(root_, m_);
  ASSERT_TRUE(dir) << dir.error().message();
  // The answer had no id: the version is named after the loader and game versions.
  EXPECT_TRUE(exists(join(root_, "versions/fabric-loader-0.14.6-1.19/fabric-loader-0.14.6-1.19.json")));
  Json got = parsed(test::slurp(profilePath()));
  EXPECT_EQ(got["version"], 3);
  EXPECT_EQ(got["profiles"]["tolvana-Tolvana 1.19"]["lastVersionId"], "fabric-loader-0.14.6-1.19");
  for (const auto& n : namesIn(root_)) EXPECT_EQ(n.find(".broken."), std::string::npos);
}

// Covers an HTTP error, an answer that is not JSON and two ids that are not plain folder names.
// The id becomes part of a path under "versions", so ".." or "../../../escape" must be refused
// before it is used. Messages are compared by prefix because the detail in parentheses goes on
// after it.
TEST_F(VanillaNew, FailuresWriteNothingOrStopWithTheRightMessage) {
  const std::string original = test::fixture("launcher_profiles-forge-official.json");
  struct Case {
    const char* game;  // the manifest's game version picks the answer
    std::function<void(const std::string& path)> serve;
    std::string prefix;
  } cases[] = {
      {"1.19.1", [&](const std::string& p) { meta_.status(p, 503); },
       "게임 실행 환경 정보를 받지 못했습니다. 잠시 후 다시 시도해 주세요. (HTTP 503"},
      {"1.19.2", [&](const std::string& p) { meta_.serve(p, "<html>"); },
       "게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (json: "},
      {"1.19.3", [&](const std::string& p) { meta_.serve(p, R"({"id":"../../../escape"})"); },
       "게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (version id \"../../../escape\""},
      {"1.19.4", [&](const std::string& p) { meta_.serve(p, R"({"id":".."})"); },
       "게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (version id \"..\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(removeAll(root_));
    ASSERT_TRUE(mkdirAll(root_));
    writeProfiles(original);
    // One server serves all rounds, so each case has its own game version and thereby its own
    // path.
    c.serve(std::string("/v2/versions/loader/") + c.game + "/0.14.6/profile/json");
    Manifest mm = m_;
    mm.minecraft = c.game;
    auto dir = VanillaLauncher::createNew(root_, mm);
    ASSERT_FALSE(dir) << c.game;
    EXPECT_TRUE(dir.error().message().starts_with(c.prefix)) << dir.error().message();
    // No "versions" or "tolvana" folder may exist yet: the answer is judged before anything is
    // created.
    EXPECT_EQ(namesIn(root_), std::vector<std::string>{"launcher_profiles.json"}) << c.game;
    EXPECT_EQ(test::slurp(profilePath()), original);
    EXPECT_FALSE(isDir(home_.file("Library/Application Support/escape")));
  }
}

TEST_F(VanillaNew, VersionFileWriteFailureIsReported) {
  meta_.serve(kMetaPath, test::fixture("fabric-profile.json"));
  const std::string id = "fabric-loader-0.14.6-1.19";
  // A directory at the file's own path lets the folder step succeed and makes the file write fail,
  // which tells this case from the folder failures in the next test.
  ASSERT_TRUE(mkdirAll(join(root_, "versions", id, id + ".json")));  // a folder in the file's place
  auto dir = VanillaLauncher::createNew(root_, m_);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("설치 파일을 쓰지 못했습니다. 디스크 공간과 권한을 확인해 주세요. ("))
      << dir.error().message();
  // The message is reworded for the player, while the underlying error stays attached as the
  // cause.
  ASSERT_TRUE(dir.error().cause);
  // The profile entry comes after the version file, so a failed install leaves no entry pointing
  // to a version that was never written.
  EXPECT_FALSE(exists(profilePath()));
}

// Blocks the two folders in turn with regular files. Unlike the failed file write, these errors
// keep their "mkdir " text.
TEST_F(VanillaNew, FolderFailuresComeBackUnchanged) {
  meta_.serve(kMetaPath, test::fixture("fabric-profile.json"));
  ASSERT_TRUE(writeFile(join(root_, "versions"), "not a folder"));
  auto dir = VanillaLauncher::createNew(root_, m_);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("mkdir ")) << dir.error().message();

  // Clears the first obstacle so that the second call can reach the pack folder.
  ASSERT_TRUE(removeFile(join(root_, "versions")));
  ASSERT_TRUE(writeFile(join(root_, "tolvana"), "not a folder"));
  dir = VanillaLauncher::createNew(root_, m_);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("mkdir ")) << dir.error().message();
  // Both folders have to exist before the entry is written, so neither failure may leave a profile
  // file behind.
  EXPECT_FALSE(exists(profilePath()));
}

// The pack's folder is "tolvana/<name>" under the root, so ".." would lead to the launcher folder
// itself and "." to the parent shared by all packs. The spaces in " . " show that padding does not
// get such a name through. The server has a good answer ready, so the refusal comes from the name,
// and the empty root shows that it comes before any write.
TEST_F(VanillaNew, ProfileNameCannotLeaveThePackFolder) {
  meta_.serve(kMetaPath, test::fixture("fabric-profile.json"));
  for (const char* name : {"..", " . "}) {
    auto dir = VanillaLauncher::createNew(root_, testManifest(name));
    ASSERT_FALSE(dir) << name;
    EXPECT_TRUE(dir.error().message().starts_with("설치 정보가 잘못되었습니다(프로필 이름 ")) << dir.error().message();
    EXPECT_TRUE(namesIn(root_).empty()) << name;
  }
}

}  // namespace
}  // namespace tolvana
