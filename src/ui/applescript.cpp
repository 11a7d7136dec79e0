/*
 * Shows dialogs by building AppleScript source, running it through osascript and reading the
 * answer from its standard output. Texts from the caller go through osaEscape, since they end up
 * inside quoted AppleScript strings. runScript turns a failed start or a non-zero status into an
 * error; the MacUI methods then pass the same call to fallback_, except where a cancel was
 * recognised. MacUI keeps no state between calls besides that fallback.
 */
#include "ui/applescript.h"

#include <charconv>
#include <string_view>

#include "base/process.h"
#include "base/strings.h"
#include "ui/console.h"

namespace tolvana {

namespace {

// The error output of osascript when the player pressed a dialog's cancel button or closed the
// folder chooser: "execution error: User canceled. (-128)". Exit status 1 alone also stands for
// other errors, such as a session where no dialog may be shown.
constexpr std::string_view kCancelCode = "(-128)";

// Runs the script; the captured output, or an error when osascript did not start or ended
// with a non-zero status. *cancelled (when given) tells whether that status was the player's
// cancel.
Result<std::string> runScript(const std::string& script, bool* cancelled = nullptr) {
  // Cleared before anything can return, so that a failed start is not taken for a cancel because
  // of an old value in the caller's variable.
  if (cancelled) *cancelled = false;
  auto r = runProcess({"osascript", "-e", script});
  if (!r) return fail(r.error());
  if (r->status != 0) {
    if (cancelled) *cancelled = r->status == 1 && r->err.find(kCancelCode) != std::string::npos;
    return fail("osascript: exit status " + std::to_string(r->status) + ": " + std::string(trimSpace(r->err)));
  }
  return r->out;
}

}  // namespace

std::unique_ptr<UI> platformUI(bool batch) {
  if (batch || findExecutable("osascript").empty()) return newConsoleUI();
  return std::make_unique<MacUI>(newConsoleUI());
}

std::string osaEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are 0x80 or higher
  // and cannot equal one of the cases. Dropping CR makes a CR LF pair a single line break.
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string osaDialogScript(const std::string& title, const std::string& message, bool isError) {
  return "display dialog \"" + osaEscape(message) + "\" with title \"" + osaEscape(title) +
         "\" buttons {\"확인\"} default button \"확인\" with icon " + (isError ? "stop" : "note");
}

Status osaDialog(const std::string& title, const std::string& message, bool isError) {
  // No cancel flag is asked for: any non-zero status is an error here, and the caller shows the
  // message in the terminal instead.
  auto r = runScript(osaDialogScript(title, message, isError));
  if (!r) return fail(r.error());
  return {};
}

MacUI::MacUI(std::unique_ptr<UI> fallback) : fallback_(std::move(fallback)) {}

void MacUI::info(const std::string& title, const std::string& message) {
  if (!osaDialog(title, message, false)) fallback_->info(title, message);
}

void MacUI::error(const std::string& title, const std::string& message) {
  if (!osaDialog(title, message, true)) fallback_->error(title, message);
}

std::vector<std::string> MacUI::errorDialogCommand(const std::string& title, const std::string& message) const {
  std::string exe = findExecutable("osascript");
  if (exe.empty()) return {};
  return {exe, "-e", osaDialogScript(title, message, true)};
}

ChoiceAnswer MacUI::choose(const std::string& title, const std::string& message, const std::vector<ChoiceItem>& items,
                           int defaultIndex) {
  std::string opts;
  // "choose from list" returns the chosen text, not its position, and the script searches opts for
  // it. The number in front keeps rows with equal texts apart; without it the first of them would
  // be found.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) opts += ",";
    opts += "\"" + osaEscape(std::to_string(i + 1) + ". " + items[i].plain()) + "\"";
  }
  const long long count = static_cast<long long>(items.size());
  // Corrected before the script is built, as "item 0" or an item past the end would make it fail.
  // The fallback receives the corrected value too.
  if (defaultIndex < 0 || defaultIndex >= count) defaultIndex = 0;
  // AppleScript counts from 1 and this interface from 0, hence defaultIndex + 1 on the way in and
  // i - 1 on the way out. Cancelling the list yields false, not an error, so the script prints -1
  // and ends with status 0.
  std::string script = "set opts to {" + opts + "}\nset r to choose from list opts with title \"" + osaEscape(title) +
                       "\" with prompt \"" + osaEscape(message) + "\" default items {item " +
                       std::to_string(defaultIndex + 1) +
                       " of opts}\nif r is false then\n\treturn \"-1\"\nelse\n\trepeat with i from 1 to count of "
                       "opts\n\t\tif (item i of opts) is (item 1 of r) then return (i - 1) as string\n\tend "
                       "repeat\nend if\nreturn \"-1\"";
  auto r = runScript(script);
  if (!r) return fallback_->choose(title, message, items, defaultIndex);
  std::string text(trimSpace(*r));
  std::string_view v = text;
  // std::from_chars takes a minus sign but no plus sign.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  long long value = -1;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // The whole text must be one number from 0 to count - 1. With three items "2" is accepted, while
  // "3", "-1" and "abc" give an unconfirmed answer without asking again in the terminal.
  if (v.empty() || ec != std::errc() || p != v.data() + v.size() || value < 0 || value >= count) return {};
  return {static_cast<int>(value), true, false};
}

FolderAnswer MacUI::askFolder(const std::string& title, const std::string& message) {
  // "취소" is named as the cancel button, so pressing it ends osascript with the cancel code, just
  // as leaving the folder chooser does. "폴더 찾기" returns the chooser's path and ignores what was
  // typed in the field.
  std::string script =
      "activate\nset r to display dialog \"" + osaEscape(message) + "\" with title \"" + osaEscape(title) +
      "\" default answer \"\" buttons {\"취소\",\"폴더 찾기\",\"확인\"} default button "
      "\"확인\" cancel button \"취소\"\nif button returned of r is \"폴더 찾기\" then\n\tset f to choose folder with "
      "prompt \"게임 폴더를 선택해 주세요\"\n\treturn POSIX path of f\nend if\nreturn text "
      "returned of r";
  bool cancelled = false;
  auto r = runScript(script, &cancelled);
  if (!r) {
    if (cancelled) return {};
    return fallback_->askFolder(title, message);
  }
  // Trimming removes the newline osascript prints after the result. An empty field thus becomes an
  // empty text, which counts as no answer.
  std::string text(trimSpace(*r));
  if (text.empty()) return {};
  return {text, true};
}

// Never called by the installer; a two-button dialog, the terminal when osascript fails.
bool MacUI::confirm(const std::string& title, const std::string& message) {
  // "아니요" is an ordinary button here: pressing it ends with status 0 and returns its label, so the
  // comparison at the end decides.
  std::string script = "set r to display dialog \"" + osaEscape(message) + "\" with title \"" + osaEscape(title) +
                       "\" buttons {\"아니요\",\"예\"} default button \"예\"\nreturn button returned of r";
  bool cancelled = false;
  auto r = runScript(script, &cancelled);
  if (!r) {
    if (cancelled) return false;
    return fallback_->confirm(title, message);
  }
  return trimSpace(*r) == "예";
}

}  // namespace tolvana
