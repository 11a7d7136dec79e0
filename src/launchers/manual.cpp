/*
 * Turns text that a player typed or pasted into an accepted game folder. detect offers one row
 * whose setup is bound to an empty text and therefore fails; useManualFolder binds it to the
 * player's text. That text stays raw until setup runs: setupManual then cleans it with
 * normalizeUserPath, tries the unescaped form where backslashes are in the way, makes the path
 * absolute, looks for a marker and, as the last step, creates "mods".
 */
#include "launchers/manual.h"

#include <cstdlib>
#include <optional>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"

namespace tolvana {

namespace {

const std::string kUserIDPlaceholder = "<사용자ID>";

// -1 marks a character that is no hexadecimal digit; 'b' gives 98 - 97 + 10 = 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded as in a URL path segment ("+" stays); none when a "%" is not
// followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text: for "%2", i + 2 is 2 and the size is 2, so decoding
    // gives up.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Works on bytes: "%20" gives 2 * 16 + 0 = 32, a space, and "%ED%8C%A9" gives the three bytes
    // of one UTF-8 character.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Quotes are taken from each end separately, so unpaired and nested ones go too. Quotes that
// appear only after the last trim stay.
std::string stripQuotesAndSpace(const std::string& s) {
  std::string_view v = s;
  std::string t = trimUnicodeSpace(v);
  // v now views t, so t has to outlive it.
  v = t;
  while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
  return trimUnicodeSpace(v);
}

// One pass that does not search the inserted text, so a "to" containing "from" cannot loop. "from"
// must not be empty, or pos would stand still.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0;
  for (size_t k; (k = s.find(from, pos)) != std::string::npos; pos = k + from.size()) {
    out.append(s, pos, k - pos);
    out += to;
  }
  out.append(s, pos, std::string::npos);
  return out;
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string envValue(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

// $NAME and ${NAME} replaced by the variable's value (empty when unset). A "$" that does not
// start such a reference stays as it is.
std::string expandEnv(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '$' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    if (s[i + 1] == '{') {
      // Whatever stands between the braces is the name. For "${}" and an unclosed "${NAME" the "$"
      // is copied and the rest follows as plain text.
      size_t close = s.find('}', i + 2);
      if (close != std::string::npos && close > i + 2) {
        out += envValue(s.substr(i + 2, close - i - 2));
        i = close;
        continue;
      }
      out += s[i];
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && isNameChar(s[j])) ++j;
    if (j == i + 1) {
      out += s[i];
      continue;
    }
    out += envValue(s.substr(i + 1, j - i - 1));
    // For "$AB/x" j is 3, so i becomes 2 and the loop goes on at "/". Values go straight to out
    // and are not expanded again.
    i = j - 1;
  }
  return out;
}

}  // namespace

std::vector<Target> ManualLauncher::detect(const Manifest&) {
  Target t;
  t.kind = TargetKind::Manual;
  t.launcherID = "manual";
  t.launcherName = "직접 지정";
  t.label = "내 게임 폴더를 직접 알려주기";
  t.note = "목록에 내 런처가 없을 때";
  t.setup = [](const Manifest&) { return setupManual(""); };  // until the player names a folder
  return {std::move(t)};
}

// The setup holds its own copy of the text and cleans it at each run. The absolute path comes back
// as the setup's result; root keeps the raw text.
void useManualFolder(Target& t, const std::string& folder) {
  t.label = folder;
  t.root = folder;
  t.setup = [folder](const Manifest&) { return setupManual(folder); };
}

// One match is enough, file or folder alike. "mods" is among them, so a folder that was set up
// once is accepted again.
const std::vector<std::string>& gameFolderMarkers() {
  static const std::vector<std::string> markers = {
      "mods",        "options.txt", "saves",       "config",    "resourcepacks",
      "shaderpacks", "servers.dat", "screenshots", "logs",      "crash-reports",
      ".fabric",     "versions",    "assets",      "libraries", "launcher_profiles.json",
      "bin"};
  return markers;
}

// The order matters: quotes go first so that the prefix tests see the path itself, and "~" comes
// last so that a variable's value starting with "~/" is resolved too. Nothing here checks that the
// path exists.
std::string normalizeUserPath(const std::string& input) {
  std::string s = stripQuotesAndSpace(input);
  if (s.starts_with("file://")) {
    std::string rest = s.substr(7);
    // Decoding is all or nothing: "/a%2x%20" has one bad escape and is kept whole.
    s = percentDecode(rest).value_or(rest);
  }
  std::string home = homeDir();
  if (s.find(kUserIDPlaceholder) != std::string::npos && !home.empty()) {
    std::string user = baseName(home);
    if (!user.empty() && user != ".") s = replaceAll(s, kUserIDPlaceholder, user);
  }
  s = expandEnv(s);
  if (!home.empty()) {
    if (s == "~")
      s = home;
    else if (s.starts_with("~/"))
      s = join(home, std::string_view(s).substr(2));
  }
  return s;
}

std::string unescapeShellPath(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

Result<std::string> setupManual(const std::string& text) {
  std::string p = normalizeUserPath(text);
  if (p.empty()) return fail("폴더를 선택하지 않았습니다.");
  // A folder that exists under the typed name wins over its unescaped reading. The unescaped form
  // is taken only if it is a folder, so a refusal shows the path as typed.
  if (p.find('\\') != std::string::npos && !isDir(p)) {
    std::string u = unescapeShellPath(p);
    if (isDir(u)) p = u;
  }
  p = mustAbs(p);
  if (!isDir(p)) return fail(textf("그 폴더를 찾지 못했습니다:\n%s", p));
  bool marked = false;
  for (const auto& marker : gameFolderMarkers()) {
    if (exists(join(p, marker))) {
      marked = true;
      break;
    }
  }
  if (!marked)
    return fail(textf(
        "게임 폴더가 아닌 것 같습니다:\n%s\n\n런처에서 '게임 폴더 열기' 로 열리는 폴더를 선택해 주세요.\n(versions · "
        "assets · mods 같은 것이 들어 있는 곳입니다)\n\n게임을 한 번도 실행한 적이 없다면, 먼저 한 번 실행한 뒤 다시 "
        "시도해 주세요.",
        p));
  // Comes after all the checks, so a refused folder is left untouched.
  if (auto st = mkdirAll(join(p, "mods")); !st) return fail(st.error());
  return p;
}

}  // namespace tolvana
