/*
 * Checks the path clean-up and the folder check on real files below a temporary home, mostly
 * through tables of input and exact expected output. The home is created first in each test that
 * needs one, because the expected paths are built from it and "~" and the user placeholder resolve
 * to it. Refusals are compared by their full message, and the folders are inspected afterwards to
 * see what setup did or did not create.
 */
#include "launchers/manual.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "base/files.h"
#include "base/paths.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::ScopedEnv;

// The refusal text that follows the path; it has to match the message in setupManual character for
// character.
const std::string kNotGameFolder =
    "\n\n런처에서 '게임 폴더 열기' 로 열리는 폴더를 선택해 주세요.\n(versions · assets · mods 같은 것이 들어 있는 "
    "곳입니다)\n\n게임을 한 번도 실행한 적이 없다면, 먼저 한 번 실행한 뒤 다시 시도해 주세요.";

// Needed for the one refusal whose input is a relative path: setupManual reports such a path below
// the working directory.
std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Covers each clean-up step alone and some in combination. In the row with quotes, space and
// quotes again, the inner single quotes stay, since quotes are removed before the second trim and
// not after it. Malformed escapes and references must come back unchanged.
TEST(NormalizeUserPath, Table) {
  test::TempHome home;
  ScopedEnv dir("TOLVANA_T_DIR", "/data/x");
  ScopedEnv unset("TOLVANA_T_UNSET", nullptr);
  const std::string h = home.path();
  const std::string user = baseName(h);
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  /a b/c  ", "/a b/c"},
      {"\"/a b/c\"", "/a b/c"},
      {" '\"/a/b\"' ", "/a/b"},
      {"\" ' /a/b ' \"", "' /a/b '"},
      {"\t'/a/b'\n", "/a/b"},
      {"file:///Users/me/My%20Folder", "/Users/me/My Folder"},
      {"'file:///a%2Fb%ED%8C%A9'", "/a/b팩"},
      {"file:///a+b", "/a+b"},
      {"file:///a%2x%20", "/a%2x%20"},
      {"file:///a%2", "/a%2"},
      {"FILE:///a%20b", "FILE:///a%20b"},
      {"/Users/<사용자ID>/Library/Application Support/minecraft",
       "/Users/" + user + "/Library/Application Support/minecraft"},
      {"<사용자ID>/<사용자ID>", user + "/" + user},
      {"$TOLVANA_T_DIR/mods", "/data/x/mods"},
      {"${TOLVANA_T_DIR}y", "/data/xy"},
      {"/a/$TOLVANA_T_UNSET/b", "/a//b"},
      {"/a/${TOLVANA_T_UNSET}", "/a/"},
      {"/price$", "/price$"},
      {"/a/$/b", "/a/$/b"},
      {"/a/${}", "/a/${}"},
      {"/a/${TOLVANA_T_DIR", "/a/${TOLVANA_T_DIR"},
      {"~", h},
      {"~/", h},
      {"~/x", h + "/x"},
      {"\"~/My Game/\"", h + "/My Game"},
      {"~root/x", "~root/x"},
      {"a/~/x", "a/~/x"},
      {"", ""},
      {"  \"\"  ", ""},
  };
  // The input is printed on a mismatch, as it is the only thing that tells the rows apart.
  for (const auto& c : cases) EXPECT_EQ(normalizeUserPath(c.in), c.want) << c.in;
}

// With a home of ".../." the last path part is ".", which is no user name, so the placeholder has
// to stay.
TEST(NormalizeUserPath, UserIDLeftWhenHomeEndsInDot) {
  test::TempHome home;
  std::string dotted = home.path() + "/.";
  ScopedEnv h("HOME", dotted.c_str());
  EXPECT_EQ(normalizeUserPath("/Users/<사용자ID>"), "/Users/<사용자ID>");
}

// "a\\\\b" in source is a, two backslashes, b: the first backslash takes the second as a plain
// character, and one remains.
TEST(UnescapeShellPath, Table) {
  struct Case {
    const char *in, *want;
  } cases[] = {{"a\\ b", "a b"},   {"a\\\\b", "a\\b"}, {"end\\", "end\\"},
               {"\\(x\\)", "(x)"}, {"", ""},           {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(unescapeShellPath(c.in), c.want) << c.in;
}

TEST(SetupManual, AcceptsGameFoldersInTheirTypedForms) {
  test::TempHome home;
  home.write("My Game/options.txt", "");
  home.write("srv/servers.dat", "");
  home.write("binonly/bin/x", "");
  home.write("x\\ y/saves/a", "");
  home.write("x y/logs/a", "");
  const std::string game = home.file("My Game");
  struct Case {
    std::string in, want;
  } cases[] = {
      {game, game},
      {"\"" + game + "\"", game},
      {"'" + game + "/'", game},
      {"file://" + home.path() + "/My%20Game", game},
      {home.path() + "/My\\ Game", game},
      {"~/My Game", game},
      {home.path() + "/./srv/../srv", home.file("srv")},
      {home.file("binonly"), home.file("binonly")},
      // A real folder whose name holds a backslash is taken as typed.
      {home.path() + "/x\\ y", home.file("x\\ y")},
  };
  // The first six rows name the same folder, so from the second on "mods" already exists: setting
  // up a folder again must succeed.
  for (const auto& c : cases) {
    auto r = setupManual(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.in;
    EXPECT_TRUE(isDir(c.want + "/mods")) << c.in;
  }
  // Setup makes the folder but puts nothing into it.
  auto listing = listDir(home.file("srv/mods"));
  ASSERT_TRUE(listing);
  EXPECT_TRUE(listing->empty());
}

// The rows follow the order of the checks: no text, no such folder, no marker. A plain file counts
// as a missing folder, and the row with a backslash expects the typed form in the message, not the
// unescaped one.
TEST(SetupManual, RefusalsLeaveTheFolderAlone) {
  test::TempHome home;
  home.write("empty/.keep-not-a-marker", "");
  home.write("afile", "x");
  home.write("blocked/mods", "a file named mods");
  std::string missing = home.file("nope");
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "폴더를 선택하지 않았습니다."},
      {"  '\"\"'  ", "폴더를 선택하지 않았습니다."},
      {missing, "그 폴더를 찾지 못했습니다:\n" + missing},
      {home.file("afile"), "그 폴더를 찾지 못했습니다:\n" + home.file("afile")},
      {"~nosuchuser/x", "그 폴더를 찾지 못했습니다:\n" + cwd() + "/~nosuchuser/x"},
      {home.path() + "/no\\ such", "그 폴더를 찾지 못했습니다:\n" + home.path() + "/no\\ such"},
      {home.file("empty"), "게임 폴더가 아닌 것 같습니다:\n" + home.file("empty") + kNotGameFolder},
  };
  for (const auto& c : cases) {
    auto r = setupManual(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().message(), c.want) << c.in;
  }
  // Looked at after all refusals: neither the unmarked folder nor the missing one may have gained
  // anything.
  EXPECT_FALSE(exists(home.file("empty/mods")));
  EXPECT_FALSE(exists(missing));

  // "mods" exists as a file: the folder counts as a game folder, but creating the mods folder
  // fails and the error comes back unchanged; the file stays.
  auto r = setupManual(home.file("blocked"));
  ASSERT_FALSE(r);
  // The message must name the path that blocked the creation.
  EXPECT_NE(r.error().message().find(home.file("blocked/mods")), std::string::npos) << r.error().message();
  EXPECT_EQ(home.read("blocked/mods"), "a file named mods");
}

// Covers the row as detected, then the same row after a folder was named.
TEST(ManualLauncher, TargetReadsTheFolderWhenSetUp) {
  test::TempHome home;
  home.write("g/saves/w", "");
  ManualLauncher l;
  auto ts = l.detect(Manifest{});
  ASSERT_EQ(ts.size(), 1u);
  const Target& t = ts[0];
  EXPECT_EQ(t.launcherID, "manual");
  EXPECT_EQ(t.kind, TargetKind::Manual);
  EXPECT_EQ(t.launcherName, "직접 지정");
  EXPECT_EQ(t.label, "내 게임 폴더를 직접 알려주기");
  EXPECT_EQ(t.note, "목록에 내 런처가 없을 때");
  EXPECT_EQ(t.root, "");
  EXPECT_FALSE(t.disabled() || t.recommended);
  EXPECT_TRUE(t.blockedVersion.empty() && !t.blockedLoader.any() && t.guide.empty() && t.modsDir.empty() &&
              t.optionsFile.empty() && t.mirrorModsDirs.empty() && !t.skipFiles);
  ASSERT_TRUE(t.setup);

  // Batch mode with nothing chosen: the folder is still empty.
  auto none = t.setup(Manifest{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "폴더를 선택하지 않았습니다.");

  // A copy is changed, so that the detected row can be checked again at the end.
  Target chosen = t;
  useManualFolder(chosen, "~/g");
  EXPECT_EQ(chosen.label, "~/g");
  EXPECT_EQ(chosen.root, "~/g");
  auto r = chosen.setup(Manifest{});
  ASSERT_TRUE(r) << r.error().message();
  // The label and root above keep "~/g"; the home is filled in only in the setup's result.
  EXPECT_EQ(*r, home.file("g"));
  EXPECT_FALSE(t.setup(Manifest{}));  // the detected row is unchanged
}

}  // namespace
}  // namespace tolvana
