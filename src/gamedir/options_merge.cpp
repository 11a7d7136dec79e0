/*
 * Adds the pack's missing option lines to the player's options file. mergeOptionsFile finds the
 * pack's entry, downloads and checks it, and only then reads the player's file; it either writes
 * the downloaded bytes as a new file or passes both texts to mergeOptionsText. Errors return
 * before the report line, so a logged result means that the step succeeded.
 */
#include "gamedir/options_merge.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/digest.h"
#include "pack/http.h"

namespace tolvana {

namespace {

// The pack's options file: the first entry for this loader whose path is "options.txt".
const File* packOptionsFile(const Manifest& m) {
  for (const File& f : m.files) {
    if (!f.forThisLoader()) continue;
    if (forwardSlashes(f.path) == "options.txt") return &f;
  }
  return nullptr;
}

Result<std::string> fetchChecked(const File& f) {
  auto body = httpGet(f.url);
  if (!body) return fail(body.error());
  Hash h = f.hash();
  // An entry without a digest is taken as downloaded; there is nothing to compare it with.
  if (h.empty()) return body;
  auto got = h.sum(*body);
  if (!got) return fail(got.error());
  // Hex digits may be in either case in the manifest, hence the comparison without case.
  if (!equalFold(*got, h.hex))
    return fail(errorf("내려받은 키 설정 파일이 손상되어 적용하지 않았습니다 (검증값 기대 %s / 실제 %s)", h.hex, *got));
  return body;
}

void report(const LogFn& logf, const std::string& line) {
  if (logf) logf(line);
}

}  // namespace

std::string optionKey(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  return std::string(trimSpace(line.substr(0, colon)));
}

std::vector<std::string> optionLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string_view piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    // Text ending in a line feed gives one last empty piece; it has no key and is dropped here.
    if (!optionKey(piece).empty()) out.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

OptionsMerge mergeOptionsText(std::string_view existing, std::string_view pack) {
  OptionsMerge out;
  std::unordered_set<std::string> keys;
  for (const std::string& line : optionLines(existing)) keys.insert(optionKey(line));
  // keys also grows with each pack line taken, so insert fails both for keys the player has and
  // for repeats: of "k:first" and "k:second" only the first is added.
  for (std::string& line : optionLines(pack))
    if (keys.insert(optionKey(line)).second) out.added.push_back(std::move(line));
  out.text = std::string(existing);
  if (out.added.empty()) return out;
  const std::string eol = existing.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // Without this, "a:1" plus "b:2" would run together as "a:1b:2".
  if (!out.text.empty() && out.text.back() != '\n') out.text += eol;
  for (const std::string& line : out.added) {
    out.text += line;
    out.text += eol;
  }
  return out;
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  if (auto st = mkdirAll(dirName(path)); !st) return st;
  return writeFileVia(path, bytes, ".tolvana.part");
}

Result<int64_t> mergeOptionsFile(const Manifest& m, const std::string& optionsPath, const LogFn& logf) {
  const File* f = packOptionsFile(m);
  if (!f) return 0;
  auto fetched = fetchChecked(*f);
  if (!fetched) return fail(fetched.error());

  auto existing = readFile(optionsPath);
  if (!existing) {
    // Only a missing file may be created. Any other read error stops here, since the player's file
    // may exist and would be overwritten.
    if (!existing.error().hasErrno(ENOENT)) return fail(existing.error());
    if (auto st = writeFileAtomic(optionsPath, *fetched); !st) return fail(st.error());
    report(logf, textf("  설치     %s (키 설정 새로 만듦)", optionsPath));
    // The file holds every downloaded byte, but the count covers only lines with a key.
    return int64_t(optionLines(*fetched).size());
  }

  OptionsMerge merged = mergeOptionsText(*existing, *fetched);
  if (merged.added.empty()) {
    report(logf, textf("  최신     %s (키 설정 모두 있음)", optionsPath));
    return 0;
  }
  std::string joined;
  for (const std::string& line : merged.added) {
    if (!joined.empty()) joined += ", ";
    joined += line;
  }
  if (auto st = writeFileAtomic(optionsPath, merged.text); !st) return fail(st.error());
  report(logf, textf("  덧붙임   %s (키 설정 %d줄: %s)", optionsPath, merged.added.size(), joined));
  return int64_t(merged.added.size());
}

}  // namespace tolvana
