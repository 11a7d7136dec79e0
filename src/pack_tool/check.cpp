#include "pack_tool/check.h"

#include <map>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/digest.h"
#include "pack/http.h"
#include "pack/modrinth.h"
#include "pack/signature.h"

namespace tolvana {

namespace {

bool isURL(const std::string& s) {
  std::string lower = asciiLower(s);
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// What is wrong with one downloaded file, or empty.
std::string fileProblem(const File& f, std::string& body) {
  std::unique_ptr<Hasher> hasher;
  const Hash expected = f.hash();
  if (!expected.empty()) {
    auto h = expected.newHasher();
    if (!h) return h.error().message();
    hasher = std::move(*h);
  }
  std::function<void(std::string_view)> feed;
  if (hasher) feed = [&](std::string_view piece) { hasher->update(piece); };
  if (auto st = httpGetInto(f.url, body, feed); !st) return textf("받을 수 없음: %v", st.error());
  if (f.size > 0 && static_cast<int64_t>(body.size()) != f.size)
    return textf("크기가 다름 (기대 %d / 실제 %d 바이트)", f.size, body.size());
  if (hasher) {
    std::string got = hasher->hexDigest();
    if (got != asciiLower(expected.hex))
      return textf("검증값이 다름 (%s 기대 %s / 실제 %s)", expected.algo, expected.hex, got);
  }
  return "";
}

}  // namespace

Result<std::string> readManifestSource(const std::string& source) {
  if (isURL(source)) return httpGet(source);
  return readFile(source);
}

Status checkSourceSignature(const std::string& source, std::string_view bytes, const std::string& keys) {
  auto parsed = parsePublicKeys(keys);
  if (!parsed) return fail(parsed.error());
  if (parsed->empty()) return fail("-keys 에 공개 키가 없습니다");
  auto sig = readManifestSource(source + ".sig");
  if (!sig) return fail(sig.error());
  return verifySignature(bytes, *sig, *parsed);
}

CheckResult checkFiles(Manifest m, const LogFn& log, size_t earlierProblems) {
  CheckResult r;
  r.problems = earlierProblems;
  for (size_t j = 0; j < m.modrinth.size(); ++j) {
    const ModrinthDep& d = m.modrinth[j];
    auto f = resolveModrinth(d.project, d.dir, d.overwrite, m.minecraft, asciiLower(m.loader.type));
    if (!f) {
      log(textf("  ✗ modrinth[%d] %s: %v", j, d.project, f.error()));
      ++r.problems;
      continue;
    }
    log(textf("  자동 해석 %s -> %s", d.project, f->path));
    m.files.push_back(std::move(*f));
  }
  std::map<std::string, size_t> seen;
  std::string body;  // one buffer for every download
  for (size_t i = 0; i < m.files.size(); ++i) {
    const File& f = m.files[i];
    if (!f.forThisLoader()) continue;
    ++r.files;
    auto [it, fresh] = seen.emplace(cleanPath(forwardSlashes(f.path)), i);
    if (!fresh) {
      log(textf("  ✗ %s: 경로가 중복됨 (files[%d] 와 files[%d])", f.path, it->second, i));
      ++r.problems;
      continue;
    }
    std::string problem = fileProblem(f, body);
    if (problem.empty()) continue;
    log(textf("  ✗ %s: %s", f.path, problem));
    ++r.problems;
  }
  log(textf("파일 %d개 확인: 문제 %d개", r.files, r.problems));
  return r;
}

}  // namespace tolvana
