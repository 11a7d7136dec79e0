#include "base/paths.h"
#include "base/strings.h"
#include "gamedir/apply.h"

namespace tolvana {

bool inModsFolder(const File& f) { return forwardSlashes(f.path).starts_with("mods/"); }

FileDest fileDest(const std::string& gameDir, const std::string& modsDir, const File& f) {
  if (inModsFolder(f)) return FileDest{join(modsDir, std::string_view(forwardSlashes(f.path)).substr(5)), modsDir};
  return FileDest{join(gameDir, f.path), gameDir};
}

bool destContained(const FileDest& d) {
  bool ok = false;
  std::string rel = relPath(mustAbs(d.base), mustAbs(d.dest), &ok);
  // The base itself is no file's place: a download there would write "<base>.part" beside it.
  return ok && rel != "." && rel != ".." && rel.rfind("../", 0) != 0;
}

}  // namespace tolvana
