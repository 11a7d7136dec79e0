// The shared vocabulary of launcher detection: the Launcher detector interface, the Target
// record every detector produces, the ordered registry, the process-wide detectNotes, detectAll
// and the helpers every detector uses (blocked targets, notices, guide texts, folder helpers).
// Detection only reads and never fails; errors appear only when a target's Setup is called.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

// What a row of the target list stands for.
enum class TargetKind {
  Existing,   // a profile or instance the pack can go into
  CreateNew,  // a profile or instance the setup creates, named profileName
  Blocked,    // a profile that cannot take the pack (blockedVersion, blockedLoader)
  Guide,      // a launcher found without a usable profile; detectAll folds it into a notice
  Notice,     // one row per such launcher, with its guide
  Manual,     // the row where the player names the game folder
};

// What keeps a profile's loader from taking the pack: nothing, no mod loader at all, or another
// loader (named as the list shows it).
struct LoaderObjection {
  enum class Kind { None, NoLoader, Other };
  Kind kind = Kind::None;
  std::string name;  // Other: the loader's name

  static LoaderObjection noLoader() { return {Kind::NoLoader, {}}; }
  static LoaderObjection other(std::string loader) { return {Kind::Other, std::move(loader)}; }
  bool any() const { return kind != Kind::None; }
  // The text the list shows: "" for none, "Fabric 없음" for no loader, else the name.
  std::string shown() const;
};

struct Target {
  TargetKind kind = TargetKind::Existing;
  std::string launcherID;  // the launcher's id, whatever the kind
  std::string launcherName;
  std::string label;        // the profile's own name; see targetLabel
  std::string profileName;  // CreateNew: the profile the setup creates
  std::string root;
  std::string note;
  // Prepares the target and returns the game folder (absolute), or a player-facing error.
  std::function<Result<std::string>(const Manifest&)> setup;
  std::string modsDir;
  std::string blockedVersion;
  LoaderObjection blockedLoader;
  std::string guide;
  bool recommended = false;
  // Pack files this launcher already provides, with reasons; may be unset or return nothing.
  std::function<std::optional<SkipTable>(const Manifest&)> skipFiles;
  std::string optionsFile;
  std::vector<std::string> mirrorModsDirs;

  // Blocked, guide and notice rows cannot be installed into.
  bool disabled() const {
    return kind == TargetKind::Blocked || kind == TargetKind::Guide || kind == TargetKind::Notice;
  }
};

// The text a list shows for the target: "새로 만들기 (<profileName>)" for a new profile, else
// its label.
std::string targetLabel(const Target& t);

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual std::vector<Target> detect(const Manifest& m) = 0;
  virtual std::string displayName() const = 0;
  virtual std::string id() const = 0;
};

// The registry, filled by registerLaunchers() in the fixed order.
std::vector<std::unique_ptr<Launcher>>& launcherRegistry();
void registerLauncher(std::unique_ptr<Launcher> l);
void registerLaunchers();       // fills the registry once (idempotent)
void resetLauncherRegistry();   // tests

std::vector<std::string>& detectNotes();
void addDetectNote(const std::string& text);
void resetDetectNotes();  // tests

std::vector<Target> detectAll(const Manifest& m);

Target blockedTarget(const std::string& launcherID, const std::string& launcherName, const std::string& label,
                     const std::string& root, const Manifest& m, const std::string& version,
                     const LoaderObjection& loader);
std::string blockedNote(const Target& t);
// The guide marker of a launcher that was found without a usable profile: a Guide target with
// the launcher's id and name and its data folder; detectAll folds it into a notice.
Target guideMarker(const std::string& launcherID, const std::string& launcherName, const std::string& root);
// The objection to a profile whose loader text (an id, a kind, a component name) is not Fabric's:
// no loader for "", "vanilla", "none" and "minecraft", else the loader it names.
LoaderObjection nonFabricLoader(const std::string& text);
// One launcher's targets after folding: a launcher with no usable profile becomes one notice.
struct NoticeFold {
  std::optional<Target> notice;  // the notice target, or none
  std::vector<Target> kept;      // the targets to keep
};
NoticeFold launcherNotice(const std::vector<Target>& targets, const Manifest& m);
std::string fabricHowTo(const std::string& launcherID, const std::string& launcherName, const std::string& mc);
std::string disabledGuide(const std::vector<Target>* targets, const Manifest& m, const Target& t);
std::string noFabricGuide(const std::vector<Target>* targets, const Manifest& m, const Target& t);
// True when the list holds the official launcher's new-profile target.
bool hasVanillaNew(const std::vector<Target>& targets);
// disabledGuide with the list already judged: pointToNew is true when no list was given or the
// list holds the official launcher's new-profile target (lets a caller judge a long list once).
std::string disabledGuideFor(bool pointToNew, const Manifest& m, const Target& t);
std::string defaultMinecraftDir();
std::vector<std::string> candidateDirs(const std::vector<std::string>& paths);
std::string safeName(const std::string& name);
// The text without leading and trailing white space (ASCII and the Unicode space characters).
std::string trimUnicodeSpace(std::string_view s);

// List mode: prints the candidates on standard output; errors only on manifest retrieval or
// validation.
Status listTargets(const std::string& manifestURL, const LogFn& log);
// The same with an explicit fallback list instead of the build-time one (tests).
Status listTargetsFrom(const std::string& manifestURL, const std::string& fallbacks, const LogFn& log);

}  // namespace tolvana
