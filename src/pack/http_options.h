// The libcurl options that keep a request safe: HTTP and HTTPS only, also after a redirect; a
// bounded number of redirects; the TLS peer and host verified. Every one is checked, so a
// libcurl that refuses one (too old, built without it) fails the request instead of running it
// without that protection.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace tolvana {

struct SafetyOptions {
  const char* protocols = "http,https";  // for the first request and for every redirect
  long maxRedirects = 10;
};

// Sets the options on c; the error names the option that libcurl refused and why.
Status applySafetyOptions(CURL* c, const SafetyOptions& o = {});

}  // namespace tolvana
