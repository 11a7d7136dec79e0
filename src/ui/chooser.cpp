/*
 * Turns detected targets into rows of a choice list and runs the dialog that ends in one chosen
 * target or in none. choiceItems first measures the runs of neighbouring targets from one
 * launcher, then builds one row per target, so an index means the same entry in the targets, the
 * rows and the answer. chooseTargetUI depends on that shared index: it picks from the targets,
 * shows the guide from the rows, and repeats the list while the player picks disabled rows.
 */
#include "ui/chooser.h"

#include "base/strings.h"
#include "launchers/manual.h"

namespace tolvana {

namespace {

const std::string kTitle = "톨바나 설치";
const std::string kListMessage = "사용하는 런처를 선택해 주세요";
const std::string kInfoTitle = "설치할 수 없는 프로필";
bool isManual(const Target& t) { return t.kind == TargetKind::Manual; }

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The first code point of the text, upper-cased when it is an ASCII letter.
std::string badgeOf(const std::string& name) {
  if (name.empty()) return "";
  unsigned char c = static_cast<unsigned char>(name[0]);
  // The lead byte gives the UTF-8 length: 마 starts with 0xEB, and 0xEB >> 4 is 0xE, so three bytes
  // are taken. A byte that cannot lead a sequence counts as one.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (len > name.size()) len = 1;
  std::string b = name.substr(0, len);
  if (c >= 'a' && c <= 'z') b[0] = static_cast<char>(c - 'a' + 'A');
  return b;
}

// The length of the run each target belongs to: consecutive targets with the same
// LauncherName; a manual target is always a run of its own.
std::vector<size_t> runLengths(const std::vector<Target>& targets) {
  std::vector<size_t> len(targets.size(), 1);
  size_t i = 0;
  while (i < targets.size()) {
    size_t j = i + 1;
    if (!isManual(targets[i]))
      while (j < targets.size() && !isManual(targets[j]) && targets[j].launcherName == targets[i].launcherName) ++j;
    // Each member stores the length of the whole run, so the names A, A, B give 2, 2, 1.
    for (size_t k = i; k < j; ++k) len[k] = j - i;
    i = j;
  }
  return len;
}

// Why a disabled row without a guide cannot be used, without repeating the version that its
// label already shows.
std::string shortReason(const Target& t, const std::string& label) {
  std::string reason = blockedNote(t);
  // With the label "1.20.1 Forge" the reason "마크 1.20.1 · Forge" shrinks to "Forge". A label
  // without the version, such as "Forge pack", keeps the reason whole.
  if (t.blockedVersion.empty() || !contains(label, t.blockedVersion)) return reason;
  std::string_view r = reason;
  std::string lead = "마크 " + t.blockedVersion;
  if (r.starts_with(lead)) r.remove_prefix(lead.size());
  if (r.starts_with(" · ")) r.remove_prefix(std::string_view(" · ").size());
  return r.empty() ? std::string("다른 마크 버전") : std::string(r);
}

std::string plainText(const Target& t, const std::string& label) {
  if (t.kind == TargetKind::Notice)
    return "[안내] " + t.launcherName + " — " + label + (t.note.empty() ? "" : " · " + t.note);
  std::string p = t.launcherName + " — " + label + (t.note.empty() ? "" : "  (" + t.note + ")");
  return t.recommended ? "[추천] " + p : p;
}

ChoiceItem rowFor(const std::vector<Target>& targets, size_t i, size_t runLen, bool pointToNew, const Manifest& m) {
  const Target& t = targets[i];
  const Target* prev = i > 0 ? &targets[i - 1] : nullptr;
  const std::string shown = targetLabel(t);
  const std::string& label = shown.empty() ? t.root : shown;
  const bool isNew = t.kind == TargetKind::CreateNew;
  const bool notice = t.kind == TargetKind::Notice;
  const bool disabled = t.disabled();
  bool manual = isManual(t);
  bool grouped = !manual && runLen > 1;

  ChoiceItem row;
  row.plainOverride = plainText(t, label);

  std::vector<std::string> sub;
  if (!grouped) sub.push_back(label);
  // The version is added for installable existing profiles, unless the note mentions 마크 or an
  // ungrouped label already holds the version. The label of a grouped row is not checked.
  if (!disabled && !manual && !isNew && !contains(t.note, "마크") && (grouped || !contains(label, m.minecraft)))
    sub.push_back("마크 " + m.minecraft);
  if ((!disabled || !t.guide.empty()) && !t.note.empty()) sub.push_back(t.note);
  if (disabled && t.guide.empty()) sub.push_back(shortReason(t, label));

  row.title = grouped ? label : t.launcherName;
  // Here sub is empty only when the new profile has no note; with a note the label stays as the
  // title.
  if (grouped && sub.empty() && isNew) {
    row.title = "새로 만들기";
    sub = {t.profileName + " 프로필 생성"};
  }
  row.sub = joined(sub, " · ");
  row.badge = badgeOf(t.launcherName);
  row.disabled = disabled;
  row.recommended = t.recommended;
  row.notice = notice;
  row.grouped = grouped;

  if (manual) {
    row.separator = true;
    row.sepText = "목록에 사용하는 런처가 없다면";
  } else if (disabled && !notice && prev && (!prev->disabled() || prev->kind == TargetKind::Notice)) {
    // The heading opens the block of blocked profiles: it needs a usable row or a notice just
    // before it.
    row.separator = true;
    row.sepText = "설치할 수 없는 프로필";
  }
  if (grouped && (!prev || prev->launcherName != t.launcherName)) row.group = t.launcherName;
  if (disabled) {
    row.tag = (!t.guide.empty() || notice) ? "안내" : "설치 불가";
    row.guide = disabledGuideFor(pointToNew, m, t);
  }
  return row;
}

int firstEnabledIndex(const std::vector<Target>& targets) {
  for (size_t i = 0; i < targets.size(); ++i)
    if (!targets[i].disabled()) return static_cast<int>(i);
  // With every row disabled the default is row 0, which exists because the caller has already
  // returned for an empty list.
  return 0;
}

}  // namespace

std::vector<ChoiceItem> choiceItems(const std::vector<Target>& targets, const Manifest& m) {
  std::vector<size_t> runs = runLengths(targets);
  bool pointToNew = hasVanillaNew(targets);
  std::vector<ChoiceItem> rows;
  rows.reserve(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) rows.push_back(rowFor(targets, i, runs[i], pointToNew, m));
  return rows;
}

TargetChoice chooseTargetUI(UI& ui, const std::vector<Target>& targets, const Manifest& m) {
  if (targets.empty()) return {};
  std::vector<ChoiceItem> rows = choiceItems(targets, m);
  int def = firstEnabledIndex(targets);
  int lastShown = -1;
  for (;;) {
    ChoiceAnswer ans = ui.choose(kTitle, kListMessage, rows, def);
    // The index is checked before it reaches targets or rows: 42 in a list of nine ends as not
    // chosen.
    if (!ans.confirmed || ans.index < 0 || static_cast<size_t>(ans.index) >= targets.size()) return {};
    const Target& t = targets[ans.index];
    if (!t.disabled()) {
      // The copy receives the folder, so the caller's list keeps its manual row unchanged.
      TargetChoice choice{t, true};
      if (isManual(t)) {
        FolderAnswer folder = ui.askFolder(kTitle, manualFolderPrompt);
        if (!folder.confirmed) return {};
        useManualFolder(choice.target, folder.folder);
      }
      return choice;
    }
    // With the input at its end the same disabled row would come back forever: show its guide
    // once and give up.
    if (!ans.inputEnded || ans.index != lastShown) ui.info(kInfoTitle, rows[ans.index].guide);
    if (ans.inputEnded) return {};
    lastShown = ans.index;
    // The refused row becomes the default, so an empty answer returns it again. Once input has
    // ended, the match with lastShown then skips a second guide.
    def = ans.index;
  }
}

}  // namespace tolvana
