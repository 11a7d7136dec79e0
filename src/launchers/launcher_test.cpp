/*
 * Exercises launcher detection from the smallest helpers up to list mode: guide texts, blocked
 * rows, folder and profile names, the folding of a launcher without a usable profile into a
 * notice, and the order of the merged list. Tests that need detectors put fakes built from
 * hand-made targets into the process-wide registry, and a fixture empties that registry and the
 * detection notes around each of them. List mode runs against a local HTTP server with standard
 * output redirected to a file, so its text is compared byte for byte. Expected texts are written
 * out in full, so a change of wording has to be made here as well.
 */
#include "launchers/launcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/files.h"
#include "base/format.h"
#include "launchers/manual.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

// The Minecraft version and profile name given here reappear literally in the expected texts
// below, so changing either means changing those strings too.
Manifest testManifest() { return test::fabricManifest("1.21.1", "Tolvana 1.21.1"); }

// Kind stays at its default, Existing, which is what stops launcherNotice from folding the
// launcher. The root is derived from the label, so label "팩" is listed under "/r/팩".
Target usable(const std::string& id, const std::string& name, const std::string& label) {
  Target t;
  t.launcherID = id;
  t.launcherName = name;
  t.label = label;
  t.root = "/r/" + label;
  t.setup = [](const Manifest&) -> Result<std::string> { return std::string("/game"); };
  return t;
}

// The label is left empty on purpose: for CreateNew, targetLabel builds the shown text from
// profileName, as in "새로 만들기 (Tolvana 1.21.1)".
Target fresh(const std::string& id, const std::string& name, const std::string& profile) {
  Target t = usable(id, name, "");
  t.kind = TargetKind::CreateNew;
  t.profileName = profile;
  return t;
}

// Built by hand instead of through guideMarker, so the folding tests depend on the Guide kind and
// the identity fields alone. Its setup fails with a text of its own, which would show up if a
// notice reused the marker's setup instead of getting a new one.
Target marker(const std::string& id, const std::string& name, const std::string& root) {
  Target t;
  t.kind = TargetKind::Guide;
  t.launcherID = id;
  t.launcherName = name;
  t.root = root;
  t.setup = [](const Manifest&) -> Result<std::string> { return fail("marker"); };
  return t;
}

// A detector that returns fixed targets and writes fixed notes.
class FakeLauncher : public Launcher {
 public:
  // Takes both lists by value and moves them in; detect later hands out copies, so the same fake
  // can be asked more than once.
  FakeLauncher(std::vector<Target> targets, std::vector<std::string> notes = {})
      : targets_(std::move(targets)), notes_(std::move(notes)) {}
  std::vector<Target> detect(const Manifest&) override {
    // Notes are written during detection, not at registration, so their order in detectNotes shows
    // the order in which the detectors ran.
    for (const auto& n : notes_) addDetectNote(n);
    return targets_;
  }
  // Every fake shares one name and id. The rows the tests expect therefore take their launcher
  // from the targets, not from the detector that returned them.
  std::string displayName() const override { return "fake"; }
  std::string id() const override { return "fake"; }

 private:
  std::vector<Target> targets_;
  std::vector<std::string> notes_;
};

// The registry and the notes outlive a single test. Clearing them beforehand protects against
// leftovers from other tests, and clearing them afterwards keeps fakes from leaking into whatever
// runs next.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLauncherRegistry();
    resetDetectNotes();
  }
  void TearDown() override {
    resetLauncherRegistry();
    resetDetectNotes();
  }
  void add(std::vector<Target> ts, std::vector<std::string> notes = {}) {
    registerLauncher(std::make_unique<FakeLauncher>(std::move(ts), std::move(notes)));
  }
};

// Shared by the how-to, disabled-guide and notice tests, which embed this same block in longer
// texts. Version 1.21.1 is baked in and must agree with testManifest.
const std::string kDawnHowTo =
    "Dawn 에서 Fabric 프로필을 만드는 방법\n  1) Dawn 런처에서 새 프로필을 만듭니다\n  2) 마인크래프트 1.21.1, 로더는 "
    "Fabric 을 선택합니다\n  3) 그 프로필로 게임을 한 번 실행한 뒤 종료합니다";
const std::string kModrinthHowTo =
    "Modrinth 앱에서 Fabric 프로필을 만드는 방법\n  1) Modrinth 앱 좌측 하단의 + 를 클릭합니다\n  2) 게임 버전 1.21.1, "
    "로더는 Fabric 을 선택한 뒤 프로필을 만듭니다\n  (톨바나.mrpack 을 + → From file 로 가져오면 프로필까지 한 번에 "
    "만들어집니다)";
// The sentence that sends the player to the official launcher's new-profile row. Guides add it
// when the list holds that row or when no list was given.
const std::string kPointer = "목록의 '마인크래프트 공식 런처 — 새로 만들기'를 선택해 주세요.";

// The last two rows take the general sentence: "prism" has no steps of its own, and "Dawn" with a
// capital shows that the id is matched case-sensitively.
TEST(Guides, FabricHowToPerLauncher) {
  struct Case {
    std::string id, name, want;
  } cases[] = {
      {"dawn", "Dawn (구 Feather)", kDawnHowTo},
      {"modrinth", "Modrinth 앱", kModrinthHowTo},
      {"oneclient", "OneClient",
       "OneClient 에서 Fabric 프로필을 사용하는 방법\n  1) OneClient 가 버전마다 만들어 두는 '1.21.1 Fabric' 프로필이 "
       "있는지 확인합니다\n  2) 없으면 OneClient 에서 마인크래프트 1.21.1 + Fabric 프로필을 새로 만듭니다"},
      {"curseforge", "CurseForge",
       "CurseForge 에서 Fabric 프로필을 만드는 방법\n  1) CurseForge 앱의 마인크래프트 화면에서 Create Custom Profile "
       "을 "
       "클릭합니다\n  2) Game Version 1.21.1, Modloader 는 Fabric 을 선택한 뒤 Create 를 클릭합니다"},
      {"prism", "Prism Launcher", "Prism Launcher에서 마인크래프트 1.21.1 + Fabric 프로필을 새로 만들어 주세요."},
      {"Dawn", "Dawn", "Dawn에서 마인크래프트 1.21.1 + Fabric 프로필을 새로 만들어 주세요."},
  };
  for (const auto& c : cases) EXPECT_EQ(fabricHowTo(c.id, c.name, "1.21.1"), c.want) << c.id;
}

// Covers how a guide is chosen: a ready text first, then the no-Fabric text when the missing
// loader is the sole objection, otherwise a sentence naming the reasons. The two lists differ in
// whether they hold a new-profile row; withoutNew does contain the official launcher, but with an
// existing profile, which is not enough to earn the pointer.
TEST(Guides, DisabledAndNoFabricTexts) {
  Manifest m = testManifest();
  Target vanillaNew = fresh("vanilla", "마인크래프트 공식 런처", "Tolvana 1.21.1");
  std::vector<Target> withNew{usable("prism", "Prism Launcher", "x"), vanillaNew};
  std::vector<Target> withoutNew{usable("prism", "Prism Launcher", "x"),
                                 usable("vanilla", "마인크래프트 공식 런처", "Fabric")};
  const std::string noFabricHead = "이 프로필에는 Fabric 이 없어 톨바나 모드를 설치할 수 없습니다.\n\n";
  const std::string recreate = "\n\n프로필을 만든 뒤 이 설치 프로그램을 다시 실행하면 목록에 그 프로필이 나타납니다.";
  // Stops in the middle of the last sentence because two endings follow it: "해 주세요." without a
  // new-profile row, or "하거나, " plus the pointer with one.
  auto prismTail = [](const std::string& reason) {
    return "이 프로필은 " + reason +
           " 톨바나 모드를 설치할 수 없습니다.\n\nPrism Launcher에서 마인크래프트 1.21.1 + Fabric 프로필을 새로 만든 "
           "뒤 "
           "다시 실행";
  };
  // A null list counts as holding the new-profile row. A version equal to the manifest's is no
  // objection, so 1.21.1 with no loader gets the no-Fabric text, while 1.20.1 with no loader gets
  // the general one. The official launcher's own no-Fabric guide names the new-profile row even
  // with withoutNew.
  struct Case {
    std::string name;
    Target t;
    const std::vector<Target>* list;
    std::string want;
  } cases[] = {
      {"ready guide",
       [] {
         // Carries a missing loader as well as a guide, to prove that the ready text wins. It has
         // no setup, which is why the loop tests for one before calling it.
         Target t;
         t.kind = TargetKind::Blocked;
         t.guide = "준비된 안내";
         t.blockedLoader = LoaderObjection::noLoader();
         return t;
       }(),
       nullptr, "준비된 안내"},
      {"version+loader, list without new",
       blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection::other("Forge")), &withoutNew,
       prismTail("마인크래프트 1.20.1 · Forge 방식이라") + "해 주세요."},
      {"version+loader, list with new",
       blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection::other("Forge")), &withNew,
       prismTail("마인크래프트 1.20.1 · Forge 방식이라") + "하거나, " + kPointer},
      {"version only, no list", blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection{}),
       nullptr, prismTail("마인크래프트 1.20.1 이라") + "하거나, " + kPointer},
      {"loader only", blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.21.1", LoaderObjection::other("Quilt")),
       &withoutNew, prismTail("Quilt 방식이라") + "해 주세요."},
      {"neither", blockedTarget("prism", "Prism Launcher", "a", "/a", m, "", LoaderObjection{}), &withoutNew,
       prismTail("조건이 맞지 않아") + "해 주세요."},
      {"no fabric on another version uses the table",
       blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection::noLoader()), &withoutNew,
       prismTail("마인크래프트 1.20.1 · Fabric 없음 방식이라") + "해 주세요."},
      {"no fabric, official launcher",
       blockedTarget("vanilla", "마인크래프트 공식 런처", "release", "/m", m, "1.21.1", LoaderObjection::noLoader()),
       &withoutNew, noFabricHead + kPointer + "\nFabric 이 포함된 Tolvana 1.21.1 프로필을 자동으로 만들어 설치합니다."},
      {"no fabric, dawn, list with new",
       blockedTarget("dawn", "Dawn (구 Feather)", "p", "/d", m, "1.21.1", LoaderObjection::noLoader()), &withNew,
       noFabricHead + kDawnHowTo + recreate + "\n\n또는 " + kPointer},
      {"no fabric, dawn, list without new",
       blockedTarget("dawn", "Dawn (구 Feather)", "p", "/d", m, "", LoaderObjection::noLoader()), &withoutNew,
       noFabricHead + kDawnHowTo + recreate},
      {"no fabric, dawn, no list",
       blockedTarget("dawn", "Dawn (구 Feather)", "p", "/d", m, "", LoaderObjection::noLoader()), nullptr,
       noFabricHead + kDawnHowTo + recreate + "\n\n또는 " + kPointer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disabledGuide(c.list, m, c.t), c.want) << c.name;
    // A blocked target's Setup fails with its guide built for it alone.
    if (c.t.setup && c.list == nullptr) {
      // Setup receives just the manifest and cannot see the list, so its message equals the
      // null-list guide, pointer included. Cases with a list could differ here and are left out.
      auto r = c.t.setup(m);
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.want) << c.name;
    }
  }
}

// A blocked target keeps only real differences: version 1.21.1 equals the manifest's and is stored
// as "", leaving "Forge · 설치 불가". With neither a version nor a loader objection the note falls
// back to "조건 불일치".
TEST(Blocked, TargetNoteAndLoaderNames) {
  Manifest m = testManifest();
  Target same = blockedTarget("prism", "Prism Launcher", "p", "/p", m, "1.21.1", LoaderObjection::other("Forge"));
  EXPECT_TRUE(same.disabled());
  EXPECT_EQ(same.blockedVersion, "");
  EXPECT_EQ(same.note, "Forge · 설치 불가");
  // The guide stays empty at creation. disabledGuide returns a non-empty guide as it stands, so
  // filling it here would fix the text before the final list is known.
  EXPECT_EQ(same.guide, "");
  EXPECT_FALSE(same.recommended || same.kind == TargetKind::Notice);
  Target none = blockedTarget("prism", "Prism Launcher", "p", "/p", m, "", LoaderObjection{});
  EXPECT_EQ(none.note, "조건 불일치 · 설치 불가");
  Target both = blockedTarget("prism", "Prism Launcher", "p", "/p", m, "1.20.1", LoaderObjection::other("NeoForge"));
  EXPECT_EQ(both.blockedVersion, "1.20.1");
  EXPECT_EQ(both.note, "마크 1.20.1 · NeoForge · 설치 불가");
  // blockedNote gives the reasons alone; the "설치 불가" ending belongs to the target's note.
  EXPECT_EQ(blockedNote(blockedTarget("x", "X", "p", "/p", m, "1.20", LoaderObjection{})), "마크 1.20");

  // Matching ignores case and surrounding white space and finds a known name inside a longer id:
  // "1.20.1-forge-47.2.0" gives Forge. "net.neoforged" also contains "forge", so NeoForge has to
  // be recognised first. Text without a known name is kept as the loader's name, trimmed, as "
  // Fabric " shows.
  struct Case {
    const char *in, *want;
  } names[] = {{"", "Fabric 없음"},
               {"  Vanilla ", "Fabric 없음"},
               {"NONE", "Fabric 없음"},
               {"minecraft", "Fabric 없음"},
               {"net.neoforged", "NeoForge"},
               {"1.20.1-forge-47.2.0", "Forge"},
               {"Quilt-Loader", "Quilt"},
               {"LiteLoader1.12", "LiteLoader"},
               {"1.8.9-OptiFine_HD", "OptiFine"},
               {" Fabric ", "Fabric"},
               {"fabric-loader-0.16.10-1.21.1", "fabric-loader-0.16.10-1.21.1"},
               {"\tminecraft\n", "Fabric 없음"}};
  for (const auto& c : names) {
    LoaderObjection o = nonFabricLoader(c.in);
    EXPECT_EQ(o.shown(), c.want) << c.in;
    // The expected kind is derived from the expected text, which saves a third column: "Fabric 없음"
    // stands for NoLoader and any other text for Other.
    EXPECT_EQ(o.kind,
              std::string(c.want) == "Fabric 없음" ? LoaderObjection::Kind::NoLoader : LoaderObjection::Kind::Other)
        << c.in;
  }
}

TEST(Folders, CandidateDirsSafeNameDefaultDir) {
  test::TempHome home;
  home.write("a/x", "");
  home.write("file", "");
  std::string a = home.file("a"), b = home.file("b"), f = home.file("file");
  (void)mkdirAll(b);
  (void)symlink(a.c_str(), home.file("link").c_str());
  // Eight paths go in and four come out, in input order. The empty path, the plain file, the
  // missing path and the second a are dropped. The link and a with a trailing slash reach the same
  // folder as a but stay, because duplicates are compared as text and not resolved.
  EXPECT_EQ(candidateDirs({"", a, f, home.file("missing"), b, a, home.file("link"), a + "/"}),
            (std::vector<std::string>{a, b, home.file("link"), a + "/"}));
  // The expected path lies under the temporary home, so home has to be alive when
  // defaultMinecraftDir is called.
  EXPECT_EQ(defaultMinecraftDir(), home.path() + "/Library/Application Support/minecraft");

  // Each of the nine characters that file names cannot hold becomes one underscore. Trimming
  // covers the ideographic space U+3000 too, and a name with nothing left becomes "tolvana". " / "
  // does not fall back, since its slash survives as "_".
  struct Case {
    const char *in, *want;
  } names[] = {{"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
               {"  톨바나 1.21  ", "톨바나 1.21"},
               {"   ", "tolvana"},
               {"", "tolvana"},
               {" / ", "_"},
               {"\u3000팩\u3000", "팩"}};
  for (const auto& c : names) EXPECT_EQ(safeName(c.in), c.want) << c.in;
}

// Seven blocked profiles exceed the five that a notice names, so both the one-line note and the
// guide's block must end with "외 2개" (7 - 5).
TEST_F(Registry, NoticeFromMarkerWithSevenProfiles) {
  Manifest m = testManifest();
  std::vector<Target> ts{marker("modrinth", "Modrinth 앱", "/data/modrinth")};
  // Only p1 gets a loader objection, so the summary shows both forms: version with loader, and
  // version alone.
  for (int i = 1; i <= 7; ++i)
    ts.push_back(blockedTarget("modrinth", "Modrinth 앱", textf("p%d", i), "/p", m, "1.20.1",
                               i == 1 ? LoaderObjection::other("Forge") : LoaderObjection{}));
  // Eight targets go in and seven are kept: the marker is consumed by the notice, which takes over
  // its id, name and root, while the blocked profiles remain as rows.
  auto [notice, kept] = launcherNotice(ts, m);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->launcherID, "modrinth");
  EXPECT_EQ(notice->launcherName, "Modrinth 앱");
  EXPECT_EQ(notice->root, "/data/modrinth");
  EXPECT_EQ(notice->label, "마크 1.21.1 + Fabric 프로필이 없습니다");
  EXPECT_TRUE(notice->disabled() && notice->kind == TargetKind::Notice);
  EXPECT_FALSE(notice->recommended);
  EXPECT_EQ(notice->note,
            "있는 프로필: p1 (마크 1.20.1 · Forge), p2 (마크 1.20.1), p3 (마크 1.20.1), p4 (마크 1.20.1), p5 (마크 "
            "1.20.1), 외 2개");
  const std::string guide =
      "Modrinth 앱에 마인크래프트 1.21.1 + Fabric 프로필이 없습니다.\n아래 방법으로 만든 뒤 설치 프로그램을 다시 "
      "실행해 "
      "주세요.\n\n" +
      kModrinthHowTo +
      "\n\n있는 프로필\n  p1 (마크 1.20.1 · Forge)\n  p2 (마크 1.20.1)\n  p3 (마크 1.20.1)\n  p4 (마크 1.20.1)\n  p5 "
      "(마크 "
      "1.20.1)\n  외 2개\n\n또는 " +
      kPointer;
  EXPECT_EQ(notice->guide, guide);
  // A notice cannot be installed into, so its setup fails with the guide, and a caller that tries
  // anyway still has the instructions to show.
  auto r = notice->setup(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), guide);
  ASSERT_EQ(kept.size(), 7u);
  EXPECT_EQ(kept[0].label, "p1");
  EXPECT_EQ(kept[6].label, "p7");
  // A notice carries its finished guide, so disabledGuide returns it unchanged whatever the list
  // argument.
  EXPECT_EQ(disabledGuide(nullptr, m, *notice), guide);
}

// Covers the limits of folding: a marker without profiles, profiles without a marker, and the
// inputs that must not produce a notice.
TEST_F(Registry, NoticeEdgeCases) {
  Manifest m = testManifest();
  // A marker alone: an empty note and no profile block.
  auto [alone, aloneKept] = launcherNotice({marker("dawn", "Dawn (구 Feather)", "/dawn")}, m);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->launcherID, "dawn");
  EXPECT_EQ(alone->kind, TargetKind::Notice);
  EXPECT_EQ(alone->note, "");
  EXPECT_EQ(alone->guide,
            "Dawn (구 Feather)에 마인크래프트 1.21.1 + Fabric 프로필이 없습니다.\n아래 방법으로 만든 뒤 "
            "설치 프로그램을 다시 실행해 주세요.\n\n" +
                kDawnHowTo + "\n\n또는 " + kPointer);
  EXPECT_TRUE(aloneKept.empty());

  // Only disabled targets and no marker: named after the first target.
  auto [first, firstKept] =
      launcherNotice({blockedTarget("prism", "Prism Launcher", "a", "/pa", m, "1.20.1", LoaderObjection{}),
                      blockedTarget("prism", "Prism Launcher", "b", "/pb", m, "", LoaderObjection::other("Forge"))},
                     m);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->launcherID, "prism");
  EXPECT_EQ(first->kind, TargetKind::Notice);
  EXPECT_EQ(first->root, "/pa");
  // Each profile lists just the objections it has: a differs by version, b by loader, and no
  // placeholder is printed for the missing half.
  EXPECT_EQ(first->note, "있는 프로필: a (마크 1.20.1), b (Forge)");
  EXPECT_EQ(
      first->guide,
      "Prism Launcher에 마인크래프트 1.21.1 + Fabric 프로필이 없습니다.\n아래 방법으로 만든 뒤 설치 프로그램을 다시 "
      "실행해 주세요.\n\nPrism Launcher에서 마인크래프트 1.21.1 + Fabric 프로필을 새로 만들어 주세요.\n\n있는 "
      "프로필\n  a (마크 1.20.1)\n  b (Forge)\n\n또는 " +
          kPointer);
  EXPECT_EQ(firstKept.size(), 2u);

  // A usable profile, a manual target or nothing at all: no notice, targets unchanged.
  std::vector<std::vector<Target>> none{
      {blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection{}),
       usable("prism", "Prism Launcher", "b"), marker("prism", "Prism Launcher", "/p")},
      {marker("x", "X", "/x"),
       [] {
         // A manual row also prevents the notice, even beside a marker and with no real profile in
         // the list.
         Target t = usable("manual", "직접 지정", "m");
         t.kind = TargetKind::Manual;
         return t;
       }()},
      {}};
  for (const auto& ts : none) {
    auto [n, kept] = launcherNotice(ts, m);
    EXPECT_FALSE(n);
    // When no notice is made the input comes back whole, markers included. The size is asserted
    // first because the loop below indexes kept by the positions of ts.
    ASSERT_EQ(kept.size(), ts.size());
    for (size_t i = 0; i < ts.size(); ++i) EXPECT_EQ(kept[i].launcherID, ts[i].launcherID);
  }
}

// Flattens rows to "id:label" so that a whole list can be compared at once. Notices get a
// "-notice" suffix because a launcher's blocked rows can stand beside its notice under the same
// id.
std::vector<std::string> labels(const std::vector<Target>& ts) {
  std::vector<std::string> out;
  for (const auto& t : ts)
    out.push_back(t.launcherID + (t.kind == TargetKind::Notice ? "-notice" : "") + ":" + targetLabel(t));
  return out;
}

// The merged list runs in four groups: usable rows, notices, blocked rows, then the manual row.
// Registration order holds within each of the first three.
TEST_F(Registry, DetectAllGroupsInRegistryOrder) {
  Manifest m = testManifest();
  // c1 and c3 are usable, so CurseForge gets no notice, and c2 leaves its place between them for
  // the blocked group.
  add({usable("curseforge", "CurseForge", "c1"),
       blockedTarget("curseforge", "CurseForge", "c2", "/c", m, "1.19", LoaderObjection{}),
       usable("curseforge", "CurseForge", "c3")});
  add({marker("dawn", "Dawn (구 Feather)", "/dawn"),
       blockedTarget("dawn", "Dawn (구 Feather)", "d1", "/d", m, "", LoaderObjection::other("Forge"))},
      {"dawn note"});
  // Registered in the middle on purpose: the manual row still has to come last.
  registerLauncher(std::make_unique<ManualLauncher>());
  add({blockedTarget("prism", "Prism Launcher", "p1", "/p", m, "1.12", LoaderObjection{})},
      {"prism note 1", "prism note 2"});
  // A detector that finds nothing adds no row and no notice.
  add({});
  // The two identical v1 rows must both survive, since merging does not remove duplicates.
  add({usable("vanilla", "마인크래프트 공식 런처", "v1"), usable("vanilla", "마인크래프트 공식 런처", "v1"),
       fresh("vanilla", "마인크래프트 공식 런처", "Tolvana 1.21.1")});
  auto all = detectAll(m);
  EXPECT_EQ(
      labels(all),
      (std::vector<std::string>{
          "curseforge:c1", "curseforge:c3", "vanilla:v1", "vanilla:v1", "vanilla:새로 만들기 (Tolvana 1.21.1)",
          "dawn-notice:마크 1.21.1 + Fabric 프로필이 없습니다", "prism-notice:마크 1.21.1 + Fabric 프로필이 없습니다",
          "curseforge:c2", "dawn:d1", "prism:p1", "manual:내 게임 폴더를 직접 알려주기"}));
  EXPECT_EQ(detectNotes(), (std::vector<std::string>{"dawn note", "prism note 1", "prism note 2"}));
  // Blocked and notice rows are included: callers may invoke setup on any row of the merged list
  // without first checking that it is set.
  for (const auto& t : all) EXPECT_TRUE(t.setup) << t.label;
}

// Uses the real detectors against an empty temporary home, so the manual row is all that remains.
// The second registerLaunchers call must add nothing, or the count would be 18.
TEST_F(Registry, NoLauncherGivesManualAlone) {
  test::TempHome home;
  registerLaunchers();
  registerLaunchers();
  ASSERT_EQ(launcherRegistry().size(), 9u);  // filled once, in the fixed order
  std::vector<std::string> ids;
  for (const auto& l : launcherRegistry()) ids.push_back(l->id());
  EXPECT_EQ(ids, (std::vector<std::string>{"curseforge", "dawn", "manual", "modrinth", "oneclient", "prism", "multimc",
                                           "polymc", "vanilla"}));
  auto all = detectAll(testManifest());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].launcherID, "manual");
  EXPECT_EQ(all[0].kind, TargetKind::Manual);
  EXPECT_TRUE(detectNotes().empty());
}

// Captures what is written to file descriptor 1 while it lives.
class StdoutCapture {
 public:
  // The flush comes before the switch, otherwise text still sitting in the stdio buffer would end
  // up in the capture file. saved_ keeps a duplicate of the real output so it can be put back.
  // Once dup2 has run, descriptor 1 refers to the file by itself and fd can be closed.
  explicit StdoutCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  // Flushes while descriptor 1 still points to the file, then restores the real output; the other
  // order would send the captured tail to the terminal. Setting saved_ to -1 makes later calls
  // skip the restore and just read the file again.
  std::string finish() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      dup2(saved_, 1);
      close(saved_);
      saved_ = -1;
    }
    return test::slurp(path_);
  }
  // Restores standard output even when a test leaves early through a failed ASSERT; after an
  // explicit finish it has nothing left to restore.
  ~StdoutCapture() { finish(); }

 private:
  std::string path_;
  int saved_ = -1;
};

// A small manifest that list mode accepts, even with an empty file list. Its version and loader
// version supply the header line of the expected output.
const char* kManifestJson = R"({"minecraft":"1.21.1","loader":{"type":"fabric","version":"0.16.10"},"files":[]})";

TEST_F(Registry, ListModeManualAlone) {
  test::TempHome home;
  test::HttpServer srv;
  srv.serve("/manifest.json", kManifestJson, "application/json");
  registerLaunchers();
  std::vector<std::string> logged;
  StdoutCapture cap(home.tmp() + "/out.txt");
  auto st = listTargetsFrom(srv.url("/manifest.json"), "", [&](const std::string& l) { logged.push_back(l); });
  // Finished before the first assertion, because gtest reports failures on standard output and
  // they would otherwise vanish into the capture file.
  std::string out = cap.finish();
  ASSERT_TRUE(st) << st.error().message();
  // The note and the root each get a line even when empty, which explains the line of five spaces
  // at the end. Without detection notes the "건너뛴 것" section is left out altogether.
  EXPECT_EQ(
      out,
      "마크 1.21.1 / Fabric 0.16.10 기준\n\n후보 1개\n  1) 직접 지정 — 내 게임 폴더를 직접 알려주기\n     목록에 내 "
      "런처가 없을 때\n     \n");
  // Log lines travel through the callback and do not appear in the captured text, which is
  // compared in full above.
  EXPECT_FALSE(logged.empty());
}

TEST_F(Registry, ListModeRowsAndNotes) {
  test::TempHome home;
  test::HttpServer srv;
  srv.serve("/manifest.json", kManifestJson, "application/json");
  // Used just to build the blocked row. List mode reads its own manifest from the server, and both
  // name 1.21.1, so the 1.20.1 objection holds for either.
  Manifest m = testManifest();
  Target u = usable("prism", "Prism Launcher", "팩");
  u.note = "공용 폴더";
  Target empty = usable("vanilla", "마인크래프트 공식 런처", "v");
  // Clears the "/r/v" that usable derived from the label, so this row shows both detail lines
  // blank.
  empty.root = "";
  add({u, blockedTarget("prism", "Prism Launcher", "old", "/old", m, "1.20.1", LoaderObjection::other("Forge"))},
      {"old: Forge"});
  add({empty});
  add({marker("dawn", "Dawn (구 Feather)", "/dawn")}, {"dawn: 프로필 없음"});
  registerLauncher(std::make_unique<ManualLauncher>());
  StdoutCapture cap(home.tmp() + "/out.txt");
  auto st = listTargetsFrom(srv.url("/manifest.json"), "", [](const std::string&) {});
  std::string out = cap.finish();
  ASSERT_TRUE(st) << st.error().message();
  // Rows are numbered in detectAll's order, not by launcher: Prism's blocked profile comes fourth,
  // after the Dawn notice. "[설치 불가]" marks the disabled rows, and the notes from all detectors
  // follow in one list.
  EXPECT_EQ(out,
            "마크 1.21.1 / Fabric 0.16.10 기준\n\n"
            "후보 5개\n"
            "  1) Prism Launcher — 팩\n     공용 폴더\n     /r/팩\n"
            "  2) 마인크래프트 공식 런처 — v\n     \n     \n"
            "  3) Dawn (구 Feather) — 마크 1.21.1 + Fabric 프로필이 없습니다 [설치 불가]\n     \n     /dawn\n"
            "  4) Prism Launcher — old [설치 불가]\n     마크 1.20.1 · Forge · 설치 불가\n     /old\n"
            "  5) 직접 지정 — 내 게임 폴더를 직접 알려주기\n     목록에 내 런처가 없을 때\n     \n"
            "\n건너뛴 것 2개\n  - old: Forge\n  - dawn: 프로필 없음\n");
}

TEST_F(Registry, ListModeManifestErrors) {
  test::TempHome home;
  registerLaunchers();
  // A bound socket that never listens: connecting to it is refused.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  // Stays open until the requests are done, so that no other process can take the port and answer
  // on it.
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // The bind asked for port 0, which lets the system pick a free one; getsockname reads back the
  // chosen number, in network byte order, hence ntohs in the URL.
  ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string closedURL = textf("http://127.0.0.1:%d/manifest.json", ntohs(addr.sin_port));

  test::HttpServer srv;
  // Valid JSON without a loader: the download succeeds and validation must reject it, which
  // separates the two kinds of error.
  srv.serve("/bad.json", R"({"minecraft":"1.21.1"})", "application/json");
  srv.status("/gone.json", 404);

  const std::string prefix = "서버에 연결하지 못했습니다: ";
  StdoutCapture cap(home.tmp() + "/out.txt");
  auto refused = listTargetsFrom(closedURL, "", [](const std::string&) {});
  auto gone = listTargetsFrom(srv.url("/gone.json"), "", [](const std::string&) {});
  auto bad = listTargetsFrom(srv.url("/bad.json"), "", [](const std::string&) {});
  // The fallbacks are tried after the primary URL; the last failure is the one reported.
  auto fallback = listTargetsFrom(closedURL, srv.url("/gone.json"), [](const std::string&) {});
  std::string out = cap.finish();
  close(sock);

  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with(prefix)) << refused.error().message();
  // The reason after the prefix comes from the network layer and its wording may vary, so the test
  // asks only that some text follows.
  EXPECT_GT(refused.error().message().size(), prefix.size());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), prefix + "HTTP 404 (" + srv.url("/gone.json") + ")");
  ASSERT_FALSE(bad);
  // A manifest that arrived but is invalid gets its own message, without the connection prefix.
  // The quotes are empty because no loader type was given.
  EXPECT_EQ(bad.error().message(), "설치 정보가 잘못되었습니다(지원하지 않는 방식 \"\"). 관리자에게 알려 주세요.");
  ASSERT_FALSE(fallback);
  EXPECT_EQ(fallback.error().message(), prefix + "HTTP 404 (" + srv.url("/gone.json") + ")");
  // None of the four failures may print anything, not even the header: output starts only once a
  // valid manifest is in hand.
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace tolvana
