// The verified download: downloadTo holds the body in memory, checks it against the expected
// digest, and only then writes dest + ".part" and renames it over dest. On any failure dest is
// left as it was and no ".part" file remains.
#pragma once

#include <string>

#include "base/error.h"
#include "pack/digest.h"
#include "pack/http.h"

namespace tolvana {

// Fetches url with httpGet, checks the body against hash (unchecked when hash is empty), then
// creates the parent folders (0755), writes dest + ".part" (0644) and renames it over dest; the
// digest of the new file is remembered. onProgress, when given, follows the transfer's bytes.
Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash,
                  const ByteProgressFn& onProgress = nullptr);

}  // namespace tolvana
