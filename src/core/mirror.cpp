#include "core/mirror.h"

#include "base/format.h"
#include "check/verify.h"
#include "gamedir/apply.h"
#include "gamedir/cleanup.h"

namespace tolvana {

Status applyMirrorModsDir(const Manifest& m, const std::string& gameDir, const std::string& mirrorDir,
                          const SkipTable* skip, const LogFn& log) {
  log(textf("다른 모드 폴더도 맞춥니다: %s", mirrorDir));
  SkipTable table = skip ? *skip : SkipTable{};
  for (const auto& f : m.files) {
    if (!inModsFolder(f)) table.emplace(f.path, "다른 모드 폴더에는 모드만 넣음");
  }
  std::optional<Error> err;
  ApplyResult res = applyWith(m, gameDir, mirrorDir, &table, log, &err);
  if (err) return fail(*err);
  if (int64_t removed = cleanupObsolete(m, gameDir, mirrorDir, log); removed > 0)
    log(textf("다른 모드 폴더 옛 버전 %d개 정리", removed));
  auto checked = verifyInstall(m, gameDir, mirrorDir, res.downloaded, &table, log);
  if (!checked) return fail(checked.error());
  return {};
}

}  // namespace tolvana
