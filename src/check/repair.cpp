/*
 * Acts on the findings of verify and words the message for those that remain. repairProblems picks
 * the remedy by kind: download again, delete, or add the server entry. A failed download or
 * deletion is logged and the loop goes on, so one bad file does not stop the others; the result
 * counts only successes.
 */
#include "base/files.h"
#include "base/format.h"
#include "check/verify.h"
#include "pack/download.h"
#include "serverlist/server_entry.h"

namespace tolvana {

int64_t repairProblems(const Manifest& m, const std::string& gameDir, const std::vector<VerifyProblem>& problems,
                       const LogFn& logf) {
  int64_t repaired = 0;
  bool serverDone = false;
  for (const auto& p : problems) {
    switch (p.kind) {
      case ProblemKind::Missing:
      case ProblemKind::Size:
      case ProblemKind::Hash:
        // Without a manifest entry there is no URL or hash to download by, so the problem is
        // passed over.
        if (!p.fileRef) break;
        if (auto st = downloadTo(p.fileRef->url, p.dest, p.fileRef->hash()); !st) {
          logf(textf("  다시 받기 실패 %s: %v", p.path, st.error()));
        } else {
          logf(textf("  다시 받음 %s", p.path));
          ++repaired;
        }
        break;
      case ProblemKind::Loader:
      case ProblemKind::Duplicate:
        if (auto st = removeFile(p.dest); !st) {
          logf(textf("  지우기 실패 %s: %v", p.path, st.error()));
        } else {
          logf(textf("  지움 %s (%s)", p.path, p.detail));
          ++repaired;
        }
        break;
      case ProblemKind::Server:
        // One call deals with the server entry, so further Server problems are ignored, even if
        // the first attempt failed.
        if (serverDone) break;
        serverDone = true;
        if (m.server && ensureServerEntry(gameDir, m.server->name, m.server->address, logf)) ++repaired;
        break;
    }
  }
  return repaired;
}

std::string verifyFailMessage(const std::vector<VerifyProblem>& problems, const std::string& logHint) {
  std::string s = "설치는 진행되었으나 확인 결과 일부 파일이 올바르지 않습니다.\n\n";
  // At most eight problems are listed and the rest only counted: nine give eight lines and "외 1개".
  for (size_t i = 0; i < problems.size() && i < 8; ++i) s += textf("- %s: %s\n", problems[i].path, problems[i].detail);
  if (problems.size() > 8) s += textf("외 %d개\n", problems.size() - 8);
  s += "\n자동으로 한 번 더 내려받았으나 해결되지 않았습니다.\n\n";
  s += "확인해 주세요\n";
  s += "- 백신 프로그램이 파일을 격리했을 수 있습니다. 백신의 격리함을 확인해 주세요\n";
  s += "- 런처가 켜져 있으면 파일을 바꾸거나 지울 수 있습니다. 런처를 닫고 다시 실행해 주세요\n";
  s += "- 폴더에 쓰기 권한이 없거나 디스크 공간이 부족할 수 있습니다\n";
  if (!logHint.empty()) s += "\n자세한 내용: " + logHint;
  return s;
}

}  // namespace tolvana
