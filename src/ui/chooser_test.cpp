/*
 * Checks the rows built from target lists, and the choice loop as driven by a scripted UI. Small
 * factories make usable, new-profile and manual targets, and mixedTargets arranges them with
 * notices and blocked profiles in a nine-row list whose positions several tests rely on. The row
 * tests compare texts, badges, separators and guides. The loop tests queue answers in ScriptedUI,
 * run chooseTargetUI, and then look at the defaults, messages and folder questions it recorded.
 */
#include "ui/chooser.h"

#include <gtest/gtest.h>

#include <deque>

#include "launchers/manual.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

Manifest testManifest() { return test::fabricManifest("1.21.1", "Tolvana 1.21.1"); }

// The root follows from the label, so "내 패브릭" gives "/r/내 패브릭" and a test can tell which target
// came back. The setup function succeeds without touching the disk.
Target usable(const std::string& id, const std::string& name, const std::string& label, const std::string& note = "") {
  Target t;
  t.launcherID = id;
  t.launcherName = name;
  t.label = label;
  t.root = "/r/" + label;
  t.note = note;
  t.setup = [](const Manifest&) -> Result<std::string> { return std::string("/game"); };
  return t;
}

// The label stays empty on purpose: the text shown for such a row, "새로 만들기 (Tolvana 1.21.1)", is
// worked out from the kind and profileName.
Target fresh(const std::string& id, const std::string& name, const std::string& profile, const std::string& note = "") {
  Target t = usable(id, name, "", note);
  t.kind = TargetKind::CreateNew;
  t.profileName = profile;
  return t;
}

Target manualTarget() {
  ManualLauncher l;
  // Uses the launcher's own detection result, so the tests see its real texts and setup function.
  // The first entry must exist, even for an empty manifest.
  return l.detect(Manifest{})[0];
}

const std::string kVanilla = "마인크래프트 공식 런처";
// The ending of a blocked row's guide when the list itself offers a new profile for the official
// launcher.
const std::string kPointer = "목록의 '마인크래프트 공식 런처 — 새로 만들기'를 선택해 주세요.";

// The rows of a detection in detectAll order: usable, notices, disabled, manual.
std::vector<Target> mixedTargets(const Manifest& m) {
  Target rec = fresh("vanilla", kVanilla, "Tolvana 1.21.1");
  rec.recommended = true;
  Target modrinthNotice;
  {
    // The fixture relies on this call yielding a notice: the one profile is on 1.20.1 while the
    // manifest asks for 1.21.1.
    auto [n, kept] =
        launcherNotice({blockedTarget("modrinth", "Modrinth 앱", "1.20.1", "/m", m, "1.20.1", LoaderObjection{})}, m);
    modrinthNotice = *n;
  }
  Target dawnNotice;
  {
    Target marker;
    // A Guide marker stands for no profile, so its notice text has no "있는 프로필" part, unlike the
    // Modrinth notice above.
    marker.kind = TargetKind::Guide;
    marker.launcherID = "dawn";
    marker.launcherName = "Dawn (구 Feather)";
    marker.root = "/dawn";
    dawnNotice = *launcherNotice({marker}, m).notice;
  }
  // The tests use these positions as numbers, so a new entry in the middle shifts their
  // expectations. Rows 1 and 2 share a launcher, and so do 5 and 6, which gives the run lengths 1,
  // 2, 2, 1, 1, 2, 2, 1, 1. The Modrinth notice at 3 stays out of the later Modrinth run because
  // the Dawn notice stands between them.
  return {
      usable("curseforge", "CurseForge", "Pack"),                                                                   // 0
      usable("vanilla", kVanilla, "내 패브릭", "공용 폴더"),                                                        // 1
      rec,                                                                                                          // 2
      modrinthNotice,                                                                                               // 3
      dawnNotice,                                                                                                   // 4
      blockedTarget("modrinth", "Modrinth 앱", "1.20.1", "/m1", m, "1.20.1", LoaderObjection{}),                    // 5
      blockedTarget("modrinth", "Modrinth 앱", "Forge pack", "/m2", m, "1.20.1", LoaderObjection::other("Forge")),  // 6
      blockedTarget("prism", "Prism Launcher", "1.20.1 Forge", "/p", m, "1.20.1",
                    LoaderObjection::other("Forge")),  // 7
      manualTarget(),                                  // 8
  };
}

TEST(ChoiceItems, RowsOfAMixedDetection) {
  Manifest m = testManifest();
  auto ts = mixedTargets(m);
  auto rows = choiceItems(ts, m);
  // A size mismatch must stop the test here, since the loop below uses the row index on want and
  // ts too.
  ASSERT_EQ(rows.size(), ts.size());
  // One expected row per target, in list order. The three blocked rows cover the ways a reason is
  // shortened: in row 5 the label is the bare version, so nothing is left and "다른 마크 버전" steps in;
  // in row 6 the label lacks the version, so the reason stays whole; in row 7 the version is cut
  // and "Forge" remains. The group name is expected only on the first row of a run, here rows 1
  // and 5.
  struct Want {
    std::string title, sub, plain, badge, group, sepText, tag;
    bool grouped;
  } want[] = {
      {"CurseForge", "Pack · 마크 1.21.1", "CurseForge — Pack", "C", "", "", "", false},
      {"내 패브릭", "마크 1.21.1 · 공용 폴더", kVanilla + " — 내 패브릭  (공용 폴더)", "마", kVanilla, "", "", true},
      {"새로 만들기", "Tolvana 1.21.1 프로필 생성", "[추천] " + kVanilla + " — 새로 만들기 (Tolvana 1.21.1)", "마", "",
       "", "", true},
      {"Modrinth 앱", "마크 1.21.1 + Fabric 프로필이 없습니다 · 있는 프로필: 1.20.1 (마크 1.20.1)",
       "[안내] Modrinth 앱 — 마크 1.21.1 + Fabric 프로필이 없습니다 · 있는 프로필: 1.20.1 (마크 1.20.1)", "M", "", "",
       "안내", false},
      {"Dawn (구 Feather)", "마크 1.21.1 + Fabric 프로필이 없습니다",
       "[안내] Dawn (구 Feather) — 마크 1.21.1 + Fabric 프로필이 없습니다", "D", "", "", "안내", false},
      {"1.20.1", "다른 마크 버전", "Modrinth 앱 — 1.20.1  (마크 1.20.1 · 설치 불가)", "M", "Modrinth 앱",
       "설치할 수 없는 프로필", "설치 불가", true},
      {"Forge pack", "마크 1.20.1 · Forge", "Modrinth 앱 — Forge pack  (마크 1.20.1 · Forge · 설치 불가)", "M", "", "",
       "설치 불가", true},
      {"Prism Launcher", "1.20.1 Forge · Forge", "Prism Launcher — 1.20.1 Forge  (마크 1.20.1 · Forge · 설치 불가)",
       "P", "", "", "설치 불가", false},
      {"직접 지정", "내 게임 폴더를 직접 알려주기 · 목록에 내 런처가 없을 때",
       "직접 지정 — 내 게임 폴더를 직접 알려주기  (목록에 내 런처가 없을 때)", "직", "",
       "목록에 사용하는 런처가 없다면", "", false},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const auto& w = want[i];
    EXPECT_EQ(r.title, w.title) << i;
    EXPECT_EQ(r.sub, w.sub) << i;
    EXPECT_EQ(r.plain(), w.plain) << i;
    EXPECT_EQ(r.badge, w.badge) << i;
    EXPECT_EQ(r.group, w.group) << i;
    EXPECT_EQ(r.separator, !w.sepText.empty()) << i;
    EXPECT_EQ(r.sepText, w.sepText) << i;
    EXPECT_EQ(r.tag, w.tag) << i;
    EXPECT_EQ(r.grouped, w.grouped) << i;
    EXPECT_EQ(r.disabled, ts[i].disabled()) << i;
    EXPECT_EQ(r.notice, ts[i].kind == TargetKind::Notice) << i;
    EXPECT_EQ(r.recommended, ts[i].recommended) << i;
    // disabledGuide is handed the whole list, while rowFor gets a flag worked out once for all
    // rows; both ways must lead to the same text. Usable rows keep an empty guide.
    EXPECT_EQ(r.guide, ts[i].disabled() ? disabledGuide(&ts, m, ts[i]) : "") << i;
  }
  // A notice brings its own guide, and the row passes it on unchanged.
  EXPECT_EQ(rows[3].guide, ts[3].guide);
  // Row 2 offers a new official-launcher profile, so this guide ends by pointing at that row.
  EXPECT_EQ(
      rows[5].guide,
      "이 프로필은 마인크래프트 1.20.1 이라 톨바나 모드를 설치할 수 없습니다.\n\nModrinth 앱에서 마인크래프트 1.21.1 + "
      "Fabric 프로필을 새로 만든 뒤 다시 실행하거나, " +
          kPointer);
}

TEST(ChoiceItems, SeparatorsRunsAndBadges) {
  Manifest m = testManifest();
  Target lower = usable("x", "dawn", "Fabric 1.21.1");
  Target nameless = usable("y", "", "");
  // With neither name nor label, the root path is all there is to show, so it takes the place of
  // the label in both the sub text and the plain text.
  nameless.root = "/only/root";
  Target marked = usable("z", "Z", "z", "마크 1.21.1 전용");
  Target sameAsManual = usable("q", "직접 지정", "q");
  // The order carries the checks: the target named like the manual row stands directly before it,
  // and the blocked one directly after it.
  std::vector<Target> ts{
      lower,          nameless,
      marked,         sameAsManual,
      manualTarget(), blockedTarget("prism", "Prism Launcher", "p", "/p", m, "", LoaderObjection::noLoader())};
  auto rows = choiceItems(ts, m);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].badge, "D");
  EXPECT_EQ(rows[0].sub, "Fabric 1.21.1");  // the label already names the version
  EXPECT_EQ(rows[1].badge, "");
  EXPECT_EQ(rows[1].title, "");
  EXPECT_EQ(rows[1].sub, "/only/root · 마크 1.21.1");
  EXPECT_EQ(rows[1].plain(), " — /only/root");
  EXPECT_EQ(rows[2].sub, "z · 마크 1.21.1 전용");  // a note naming a version replaces the version part
  // A manual target never joins a run, even next to a row with its launcher name.
  EXPECT_FALSE(rows[3].grouped);
  EXPECT_FALSE(rows[4].grouped);
  EXPECT_EQ(rows[4].sepText, "목록에 사용하는 런처가 없다면");
  // A disabled row right after the manual row (usable) gets the disabled separator.
  EXPECT_EQ(rows[5].sepText, "설치할 수 없는 프로필");
  // The label "p" names no version, so shortReason returns the reason whole.
  EXPECT_EQ(rows[5].sub, "p · Fabric 없음");
  // No new official-launcher profile is in this list, so the guide asks the player to create a
  // profile and run the installer again instead of pointing at a row.
  EXPECT_EQ(
      rows[5].guide,
      "이 프로필에는 Fabric 이 없어 톨바나 모드를 설치할 수 없습니다.\n\nPrism Launcher에서 마인크래프트 1.21.1 + "
      "Fabric 프로필을 새로 만들어 주세요.\n\n프로필을 만든 뒤 이 설치 프로그램을 다시 실행하면 목록에 그 프로필이 "
      "나타납니다.");

  // A disabled first row has no separator; a grouped new-profile row with a note keeps its label.
  Target newWithNote = fresh("prism", "Prism Launcher", "Tolvana 1.21.1", "인스턴스");
  // The three targets share a launcher name and form one run of length 3, although one is blocked,
  // one is new and one exists. The group name therefore goes to the first row, even though that
  // row is disabled.
  std::vector<Target> first{blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection{}),
                            newWithNote, usable("prism", "Prism Launcher", "b")};
  auto r2 = choiceItems(first, m);
  EXPECT_FALSE(r2[0].separator);
  EXPECT_EQ(r2[0].group, "Prism Launcher");
  EXPECT_EQ(r2[1].title, "새로 만들기 (Tolvana 1.21.1)");
  EXPECT_EQ(r2[1].sub, "인스턴스");
  EXPECT_EQ(r2[1].group, "");
  // The label has moved to the title of this grouped row, so only the version is left for the sub
  // text.
  EXPECT_EQ(r2[2].sub, "마크 1.21.1");
  EXPECT_TRUE(choiceItems({}, m).empty());

  // The kind makes a row a new profile, not its text: a player's profile that happens to be
  // called like one is shown as the existing profile it is.
  std::vector<Target> lookalike{usable("prism", "Prism Launcher", "새로 만들기 (내 것)"),
                                usable("prism", "Prism Launcher", "b")};
  auto r3 = choiceItems(lookalike, m);
  EXPECT_EQ(r3[0].title, "새로 만들기 (내 것)");
  EXPECT_EQ(r3[0].sub, "마크 1.21.1");
}

// A scripted UI: answers come from queues; when a queue is empty it behaves like a terminal
// whose input has ended (Choose gives the default as confirmed, AskFolder cancels).
class ScriptedUI : public UI {
 public:
  std::deque<ChoiceAnswer> choices;
  std::deque<FolderAnswer> folders;
  // Gets one entry per call of choose, so its size also tells how often the list was shown.
  std::vector<int> defaults;
  std::vector<std::pair<std::string, std::string>> infos, asks, lists;
  size_t rowsSeen = 0;

  FolderAnswer askFolder(const std::string& title, const std::string& message) override {
    asks.push_back({title, message});
    if (folders.empty()) return {};
    auto a = folders.front();
    folders.pop_front();
    return a;
  }
  ChoiceAnswer choose(const std::string& title, const std::string& message, const std::vector<ChoiceItem>& items,
                      int def) override {
    lists.push_back({title, message});
    defaults.push_back(def);
    rowsSeen = items.size();
    // A chooser that never gives up would hang the test run. On the 51st list this records a
    // failure and answers with a cancel, which makes chooseTargetUI return.
    if (defaults.size() > 50) {
      ADD_FAILURE() << "the chooser keeps asking";
      return {0, false, true};
    }
    if (choices.empty()) return {def, true, true};
    auto a = choices.front();
    choices.pop_front();
    return a;
  }
  // chooseTargetUI calls neither confirm nor error; these two only complete the interface.
  bool confirm(const std::string&, const std::string&) override { return false; }
  void error(const std::string&, const std::string&) override {}
  void info(const std::string& title, const std::string& message) override { infos.push_back({title, message}); }
};

TEST(ChooseTargetUI, DisabledRowShowsGuideThenListReturns) {
  Manifest m = testManifest();
  auto ts = mixedTargets(m);
  ScriptedUI ui;
  // The script picks a notice, then a blocked profile, then a usable one, so the list has to come
  // back twice before the choice ends.
  ui.choices = {{3, true, false}, {6, true, false}, {1, true, false}};
  auto c = chooseTargetUI(ui, ts, m);
  ASSERT_TRUE(c.chosen);
  EXPECT_EQ(c.target.label, "내 패브릭");
  EXPECT_EQ(c.target.root, "/r/내 패브릭");
  // The first default is the first usable row, 0; after that, each refused row is the default of
  // the next list.
  EXPECT_EQ(ui.defaults, (std::vector<int>{0, 3, 6}));
  ASSERT_EQ(ui.infos.size(), 2u);
  EXPECT_EQ(ui.infos[0].first, "설치할 수 없는 프로필");
  EXPECT_EQ(ui.infos[0].second, ts[3].guide);
  EXPECT_EQ(ui.infos[1].second, disabledGuide(&ts, m, ts[6]));
  EXPECT_EQ(ui.lists[0], (std::pair<std::string, std::string>{"톨바나 설치", "사용하는 런처를 선택해 주세요"}));
  EXPECT_EQ(ui.rowsSeen, ts.size());
  EXPECT_TRUE(ui.asks.empty());
}

TEST(ChooseTargetUI, ManualRowAsksForTheFolder) {
  Manifest m = testManifest();
  Target blocked = blockedTarget("prism", "Prism Launcher", "a", "/a", m, "1.20.1", LoaderObjection{});
  // The two blocked rows come first, so the search for a default has to pass over both and reach
  // index 2.
  std::vector<Target> ts{blocked, blocked, manualTarget()};
  test::TempHome home;
  // Creates "My Game" with a saves folder inside, one of the entries the folder prompt names.
  home.write("My Game/saves/w", "");

  // Every other row disabled: the manual row is the default; the answer is kept as given.
  ScriptedUI ui;
  ui.choices = {{2, true, false}};
  // The outer spaces and the ~ are deliberate: label and root must keep them, and only setup turns
  // the text into the path under the temporary home.
  ui.folders = {{" ~/My Game ", true}};
  auto c = chooseTargetUI(ui, ts, m);
  ASSERT_TRUE(c.chosen);
  EXPECT_EQ(ui.defaults, (std::vector<int>{2}));
  EXPECT_EQ(c.target.launcherID, "manual");
  EXPECT_EQ(c.target.label, " ~/My Game ");
  EXPECT_EQ(c.target.root, " ~/My Game ");
  EXPECT_EQ(c.target.note, "목록에 내 런처가 없을 때");
  auto gameDir = c.target.setup(m);  // the chosen target sets up the folder given
  ASSERT_TRUE(gameDir) << gameDir.error().message();
  EXPECT_EQ(*gameDir, home.file("My Game"));
  EXPECT_FALSE(ts[2].setup(m));  // the list's manual row still has no folder
  ASSERT_EQ(ui.asks.size(), 1u);
  EXPECT_EQ(ui.asks[0].first, "톨바나 설치");
  EXPECT_EQ(
      ui.asks[0].second,
      "게임 폴더를 알려 주세요.\n경로를 붙여넣거나, 오른쪽 찾아보기로 선택하면 됩니다.\nmods · options.txt · saves "
      "가 들어 있는 폴더입니다.\n\n예)  /Users/<사용자ID>/Library/Application Support/minecraft");
  EXPECT_EQ(ts[2].label, "내 게임 폴더를 직접 알려주기");  // the list itself is not changed

  // Cancelling the folder question cancels the whole choice.
  ScriptedUI cancel;
  cancel.choices = {{2, true, false}};
  cancel.folders = {{"", false}};
  auto none = chooseTargetUI(cancel, ts, m);
  EXPECT_FALSE(none.chosen);
  // A cancel returns an empty TargetChoice, not the copy of the manual row that was already made
  // when the folder question came up.
  EXPECT_TRUE(none.target.launcherID.empty());

  // Input that ends at the list picks the manual default; the folder question then cancels.
  ScriptedUI closed;
  EXPECT_FALSE(chooseTargetUI(closed, ts, m).chosen);
  // One question proves that the cancelled folder dialog does not lead back to the list.
  EXPECT_EQ(closed.asks.size(), 1u);
}

TEST(ChooseTargetUI, CancelAndEndOfInput) {
  Manifest m = testManifest();
  auto ts = mixedTargets(m);
  // Each case gives the targets, the scripted answers and the expected end. An empty script stands
  // for input that is closed from the start, and the label stays empty whenever nothing is chosen.
  struct Case {
    std::string name;
    std::vector<Target> targets;
    std::deque<ChoiceAnswer> script;
    bool chosen;
    std::string label;
    // infos counts the guides shown, asked the lists shown. In the case that picks row 5 and then
    // runs out of answers, the first list shows the guide and makes 5 the default; the second list
    // returns 5 with the input ended, and the guide is not repeated: one guide, two lists. With
    // all rows disabled and no script, row 0 comes back as ended at once: one guide, one list.
    size_t infos, asked;
  } cases[] = {
      {"cancel at the list", ts, {{1, false, false}}, false, "", 0, 1},
      {"closed input selects the default", ts, {}, true, "Pack", 0, 1},
      {"input ends after a disabled row: guide once, then cancelled", ts, {{5, true, false}}, false, "", 1, 2},
      {"a disabled row typed as input ends", ts, {{6, true, true}}, false, "", 1, 1},
      {"all rows disabled and input closed", {ts[5], ts[6]}, {}, false, "", 1, 1},
      {"index out of range", ts, {{42, true, false}}, false, "", 0, 1},
      {"no targets", {}, {}, false, "", 0, 0},
  };
  for (auto& c : cases) {
    ScriptedUI ui;
    ui.choices = c.script;
    // The answers are consumed from the copy in ui, so the script in the case stays whole.
    auto got = chooseTargetUI(ui, c.targets, m);
    EXPECT_EQ(got.chosen, c.chosen) << c.name;
    EXPECT_EQ(got.target.label, c.label) << c.name;
    EXPECT_EQ(ui.infos.size(), c.infos) << c.name;
    EXPECT_EQ(ui.defaults.size(), c.asked) << c.name;
  }
}

}  // namespace
}  // namespace tolvana
