/*
 * Runs the file stage, the cleanup and the check for one install place. A failed file stage or
 * check returns its error at once, while cleanup only yields a count, logged when above zero.
 */
#include "core/install.h"

#include "base/format.h"
#include "check/verify.h"
#include "gamedir/cleanup.h"

namespace tolvana {

Result<PlaceResult> installInto(const Manifest& m, const InstallPlace& place, const PlaceHooks& hooks,
                                const LogFn& log) {
  auto before = [&](PlaceStage s) {
    if (hooks.before) hooks.before(s);
  };
  PlaceResult out;
  auto files = applyWith(m, place, hooks.fileLog ? hooks.fileLog : log, hooks.transfer);
  if (!files) return fail(files.error());
  out.files = std::move(*files);

  before(PlaceStage::Cleanup);
  if (int64_t removed = cleanupObsolete(m, place, log); removed > 0)
    log(textf("%s %d개 정리", hooks.cleanupWhat, removed));

  before(PlaceStage::Check);
  // The check also receives the download count from the file stage.
  auto verified = verifyInstall(m, place, out.files.downloaded, log);
  if (!verified) return fail(verified.error());
  out.verified = *verified;
  return out;
}

}  // namespace tolvana
