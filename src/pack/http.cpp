#include "pack/http.h"

#include <cstdlib>

#include "pack/transfers.h"

namespace tolvana {

namespace {

constexpr long kDefaultTimeoutMs = 5 * 60 * 1000;
long gTimeoutOverride = 0;

}  // namespace

long httpTimeoutMs() {
  if (gTimeoutOverride > 0) return gTimeoutOverride;
  if (const char* v = std::getenv("TOLVANA_HTTP_TIMEOUT_MS"); v && *v) {
    long t = std::strtol(v, nullptr, 10);
    if (t > 0) return t;
  }
  return kDefaultTimeoutMs;
}

void setHttpTimeout(long milliseconds) { gTimeoutOverride = milliseconds; }

Result<std::string> httpGet(const std::string& url) {
  Transfers t;
  return t.waitAnswer(t.addAnswer(url));
}

}  // namespace tolvana
