/*
 * Holds what the launcher detectors share: the registry, the detection notes, the builders for
 * blocked and guide targets and the texts shown to the player. detectAll runs the registered
 * detectors in turn, lets launcherNotice fold a launcher without a usable target into one notice,
 * and sorts the results into groups. The list mode at the end fetches a manifest, runs the same
 * detection and prints targets and notes. Registry and notes are process-wide and have no lock,
 * and detection does not clear the notes itself.
 */
#include "launchers/launcher.h"

#include <cstdio>
#include <unordered_set>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/strings.h"
#include "pack/signature.h"

namespace tolvana {

namespace {

const std::string kNoFabric = "Fabric 없음";
// Names an entry of the list, so most texts add it only when that entry is really there; see
// hasVanillaNew.
const std::string kPointToNew = "목록의 '마인크래프트 공식 런처 — 새로 만들기'를 선택해 주세요.";

// A Setup that always fails with the given text.
std::function<Result<std::string>(const Manifest&)> failingSetup(std::string message) {
  // The function owns its copy of the message, so it stays valid after the target it was built
  // from is gone.
  return [message = std::move(message)](const Manifest&) -> Result<std::string> { return fail(message); };
}

// Length of the white-space character at the start of s, or 0.
size_t spaceAtStart(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // Covers space and the control characters from tab to carriage return, one byte each.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // These are compared as UTF-8 bytes, so the returned length is two or three, for example three
  // for U+3000.
  static const char* const wide[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                     "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                                     "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const char* w : wide)
    if (s.starts_with(w)) return std::char_traits<char>::length(w);
  return 0;
}

size_t spaceAtEnd(std::string_view s) {
  // White-space characters are at most three bytes long.
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    std::string_view tail = s.substr(s.size() - n);
    // The character must fill the tail exactly. For a text ending in U+3000, tails of one and two
    // bytes are only parts of the character and do not match; the three-byte tail does. In "a b"
    // the tail " b" starts with a space of length one, not two, so nothing is cut.
    if (spaceAtStart(tail) == n) return n;
  }
  return 0;
}

void writeOut(const std::string& text) {
  // Writes by length and not as a format string, so a percent sign in a label or path is printed
  // as it is.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Removes one character at a time from each end until none is left to remove. White space inside
// the text stays.
std::string trimUnicodeSpace(std::string_view s) {
  while (size_t n = spaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = spaceAtEnd(s)) s.remove_suffix(n);
  return std::string(s);
}

std::string targetLabel(const Target& t) {
  // A create-new target is shown by the profile it would make; the others carry their own label.
  return t.kind == TargetKind::CreateNew ? "새로 만들기 (" + t.profileName + ")" : t.label;
}

// ---- registry and notes ----

std::vector<std::unique_ptr<Launcher>>& launcherRegistry() {
  // Created on first use, so registering does not depend on the order in which other static
  // objects are set up.
  static std::vector<std::unique_ptr<Launcher>> registry;
  return registry;
}

// The registry takes ownership. The order of registration is also the order of the targets within
// each group of detectAll.
void registerLauncher(std::unique_ptr<Launcher> l) { launcherRegistry().push_back(std::move(l)); }

void resetLauncherRegistry() { launcherRegistry().clear(); }

std::vector<std::string>& detectNotes() {
  // Notes pile up over repeated detections until resetDetectNotes is called. Callers get a
  // reference to the live list, not a snapshot.
  static std::vector<std::string> notes;
  return notes;
}

void addDetectNote(const std::string& text) { detectNotes().push_back(text); }

void resetDetectNotes() { detectNotes().clear(); }

// ---- detection ----

std::vector<Target> detectAll(const Manifest& m) {
  // The result lists usable targets first, then notices, blocked ones and manual entries. Within a
  // group the order of registration and of each detector is kept.
  std::vector<Target> usable, notices, disabled, manual;
  for (const auto& l : launcherRegistry()) {
    auto [notice, kept] = launcherNotice(l->detect(m), m);
    if (notice) notices.push_back(std::move(*notice));
    for (auto& t : kept) {
      // Kind Manual is tested first, so such an entry goes to the end whether or not it is
      // disabled.
      if (t.kind == TargetKind::Manual)
        manual.push_back(std::move(t));
      else if (t.disabled())
        disabled.push_back(std::move(t));
      else
        usable.push_back(std::move(t));
    }
  }
  std::vector<Target> all = std::move(usable);
  all.reserve(all.size() + notices.size() + disabled.size() + manual.size());
  // The order in this list is the order the player sees.
  for (auto* group : {&notices, &disabled, &manual})
    for (auto& t : *group) all.push_back(std::move(t));
  return all;
}

NoticeFold launcherNotice(const std::vector<Target>& targets, const Manifest& m) {
  // marker and collected point into targets, so they are valid only during this call; whatever is
  // returned is copied.
  const Target* marker = nullptr;
  std::vector<const Target*> collected;
  bool anyUsable = false;
  for (const auto& t : targets) {
    // A single manual target switches folding off for the whole launcher, and its list goes back
    // unchanged.
    if (t.kind == TargetKind::Manual) return {std::nullopt, targets};
    if (t.kind == TargetKind::Guide) {
      marker = &t;
      continue;
    }
    collected.push_back(&t);
    if (!t.disabled()) anyUsable = true;
  }
  // A notice is made only when nothing is usable and there is something to report: a marker or at
  // least one blocked target. An empty detection therefore stays empty.
  if (anyUsable || (!marker && collected.empty())) return {std::nullopt, targets};

  std::string id, name, root;
  // The marker is preferred because its root is the launcher's own folder, while a blocked
  // target's root is one profile.
  if (marker) {
    id = marker->launcherID;
    name = marker->launcherName;
    root = marker->root;
  } else {
    id = collected.front()->launcherID;
    name = collected.front()->launcherName;
    root = collected.front()->root;
  }

  std::vector<std::string> entries;
  // At most five profiles are named. With seven blocked ones the text lists five and ends with "외
  // 2개".
  for (size_t i = 0; i < collected.size() && i < 5; ++i)
    entries.push_back(collected[i]->label + " (" + blockedNote(*collected[i]) + ")");
  if (collected.size() > 5) entries.push_back(textf("외 %d개", collected.size() - 5));

  Target n;
  n.kind = TargetKind::Notice;
  n.launcherID = id;
  n.launcherName = name;
  n.root = root;
  n.label = "마크 " + m.minecraft + " + Fabric 프로필이 없습니다";
  n.guide = name + "에 마인크래프트 " + m.minecraft + " + Fabric 프로필이 없습니다.\n" +
            "아래 방법으로 만든 뒤 설치 프로그램을 다시 실행해 주세요.\n\n" + fabricHowTo(id, name, m.minecraft);
  if (!entries.empty()) {
    n.note = "있는 프로필: " + joined(entries, ", ");
    n.guide += "\n\n있는 프로필\n  " + joined(entries, "\n  ");
  }
  n.guide += "\n\n또는 " + kPointToNew;
  // Must follow the last change to the guide, since the failing setup keeps its own copy of the
  // text.
  n.setup = failingSetup(n.guide);

  // The blocked targets stay in the list beside the notice; only the guide marker is dropped,
  // because the notice replaces it.
  std::vector<Target> kept;
  kept.reserve(collected.size());
  for (const Target* t : collected) kept.push_back(*t);
  return {std::move(n), std::move(kept)};
}

// ---- guide texts ----

std::string fabricHowTo(const std::string& launcherID, const std::string& launcherName, const std::string& mc) {
  // Ids are matched exactly. A launcher without steps of its own gets the general sentence at the
  // end, so a new detector works before it has a text here.
  if (launcherID == "dawn")
    return "Dawn 에서 Fabric 프로필을 만드는 방법\n  1) Dawn 런처에서 새 프로필을 만듭니다\n  2) 마인크래프트 " + mc +
           ", 로더는 Fabric 을 선택합니다\n" + "  3) 그 프로필로 게임을 한 번 실행한 뒤 종료합니다";
  if (launcherID == "modrinth")
    return "Modrinth 앱에서 Fabric 프로필을 만드는 방법\n  1) Modrinth 앱 좌측 하단의 + 를 클릭합니다\n  2) 게임 "
           "버전 " +
           mc + ", 로더는 Fabric 을 선택한 뒤 프로필을 만듭니다\n" +
           "  (톨바나.mrpack 을 + → From file 로 가져오면 프로필까지 한 번에 만들어집니다)";
  if (launcherID == "oneclient")
    return "OneClient 에서 Fabric 프로필을 사용하는 방법\n  1) OneClient 가 버전마다 만들어 두는 '" + mc +
           " Fabric' 프로필이 있는지 확인합니다\n" + "  2) 없으면 OneClient 에서 마인크래프트 " + mc +
           " + Fabric 프로필을 새로 만듭니다";
  if (launcherID == "curseforge")
    return "CurseForge 에서 Fabric 프로필을 만드는 방법\n  1) CurseForge 앱의 마인크래프트 화면에서 Create Custom "
           "Profile "
           "을 클릭합니다\n  2) Game Version " +
           mc + ", Modloader 는 Fabric 을 선택한 뒤 Create 를 클릭합니다";
  return launcherName + "에서 마인크래프트 " + mc + " + Fabric 프로필을 새로 만들어 주세요.";
}

bool hasVanillaNew(const std::vector<Target>& targets) {
  // Callers use this to mention the create-new entry only when the list really offers it.
  for (const auto& t : targets)
    if (t.launcherID == "vanilla" && t.kind == TargetKind::CreateNew) return true;
  return false;
}

namespace {

std::string noFabricGuideFor(bool pointToNew, const Manifest& m, const Target& t) {
  const std::string head = "이 프로필에는 Fabric 이 없어 톨바나 모드를 설치할 수 없습니다.\n\n";
  // The official launcher points to the create-new entry regardless of pointToNew, since that
  // entry is its own way to get a Fabric profile.
  if (t.launcherID == "vanilla")
    return head + kPointToNew + "\n" + "Fabric 이 포함된 " + m.profileName + " 프로필을 자동으로 만들어 설치합니다.";
  std::string text = head + fabricHowTo(t.launcherID, t.launcherName, m.minecraft) +
                     "\n\n프로필을 만든 뒤 이 설치 프로그램을 다시 실행하면 목록에 그 프로필이 나타납니다.";
  if (pointToNew) text += "\n\n또는 " + kPointToNew;
  return text;
}

}  // namespace

std::string disabledGuideFor(bool pointToNew, const Manifest& m, const Target& t) {
  // A target's own guide wins over any text built here; notices rely on this.
  if (!t.guide.empty()) return t.guide;
  // The longer how-to is used only when the missing loader is the sole objection. With a wrong
  // version as well, the general text below names both.
  if (t.blockedLoader.kind == LoaderObjection::Kind::NoLoader && t.blockedVersion.empty())
    return noFabricGuideFor(pointToNew, m, t);
  const std::string loader = t.blockedLoader.shown();
  // For version 1.19.2 with Forge the reason reads "마인크래프트 1.19.2 · Forge 방식이라". A guide marker
  // has neither objection and gets the last, general wording.
  std::string reason;
  if (!t.blockedVersion.empty() && !loader.empty())
    reason = "마인크래프트 " + t.blockedVersion + " · " + loader + " 방식이라";
  else if (!t.blockedVersion.empty())
    reason = "마인크래프트 " + t.blockedVersion + " 이라";
  else if (!loader.empty())
    reason = loader + " 방식이라";
  else
    reason = "조건이 맞지 않아";
  std::string text = "이 프로필은 " + reason + " 톨바나 모드를 설치할 수 없습니다.\n\n" + t.launcherName +
                     "에서 마인크래프트 " + m.minecraft + " + Fabric 프로필을 새로 만든 뒤 다시 실행";
  text += pointToNew ? "하거나, " + kPointToNew : std::string("해 주세요.");
  return text;
}

std::string disabledGuide(const std::vector<Target>* targets, const Manifest& m, const Target& t) {
  // A null list means the final list is not known yet, and the create-new entry is then mentioned.
  return disabledGuideFor(!targets || hasVanillaNew(*targets), m, t);
}

std::string noFabricGuide(const std::vector<Target>* targets, const Manifest& m, const Target& t) {
  return noFabricGuideFor(!targets || hasVanillaNew(*targets), m, t);
}

// ---- blocked targets ----

Target blockedTarget(const std::string& launcherID, const std::string& launcherName, const std::string& label,
                     const std::string& root, const Manifest& m, const std::string& version,
                     const LoaderObjection& loader) {
  Target t;
  t.kind = TargetKind::Blocked;
  t.launcherID = launcherID;
  t.launcherName = launcherName;
  t.label = label;
  t.root = root;
  t.blockedLoader = loader;
  // Records the version only when it is an objection. An empty version means unknown and is not
  // held against the profile. With a pack for 1.20.1, a Forge profile on 1.20.1 shows just
  // "Forge".
  if (!version.empty() && version != m.minecraft) t.blockedVersion = version;
  t.note = blockedNote(t) + " · 설치 불가";
  // The note and the guide are worked out from the fields set above, so these two steps have to
  // stay after them.
  t.setup = failingSetup(disabledGuide(nullptr, m, t));
  return t;
}

Target guideMarker(const std::string& launcherID, const std::string& launcherName, const std::string& root) {
  Target t;
  t.kind = TargetKind::Guide;
  t.launcherID = launcherID;
  t.launcherName = launcherName;
  t.root = root;
  // The lambda takes its copy of t before setup is assigned, so the copy holds no setup of its
  // own. The text is built when called, because the manifest is not known here.
  t.setup = [t](const Manifest& m) -> Result<std::string> { return fail(disabledGuide(nullptr, m, t)); };
  return t;
}

std::string blockedNote(const Target& t) {
  std::vector<std::string> parts;
  // Version first, then loader: "마크 1.19.2 · Forge" when both object.
  if (!t.blockedVersion.empty()) parts.push_back("마크 " + t.blockedVersion);
  if (t.blockedLoader.any()) parts.push_back(t.blockedLoader.shown());
  return parts.empty() ? std::string("조건 불일치") : joined(parts, " · ");
}

std::string LoaderObjection::shown() const {
  switch (kind) {
    case Kind::None:
      return "";
    case Kind::NoLoader:
      return kNoFabric;
    case Kind::Other:
      return name;
  }
  return "";
}

LoaderObjection nonFabricLoader(const std::string& text) {
  // Expects a loader the caller has already found not to be Fabric; "fabric" passed in here would
  // come back as an objection.
  std::string trimmed = trimUnicodeSpace(text);
  std::string s = asciiLower(trimmed);
  // These must match the whole text, unlike the names below, which may appear anywhere in it.
  if (s.empty() || s == "vanilla" || s == "none" || s == "minecraft") return LoaderObjection::noLoader();
  struct Known {
    const char* needle;
    const char* name;
  };
  // The order matters: "neoforge-47.1.3" also contains "forge", so NeoForge has to be tried first.
  static const Known known[] = {{"neoforge", "NeoForge"},
                                {"forge", "Forge"},
                                {"quilt", "Quilt"},
                                {"liteloader", "LiteLoader"},
                                {"optifine", "OptiFine"}};
  for (const auto& k : known)
    if (s.find(k.needle) != std::string::npos) return LoaderObjection::other(k.name);
  // An unknown loader is shown to the player in its original letter case, without the outer white
  // space.
  return LoaderObjection::other(trimmed);
}

// ---- folders and names ----

std::string defaultMinecraftDir() {
  std::string home = homeDir();
  if (home.empty()) return "";
  return join(home, "Library/Application Support/minecraft");
}

std::vector<std::string> candidateDirs(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  // Duplicates are found by comparing the path text, so two spellings of one folder both stay. The
  // first occurrence sets the order.
  std::unordered_set<std::string> seen;
  for (const auto& p : paths) {
    if (p.empty() || seen.contains(p)) continue;
    if (isDir(p)) {
      seen.insert(p);
      out.push_back(p);
    }
  }
  return out;
}

std::string safeName(const std::string& name) {
  std::string s = name;
  // Works byte by byte, which leaves Korean names whole because the bytes of multi-byte UTF-8
  // characters never equal these ASCII signs. "a/b: c " becomes "a_b_ c".
  for (char& c : s) {
    switch (c) {
      case '/':
      case '\\':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  s = trimUnicodeSpace(s);
  // A name that is empty or only white space would give an empty file name, so a fixed one is
  // used.
  return s.empty() ? std::string("tolvana") : s;
}

// ---- list mode ----

Status listTargetsFrom(const std::string& manifestURL, const std::string& fallbacks, const LogFn& log) {
  auto body = fetchManifestFrom(manifestURL, fallbacks, log);
  // Recognised by its message text. It is returned unchanged, because calling a failed signature a
  // connection problem would mislead the user.
  if (!body && body.error().message() == kSignatureFailed) return fail(body.error());
  if (!body) return fail(textf("서버에 연결하지 못했습니다: %v", body.error()));
  auto m = parseManifest(*body);
  if (!m) return fail(m.error());

  std::vector<Target> targets = detectAll(*m);
  writeOut(textf("마크 %s / Fabric %s 기준\n\n", m->minecraft, m->loader.version));
  writeOut(textf("후보 %d개\n", targets.size()));
  for (size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    writeOut(textf("  %d) %s — %s%s\n     %s\n     %s\n", i + 1, t.launcherName, targetLabel(t),
                   t.disabled() ? " [설치 불가]" : "", t.note, t.root));
  }
  // Read after detectAll, which fills the list. Notes left from an earlier detection would be
  // printed as well.
  const auto& notes = detectNotes();
  if (!notes.empty()) {
    writeOut(textf("\n건너뛴 것 %d개\n", notes.size()));
    for (const auto& n : notes) writeOut(textf("  - %s\n", n));
  }
  return {};
}

Status listTargets(const std::string& manifestURL, const LogFn& log) {
  // Adds the configured fallback addresses; listTargetsFrom takes them as a parameter so that a
  // caller can supply others.
  return listTargetsFrom(manifestURL, fallbackManifestURLs(), log);
}

}  // namespace tolvana
