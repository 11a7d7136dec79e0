#include "support/e2e.h"

#include "base/files.h"
#include "pack/digest.h"
#include "support/builders.h"

namespace tolvana::test {

E2E::E2E() {
  (void)mkdirAll(mcDir());
  exe = installBinary(home.path() + "/../bin");
}

std::string E2E::mcDir() const { return home.file("Library/Application Support/minecraft"); }
std::string E2E::gameDir() const { return mcDir() + "/tolvana/" + pack.profileName; }
std::string E2E::log() const { return slurp(exe.substr(0, exe.rfind('/')) + "/TolvanaInstaller.log"); }

BinaryRun E2E::install(const std::vector<std::string>& extraArgs, RunOptions opts) {
  std::vector<std::string> args{"-manifest", pack.manifestURL()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  opts.env.emplace("TOLVANA_FABRIC_META", pack.base());
  opts.env.emplace("TOLVANA_MODRINTH_API", pack.base() + "/modrinth");
  opts.env.emplace("HOME", home.path());
  opts.env.emplace("TMPDIR", home.tmp());
  // Keep macOS dialogs out of terminal runs unless a test puts a fake osascript on PATH.
  opts.env.emplace("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  return runBinary(exe, args, opts);
}

namespace {
const char kPartialFolder[] = ".tolvana-partial/";
}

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

}  // namespace tolvana::test
