/*
 * Builds the script from fixed text, with extraLines spliced in after the call is recorded and
 * before the canned answer, so those lines can already use $d and $n.
 */
#include "support/fake_osascript.h"

#include <sys/stat.h>

#include "base/files.h"

namespace tolvana::test {

bool writeFakeOsascript(const std::string& dir, const std::string& extraLines) {
  // With no count file yet, cat fails and echo gives 0, so the first call is number 1.
  const std::string script = R"SH(#!/bin/sh
d=$(dirname "$0")
n=$(( $(cat "$d/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$d/count"
echo "$#" > "$d/argc.$n"
printf '%s' "$1" > "$d/arg1.$n"
printf '%s' "$2" > "$d/script.$n"
)SH" + extraLines + R"SH(
[ -f "$d/out.$n" ] && cat "$d/out.$n"
[ -f "$d/err.$n" ] && cat "$d/err.$n" >&2
[ -f "$d/status.$n" ] && exit "$(cat "$d/status.$n")"
exit 0
)SH";
  const std::string path = dir + "/osascript";
  return writeFile(path, script) && ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace tolvana::test
