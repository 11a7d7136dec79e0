// In-process timings for the benchmark script: the server-list entry and the options merge on
// generated inputs of a given size, and detection over a prepared home folder. Prints the median
// wall time in seconds of the given number of repetitions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "gamedir/options_merge.h"
#include "launchers/launcher.h"
#include "pack/manifest.h"
#include "serverlist/server_entry.h"

using namespace tolvana;

namespace {

// One uncompressed servers.dat with n entries, written byte by byte.
std::string serversDat(int n) {
  // High byte first: the length 7 of "servers" becomes 00 07.
  auto be16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xff);
  };
  // Also high byte first, so a count of 300 becomes 00 00 01 2c.
  auto be32 = [](std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  // The prefix counts bytes, not characters, and no terminator follows the text.
  auto str = [&](std::string& s, const std::string& v) {
    be16(s, static_cast<unsigned>(v.size()));
    s += v;
  };
  std::string s;
  s += '\x0a';
  str(s, "");
  s += '\x09';
  str(s, "servers");
  // The list states its element type and count once, so the entries below carry no tag byte or
  // name of their own.
  s += '\x0a';
  be32(s, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    s += '\x08';
    str(s, "name");
    str(s, "Server " + std::to_string(i));
    s += '\x08';
    str(s, "ip");
    str(s, "host" + std::to_string(i) + ".example:25565");
    s += '\x01';
    str(s, "acceptTextures");
    s += '\x01';
    // Ends the entry. Appending a char keeps the zero byte, where a string literal would append
    // nothing.
    s += '\x00';
  }
  // Closes the root compound. The list needs no end byte because its count bounds it.
  s += '\x00';
  return s;
}

// Everything inside f is timed. The upper middle sample is returned: with 4 repetitions that is
// index 2, the third smallest.
template <class F>
double median(int reps, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_tool servers|options|detect N REPS\n");
    return 2;
  }
  std::string what = argv[1];
  int n = std::atoi(argv[2]), reps = std::atoi(argv[3]);
  auto dir = TempDir::create("tolvana-bench-");
  if (!dir) return 1;
  LogFn quiet = [](const std::string&) {};
  double secs = 0;
  if (what == "servers") {
    std::string bytes = serversDat(n);
    // The file is rewritten before each call, so no repetition starts from the list the previous
    // one left. That write is part of the measured time.
    secs = median(reps, [&] {
      (void)writeFile(join(dir->path(), "servers.dat"), bytes);
      ensureServerEntry(dir->path(), "톨바나", "play.tolvana.example", quiet);
    });
  } else if (what == "options") {
    std::string player;
    for (int i = 0; i < n; ++i) player += "key_key.player" + std::to_string(i) + ":key.keyboard." + std::to_string(i) + "\n";
    std::string packOpts;
    // No key here occurs in the player's text, so the merge has n lines to add.
    for (int i = 0; i < n; ++i) packOpts += "key_key.pack" + std::to_string(i) + ":key.keyboard.p\n";
    (void)writeFile(join(dir->path(), "pack-options.txt"), packOpts);
    Manifest m;
    m.minecraft = "1.21.1";
    m.loader = {"fabric", "0.16.10"};
    File f;
    f.path = "options.txt";
    f.url = "file://" + join(dir->path(), "pack-options.txt");
    m.files.push_back(f);
    const char* url = std::getenv("TOLVANA_BENCH_OPTIONS_URL");
    // Replaces the local file as the source of the pack's options.
    if (url) m.files[0].url = url;
    // The player's text is restored each time, because merging into an already merged file would
    // find nothing to add.
    secs = median(reps, [&] {
      (void)writeFile(join(dir->path(), "options.txt"), player);
      (void)mergeOptionsFile(m, join(dir->path(), "options.txt"), quiet);
    });
  } else if (what == "detect") {
    Manifest m;
    m.minecraft = "1.21.1";
    m.loader = {"fabric", "0.16.10"};
    m.name = m.profileName = "Tolvana 1.21.1";
    // Done once, outside the timed part.
    registerLaunchers();
    secs = median(reps, [&] {
      resetDetectNotes();
      auto targets = detectAll(m);
      // An empty result aborts, so a home folder without launchers cannot pass for a fast run.
      if (targets.empty()) std::abort();
    });
  } else {
    return 2;
  }
  std::printf("%.6f\n", secs);
  return 0;
}
