/*
 * Answers a plain GET by queueing the URL on a short-lived Transfers and waiting for that one
 * answer, and holds the request time limit and the checked curl options.
 */
#include "pack/http.h"

#include <cstdlib>
#include <initializer_list>

#include "base/format.h"
#include "pack/http_options.h"

#include "pack/transfers.h"

namespace tolvana {

namespace {

constexpr long kDefaultTimeoutMs = 5 * 60 * 1000;
long gTimeoutOverride = 0;

// curl_easy_setopt is variadic, so value must already have the type the option reads: a numeric
// option needs 1L, not 1.
template <class T>
Status require(CURL* c, CURLoption opt, const char* name, T value) {
  CURLcode rc = curl_easy_setopt(c, opt, value);
  if (rc == CURLE_OK) return {};
  return fail(
      textf("libcurl %s refused %s: %s", curl_version_info(CURLVERSION_NOW)->version, name, curl_easy_strerror(rc)));
}

}  // namespace

// The braced list is built before the loop starts, so all six options are tried and the first
// refusal in list order is returned.
Status applySafetyOptions(CURL* c, const SafetyOptions& o) {
  for (Status st : {require(c, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", o.protocols),
                    require(c, CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", o.protocols),
                    require(c, CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 1L),
                    require(c, CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", o.maxRedirects),
                    require(c, CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L),
                    require(c, CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L)})
    if (!st) return st;
  return {};
}

long httpTimeoutMs() {
  if (gTimeoutOverride > 0) return gTimeoutOverride;
  if (const char* v = std::getenv("TOLVANA_HTTP_TIMEOUT_MS"); v && *v) {
    // strtol stops at the first non-digit: "600ms" gives 600, while "abc" gives 0 and falls
    // through to the default.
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
