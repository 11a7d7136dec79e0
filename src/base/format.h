// The small printf-style formatter behind every message and log line. Placeholders:
// %s text, %d integer, %3d integer right-aligned in three columns, %v any value in its plain
// form (an error as its message, a flag as true/false), %q a quoted text, %w an error whose
// message is written and which becomes the cause of the Error built by errorf, %% a percent.
// A placeholder without a matching argument is written as "%!s(MISSING)"; surplus arguments
// are appended as "%!(EXTRA ...)". Formatting never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tolvana {

class FmtArg {
 public:
  FmtArg(const std::string& s) : v_(s) {}
  FmtArg(std::string_view s) : v_(std::string(s)) {}
  FmtArg(const char* s) : v_(std::string(s ? s : "")) {}
  FmtArg(bool b) : v_(b) {}
  FmtArg(int i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(unsigned i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(unsigned long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(const Error& e) : v_(e) {}

  const std::variant<std::string, int64_t, bool, Error>& value() const { return v_; }

 private:
  std::variant<std::string, int64_t, bool, Error> v_;
};

std::string formatv(std::string_view fmt, const std::vector<FmtArg>& args, const Error** wrapped = nullptr);

template <class... A>
std::string textf(std::string_view fmt, const A&... args) {
  return formatv(fmt, std::vector<FmtArg>{FmtArg(args)...});
}

// Builds an Error from a format; the argument used by the first %w becomes its cause.
template <class... A>
Error errorf(std::string_view fmt, const A&... args) {
  const Error* wrapped = nullptr;
  std::vector<FmtArg> list{FmtArg(args)...};
  std::string msg = formatv(fmt, list, &wrapped);
  if (wrapped) return Error(std::move(msg), *wrapped);
  return Error(std::move(msg));
}

// The quoted form of %q: double quotes, a backslash before " and \, control characters and
// invalid UTF-8 bytes as escapes (\n, \t, \x01, ...).
std::string quote(std::string_view s);

}  // namespace tolvana
