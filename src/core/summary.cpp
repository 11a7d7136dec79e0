/*
 * Words the closing messages from counters and target names alone. installSummary picks one of
 * three bodies from the installed, updated and kept counts and then appends the optional
 * paragraphs; installPlaceLine first gathers the launchers to name as left out, and that list
 * decides its form.
 */
#include "core/summary.h"

#include <algorithm>

#include "base/format.h"

namespace tolvana {

std::string installSummary(const Manifest& m, const PlaceResult& counts, const std::string& launcherName,
                           const std::string& profileName, const std::string& serverName) {
  // files.merged is not read, so an options.txt counted there does not turn a first installation
  // into an update.
  const int64_t installed = counts.files.installed, updated = counts.files.updated, kept = counts.files.kept;
  const int64_t verified = counts.verified;
  std::string text;
  // Needs kept to be 0 as well: 12/0/0 is a first installation, 2/0/38 an update, and 0/0/0 falls
  // to the up-to-date text.
  if (installed > 0 && updated == 0 && kept == 0) {
    text = textf(
        "%s 준비가 끝났습니다.\n\n%s에 [%s] 가 준비되었습니다.\n런처를 열고 [%s] 를 선택하여 플레이하시면 됩니다.\n\n"
        "사용하던 다른 모드는 변경하지 않았습니다.",
        m.name, launcherName, profileName, profileName);
  } else if (installed == 0 && updated == 0) {
    text = textf(
        "이미 최신 상태입니다.\n\n파일 %d개를 확인했으며 모두 서버와 일치합니다.\n%s에서 [%s] 를 선택하여 바로 "
        "접속하시면 됩니다.",
        kept, launcherName, profileName);
  } else {
    text = textf(
        "업데이트가 끝났습니다.\n\n새로 설치 %d개 / 갱신 %d개 / 이미 최신 %d개\n%s에서 [%s] 를 선택하여 접속해 주세요.",
        installed, updated, kept, launcherName, profileName);
  }
  if (!serverName.empty())
    text += "\n\n서버 목록에 [" + serverName + "] 을 추가했습니다. 멀티플레이에서 바로 확인할 수 있습니다.";
  if (verified > 0) text += textf("\n\n설치 확인: 파일 %d개가 올바르게 설치되어 있습니다.", verified);
  return text;
}

std::string installPlaceLine(const std::string& profileName, const std::vector<Target>& targets, const Target& chosen) {
  std::vector<std::string> others;
  for (const auto& t : targets) {
    // Without the name check, the line could say that the chosen launcher was both left out and
    // installed to.
    if (t.kind != TargetKind::Notice || t.launcherName == chosen.launcherName) continue;
    if (std::find(others.begin(), others.end(), t.launcherName) == others.end()) others.push_back(t.launcherName);
  }
  if (others.empty()) return "설치 위치: " + chosen.launcherName + " — [" + profileName + "]";
  std::string line;
  for (size_t i = 0; i < others.size(); ++i) {
    if (i) line += " · ";
    line += others[i];
  }
  return line + "에는 설치하지 않았습니다.\n" + chosen.launcherName + "의 [" + profileName + "]에 설치되었습니다.";
}

}  // namespace tolvana
