// Errors as values: an Error carries the finished message and, optionally, the error it wraps
// (what a "%w" placeholder wrapped), so callers can look for a cause. Result<T> is the usual
// return type; Status is a Result without a value.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvana {

struct Error {
  std::string msg;                     // the complete message, causes included
  std::shared_ptr<const Error> cause;  // the wrapped error, if any
  int sysErrno = 0;                    // errno for system errors, else 0

  Error() = default;
  explicit Error(std::string m) : msg(std::move(m)) {}
  Error(std::string m, Error wrapped)
      : msg(std::move(m)), cause(std::make_shared<const Error>(std::move(wrapped))) {}

  const std::string& message() const { return msg; }

  // True when this error or any error it wraps has exactly this message.
  bool hasCause(const std::string& m) const {
    for (const Error* e = this; e; e = e->cause.get())
      if (e->msg == m) return true;
    return false;
  }
  // True when this error or any error it wraps is a system error with this errno.
  bool hasErrno(int err) const {
    for (const Error* e = this; e; e = e->cause.get())
      if (e->sysErrno == err) return true;
    return false;
  }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string msg) { return std::unexpected<Error>(Error(std::move(msg))); }

// The value of r passed through f, or r's error: what std::expected::transform does where the
// standard library has it (libstdc++ 12 has not). For a read whose value only changes form:
//   return mapValue(readU16(), [](uint16_t v) { return static_cast<int16_t>(v); });
template <class T, class F>
auto mapValue(Result<T>&& r, F&& f) -> Result<std::invoke_result_t<F, T&&>> {
  if (!r) return fail(std::move(r).error());
  return std::forward<F>(f)(std::move(*r));
}

// A system error in the usual form "op path: strerror(err)", e.g.
// "open /x/y: No such file or directory".
Error sysError(const std::string& op, const std::string& path, int err);

}  // namespace tolvana
