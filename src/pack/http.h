// The one HTTP GET of the process, on a single shared libcurl handle (connections are reused
// between requests). Every request sends "User-Agent: TolvanaInstaller/1.0", follows redirects,
// uses proxies from the environment, verifies TLS and has a total time limit (5 minutes unless
// TOLVANA_HTTP_TIMEOUT_MS or setHttpTimeout says otherwise). Only status 200 succeeds; any other
// status is the error "HTTP %d (%s)" with the status and the URL, and its body is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolvana {

Result<std::string> httpGet(const std::string& url);
// The same GET, filling body (cleared first; its capacity is kept, so a caller can reuse one
// buffer for many downloads) and handing each piece of the body to onChunk as it arrives. On
// failure body holds whatever had arrived and must not be used.
// The bytes of the body so far and its whole size (0 while unknown), as the transfer runs.
using ByteProgressFn = std::function<void(int64_t done, int64_t total)>;

Status httpGetInto(const std::string& url, std::string& body,
                   const std::function<void(std::string_view)>& onChunk = nullptr,
                   const ByteProgressFn& onProgress = nullptr);
void setHttpTimeout(long milliseconds);  // for tests; 0 restores the default

}  // namespace tolvana
