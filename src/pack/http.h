// The one-answer HTTP GET of the process, on the shared transfer engine (pack/transfers.h), so
// that connections are reused between requests. Every request sends "User-Agent:
// TolvanaInstaller/1.0", follows redirects, uses proxies from the environment, verifies TLS and
// has a total time limit (5 minutes unless TOLVANA_HTTP_TIMEOUT_MS or setHttpTimeout says
// otherwise). Only status 200 succeeds; any other status is the error "HTTP %d (%s)" with the
// status and the URL, and its body is dropped. An answer longer than 32 MiB is an error.
#pragma once

#include <string>

#include "base/error.h"

namespace tolvana {

Result<std::string> httpGet(const std::string& url);
void setHttpTimeout(long milliseconds);  // for tests; 0 restores the default
long httpTimeoutMs();                    // the total time limit of one request

}  // namespace tolvana
