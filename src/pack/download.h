// The verified download of one file on its own, on the transfer engine (pack/transfers.h): the
// body streams into a temporary file while its digest is computed, and only a body that matches
// the expected digest and size takes the name dest. On any failure dest is left as it was and no
// temporary file remains.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "pack/digest.h"
#include "pack/http.h"

namespace tolvana {

// Fetches url, checks the body against hash (unchecked when hash is empty) and size (unchecked
// when 0; a longer body fails at size + 1 bytes), then creates the parent folders (0755) and
// renames the temporary file (0644) over dest; the digest of the new file is remembered.
Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash, int64_t size = 0);

}  // namespace tolvana
