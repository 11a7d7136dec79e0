/*
 * Turns names into comparable forms through utf8proc. Both public functions answer pure ASCII
 * directly and send other text through mapped, whose nullopt makes them fall back to the input
 * bytes (nfc) or to ASCII lowering (nameKey).
 */
#include "base/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/strings.h"

namespace tolvana {

namespace {

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// s mapped by utf8proc with the options; nullopt when s is not valid UTF-8.
std::optional<std::string> mapped(std::string_view s, int options) {
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()), &out,
                   static_cast<utf8proc_option_t>(options));
  // A negative count is utf8proc's error code; no buffer is handed over then, so there is nothing
  // to free.
  if (n < 0) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  // utf8proc allocates the result with malloc, so it is released with free once the bytes are
  // copied.
  std::free(out);
  return text;
}

}  // namespace

std::string nfc(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE).value_or(std::string(s));
}

std::string nameKey(std::string_view s) {
  if (isAscii(s)) return asciiLower(s);
  return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD).value_or(asciiLower(s));
}

}  // namespace tolvana
