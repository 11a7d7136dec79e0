// libFuzzer target for the clean-up of a typed or pasted folder path (normalizeUserPath) and the
// removal of shell escapes (unescapeShellPath). With HOME and the environment fixed: plain text
// (nothing to strip, no "file://", "$", "~" or "<사용자ID>") comes back unchanged, quotes and
// white space around it are dropped, "~/" leads to the home folder, the result is the same on a
// second call, and unescaping never grows the text and leaves text without a backslash alone.
// fuzz-sources: fuzz/offline.cpp -lcrypto
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "launchers/manual.h"

using namespace tolvana;
using fuzzutil::broken;

namespace {

constexpr const char* kName = "manual_fuzz";
constexpr const char* kHome = "/Users/player";

bool plain(std::string_view s) {
  if (s.empty()) return true;
  for (unsigned char c : s)
    if (c == '"' || c == '\'' || c == '$' || c == '~' || c < 0x21 || c >= 0x80) return false;
  return !s.starts_with("file://");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HOME", kHome, 1);
  setenv("TOLVANA_FUZZ_VAR", "/Volumes/게임 폴더", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string out = normalizeUserPath(in);
  if (normalizeUserPath(in) != out) broken(kName, "two calls give different paths");
  if (plain(in) && out != in) broken(kName, "plain text was changed: [" + in + "] -> [" + out + "]");
  if (plain(in)) {
    for (const std::string& wrapped : {"  \"" + in + "\"\t", "'" + in + "'\n", "\u00a0" + in + "\u3000"})
      if (normalizeUserPath(wrapped) != in) broken(kName, "quotes or space around plain text were not dropped");
    if (!in.empty() && in.front() != '/' && normalizeUserPath("~/" + in) != std::string(kHome) + "/" + in &&
        in.find("/.") == std::string::npos && in.find("//") == std::string::npos && in.back() != '/' &&
        !in.starts_with("."))
      broken(kName, "~/ did not lead into the home folder");
  }

  std::string un = unescapeShellPath(in);
  if (un.size() > in.size()) broken(kName, "unescaping grew the text");
  if (in.find('\\') == std::string::npos && un != in) broken(kName, "text without a backslash was changed");
  size_t backslashes = 0;
  for (char c : in) backslashes += c == '\\';
  if (in.size() - un.size() > backslashes) broken(kName, "unescaping dropped more than the backslashes");
  return 0;
}
