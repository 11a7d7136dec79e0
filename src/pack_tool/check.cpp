#include "pack_tool/check.h"

#include <map>
#include <optional>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/digest.h"
#include "pack/http.h"
#include "pack/modrinth.h"
#include "pack/signature.h"
#include "pack/transfers.h"

namespace tolvana {

namespace {

bool isURL(const std::string& s) {
  std::string lower = asciiLower(s);
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// What is wrong with a digest the check cannot compute, or empty (the file is then fetched).
std::string digestProblem(const File& f) {
  const Hash expected = f.hash();
  if (!expected.empty())
    if (auto h = expected.newHasher(); !h) return h.error().message();
  return "";
}

// What is wrong with one fetched file, or empty. The body went to the temporary file tmp (never
// whole into memory) and is measured and digested there; tmp is removed.
std::string bodyProblem(const File& f, const Status& fetched, const std::string& tmp) {
  if (!fetched) return textf("받을 수 없음: %v", fetched.error());
  const Hash expected = f.hash();
  auto info = statPath(tmp);
  const int64_t got = info ? info->size : 0;
  std::string problem;
  if (f.size > 0 && got != f.size) {
    problem = textf("크기가 다름 (기대 %d / 실제 %d 바이트)", f.size, got);
  } else if (!expected.empty()) {
    auto sum = expected.sumFile(tmp);
    if (!sum)
      problem = sum.error().message();
    else if (*sum != asciiLower(expected.hex))
      problem = textf("검증값이 다름 (%s 기대 %s / 실제 %s)", expected.algo, expected.hex, *sum);
  }
  (void)removeFile(tmp);
  return problem;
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
  resolveEach(m, [&](size_t j, Result<File> f) {
    const ModrinthDep& d = m.modrinth[j];
    if (!f) {
      log(textf("  ✗ modrinth[%d] %s: %v", j, d.project, f.error()));
      ++r.problems;
    } else {
      log(resolvedLine(d, *f));
      m.files.push_back(std::move(*f));
    }
    return true;
  });
  std::map<std::string, size_t> seen;
  auto scratch = TempDir::create("tolvana-pack-check");
  if (!scratch) {
    log(textf("  ✗ %v", scratch.error()));
    ++r.problems;
    return r;
  }
  // Every file to fetch is in flight on one batch; the outcomes are taken in manifest order, each
  // body into its own temporary file under scratch.
  struct Entry {
    std::string problem;       // known before any fetch: a duplicate path, an unknown digest
    std::optional<size_t> id;  // the fetch, when there is one
    std::string body;          // where the fetch puts the body
  };
  std::vector<std::optional<Entry>> entries(m.files.size());  // none for another loader's file
  Transfers batch;
  for (size_t i = 0; i < m.files.size(); ++i) {
    const File& f = m.files[i];
    if (!f.forThisLoader()) continue;
    Entry& e = entries[i].emplace();
    auto [it, fresh] = seen.emplace(cleanPath(forwardSlashes(f.path)), i);
    e.problem = fresh ? digestProblem(f) : textf("경로가 중복됨 (files[%d] 와 files[%d])", it->second, i);
    if (!e.problem.empty()) continue;
    FileRequest req;
    req.url = f.url;
    req.dest = e.body = join(scratch->path(), std::to_string(i));
    req.label = f.path;
    e.id = batch.addFile(std::move(req));
  }
  for (size_t i = 0; i < m.files.size(); ++i) {
    if (!entries[i]) continue;
    const File& f = m.files[i];
    ++r.files;
    const Entry& e = *entries[i];
    std::string problem = e.id ? bodyProblem(f, batch.wait(*e.id), e.body) : e.problem;
    if (problem.empty()) continue;
    log(textf("  ✗ %s: %s", f.path, problem));
    ++r.problems;
  }
  log(textf("파일 %d개 확인: 문제 %d개", r.files, r.problems));
  return r;
}

}  // namespace tolvana
