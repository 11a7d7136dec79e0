#include "pack/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "base/format.h"
#include "pack/http_options.h"

namespace tolvana {

namespace {

constexpr long kDefaultTimeoutMs = 5 * 60 * 1000;
long gTimeoutOverride = 0;

long timeoutMs() {
  if (gTimeoutOverride > 0) return gTimeoutOverride;
  if (const char* v = std::getenv("TOLVANA_HTTP_TIMEOUT_MS"); v && *v) {
    long t = std::strtol(v, nullptr, 10);
    if (t > 0) return t;
  }
  return kDefaultTimeoutMs;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// The process-wide handle; kept between requests so that connections are reused.
CURL* sharedHandle() {
  static std::unique_ptr<CURL, CurlDeleter> handle = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return std::unique_ptr<CURL, CurlDeleter>(curl_easy_init());
  }();
  return handle.get();
}

struct Body {
  std::string* data = nullptr;
  const std::function<void(std::string_view)>* onChunk = nullptr;
  const ByteProgressFn* onProgress = nullptr;
  bool reserved = false;
  CURL* curl = nullptr;
};

size_t onData(char* ptr, size_t size, size_t n, void* user) {
  auto* b = static_cast<Body*>(user);
  if (!b->reserved) {
    // Reserve the whole body once, from Content-Length, instead of growing it piece by piece.
    b->reserved = true;
    curl_off_t len = -1;
    if (curl_easy_getinfo(b->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len > 0 &&
        len < (curl_off_t(1) << 34) && static_cast<size_t>(len) > b->data->capacity())
      b->data->reserve(static_cast<size_t>(len));
  }
  b->data->append(ptr, size * n);
  if (*b->onChunk) (*b->onChunk)(std::string_view(ptr, size * n));
  return size * n;
}

int onTransferInfo(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  (*static_cast<Body*>(user)->onProgress)(now, total);
  return 0;
}

template <class T>
Status require(CURL* c, CURLoption opt, const char* name, T value) {
  CURLcode rc = curl_easy_setopt(c, opt, value);
  if (rc == CURLE_OK) return {};
  return fail(
      textf("libcurl %s refused %s: %s", curl_version_info(CURLVERSION_NOW)->version, name, curl_easy_strerror(rc)));
}

}  // namespace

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

void setHttpTimeout(long milliseconds) { gTimeoutOverride = milliseconds; }

Result<std::string> httpGet(const std::string& url) {
  std::string body;
  if (auto st = httpGetInto(url, body); !st) return fail(st.error());
  return body;
}

Status httpGetInto(const std::string& url, std::string& data, const std::function<void(std::string_view)>& onChunk,
                   const ByteProgressFn& onProgress) {
  CURL* c = sharedHandle();
  if (!c) return fail("Get " + quote(url) + ": cannot initialise the HTTP client");
  curl_easy_reset(c);
  data.clear();
  Body body;
  body.data = &data;
  body.onChunk = &onChunk;
  body.onProgress = &onProgress;
  body.curl = c;
  char errbuf[CURL_ERROR_SIZE] = {0};
  if (auto st = applySafetyOptions(c); !st) return fail("Get " + quote(url) + ": " + st.error().message());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "TolvanaInstaller/1.0");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  if (onProgress) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &body);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    // A transfer that failed is reported with curl's reason, whatever status came before it;
    // the status is reported only for a transfer that completed.
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return fail("Get " + quote(url) + ": " + detail);
  }
  if (status != 200) return fail(textf("HTTP %d (%s)", status, url));
  return {};
}

}  // namespace tolvana
