// libFuzzer target for the options file merge. The input is the player's options text, a NUL
// byte, then the pack's options text. optionLines must give exactly the keyed pieces of the
// text between line feeds, trailing carriage returns removed; the merge must keep the player's
// text byte for byte as its beginning, add only the first pack line of each key the player's
// text lacks (in the pack's order, each on its own line), and add nothing else.
// fuzz-sources: fuzz/offline.cpp -lcrypto
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "gamedir/options_merge.h"

using namespace tolvana;
using fuzzutil::broken;

namespace {

constexpr const char* kName = "options_merge_fuzz";

// Every piece of text between line feeds, trailing carriage returns removed.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  for (auto& p : out)
    while (!p.empty() && p.back() == '\r') p.pop_back();
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void checkKey(std::string_view line, const std::string& key) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    if (!key.empty()) broken(kName, "a key for a line without a colon");
    return;
  }
  if (!key.empty() && (isSpace(key.front()) || isSpace(key.back()))) broken(kName, "a key with white space around it");
  if (key.find(':') != std::string::npos) broken(kName, "a key with a colon in it");
  std::string_view before = line.substr(0, colon);
  if (!key.empty() && before.find(key) == std::string_view::npos) broken(kName, "a key that is not before the colon");
  bool blank = true;
  for (char c : before) blank = blank && isSpace(c);
  if (blank != key.empty()) broken(kName, "a key empty for a line that has one, or the reverse");
}

std::vector<std::string> checkedLines(std::string_view text) {
  std::vector<std::string> want;
  for (const auto& p : pieces(text)) {
    std::string key = optionKey(p);
    checkKey(p, key);
    if (!key.empty()) want.push_back(p);
  }
  if (optionLines(text) != want) broken(kName, "optionLines differs from the keyed pieces of the text");
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  std::string_view existing = in.substr(0, nul);
  std::string_view pack = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);

  std::vector<std::string> have = checkedLines(existing);
  std::vector<std::string> offered = checkedLines(pack);

  std::set<std::string> keys;
  for (const auto& l : have) keys.insert(optionKey(l));
  std::vector<std::string> want;
  for (const auto& l : offered)
    if (keys.insert(optionKey(l)).second) want.push_back(l);

  OptionsMerge m = mergeOptionsText(existing, pack);
  if (m.added != want) broken(kName, "added lines are not the pack's lines with missing keys");
  if (!m.text.starts_with(existing)) broken(kName, "the player's text is not kept as the beginning");
  if (want.empty()) {
    if (m.text != existing) broken(kName, "the text changed with nothing to add");
    return 0;
  }
  const std::string eol = existing.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string tail = m.text.substr(existing.size());
  std::string expectTail = (!existing.empty() && existing.back() != '\n') ? eol : "";
  for (const auto& l : want) expectTail += l + eol;
  if (tail != expectTail) broken(kName, "something other than the added lines was appended");

  // The merged text holds the player's lines unchanged, then the added ones; merging again adds nothing.
  std::vector<std::string> all = have;
  all.insert(all.end(), want.begin(), want.end());
  if (optionLines(m.text) != all) broken(kName, "the merged text does not read as the old lines plus the new");
  OptionsMerge again = mergeOptionsText(m.text, pack);
  if (!again.added.empty() || again.text != m.text) broken(kName, "merging twice adds again");
  return 0;
}
