#include "base/paths.h"
#include "base/strings.h"
#include "gamedir/apply.h"

namespace tolvana {

FileDest fileDest(const std::string& gameDir, const std::string& modsDir, const File& f) {
  const std::string p = forwardSlashes(f.Path);
  if (p.rfind("mods/", 0) == 0) return FileDest{join(modsDir, std::string_view(p).substr(5)), modsDir};
  return FileDest{join(gameDir, f.Path), gameDir};
}

bool destContained(const FileDest& d) {
  bool ok = false;
  std::string rel = relPath(mustAbs(d.base), mustAbs(d.dest), &ok);
  return ok && rel != ".." && rel.rfind("../", 0) != 0;
}

}  // namespace tolvana
