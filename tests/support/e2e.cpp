/*
 * Sets up a sandbox for running the installer: a home with the launcher's folder, a copied binary
 * beside it and a fake server for the pack and the APIs. Runs go through one method that points
 * the binary at that server and home. The free functions make file contents and sort partial
 * downloads out of snapshots.
 */
#include "support/e2e.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "pack/digest.h"
#include "support/builders.h"

namespace tolvana::test {

E2E::E2E() {
  (void)mkdirAll(mcDir());
  exe = installBinary(home.path() + "/../bin");
}

std::string E2E::mcDir() const { return home.file("Library/Application Support/minecraft"); }

// Gives the launcher one profile that uses Fabric and its own game folder, with the version's JSON
// in place, and returns that folder. The folder itself is not created here.
std::string E2E::existingFabricProfile(const std::string& gameRel) {
  const std::string fabricId = "fabric-loader-0.16.9-1.21.1";
  const std::string game = home.file(gameRel);
  const std::string versionDir = mcDir() + "/versions/" + fabricId;
  if (!mkdirAll(versionDir) || !writeFile(versionDir + "/" + fabricId + ".json", "{}") ||
      !writeFile(mcDir() + "/launcher_profiles.json",
                 R"({"profiles":{"p1":{"name":"Mine","type":"custom","lastVersionId":")" + fabricId +
                     R"(","gameDir":")" + game + R"("}}})"))
    ADD_FAILURE() << "could not write the official launcher's profile";
  return game;
}
std::string E2E::gameDir() const { return mcDir() + "/tolvana/" + pack.profileName; }
std::string E2E::log() const { return slurp(exe.substr(0, exe.rfind('/')) + "/TolvanaInstaller.log"); }

BinaryRun E2E::install(const std::vector<std::string>& extraArgs, RunOptions opts) {
  std::vector<std::string> args{"-manifest", pack.manifestURL()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // emplace leaves an existing entry alone, so a test can override any of these defaults through
  // opts.env.
  opts.env.emplace("TOLVANA_FABRIC_META", pack.base());
  opts.env.emplace("TOLVANA_MODRINTH_API", pack.base() + "/modrinth");
  opts.env.emplace("HOME", home.path());
  opts.env.emplace("TMPDIR", home.tmp());
  // Keep macOS dialogs out of terminal runs unless a test puts a fake osascript on PATH.
  opts.env.emplace("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  return runBinary(exe, args, opts);
}

namespace {
// An array rather than a pointer, so that sizeof - 1 gives the text's length below.
const char kPartialFolder[] = ".tolvana-partial/";
}

// Drops a partial only if it is named after the SHA-512 of one of the files and holds a prefix of
// that file's content. Partials with wrong bytes or unknown names stay, and so show up in a
// comparison.
Snapshot withoutPartials(Snapshot s, const std::vector<PackFile>& files) {
  for (auto it = s.begin(); it != s.end();) {
    bool ours = false;
    if (size_t k = it->first.find(kPartialFolder); k != std::string::npos) {
      const std::string name = it->first.substr(k + sizeof(kPartialFolder) - 1);
      for (const auto& f : files)
        ours =
            ours || (name == "sha512-" + *Hash{"sha512", ""}.sum(f.content) &&
                     f.content.compare(0, it->second.size(), it->second) == 0 && it->second.size() <= f.content.size());
    }
    it = ours ? s.erase(it) : std::next(it);
  }
  return s;
}

size_t partialCount(const Snapshot& s) {
  size_t n = 0;
  for (const auto& [path, bytes] : s) n += path.find(kPartialFolder) != std::string::npos;
  return n;
}

std::string fabricJar(const std::string& modID, const std::string& extra) {
  return zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":")" + modID + R"(","version":"1.0.0"})"},
                   {"assets/" + modID + "/data.txt", "payload " + extra}});
}

// A xorshift generator with a fixed seed, so each call gives the same bytes, and they hardly
// compress. The seed must not be zero, or every byte would be zero.
std::string noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace tolvana::test
