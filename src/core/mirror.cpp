/*
 * Runs installInto on one extra mods folder with its own cleanup wording, dropping the counts and
 * handing back just an error.
 */
#include "core/mirror.h"

#include "base/format.h"
#include "core/install.h"

namespace tolvana {

Status applyMirrorModsDir(const Manifest& m, const InstallPlace& place, const std::string& dir, const LogFn& log) {
  log(textf("다른 모드 폴더도 맞춥니다: %s", dir));
  PlaceHooks hooks;
  hooks.cleanupWhat = "다른 모드 폴더 옛 버전";
  if (auto r = installInto(m, place.extraModsFolder(dir, m), hooks, log); !r) return fail(r.error());
  return {};
}

}  // namespace tolvana
