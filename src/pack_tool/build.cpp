/*
 * Building runs in two stages: planning collects the files and computes the complete manifest in
 * memory, and writing then puts that plan into the output folder. A source folder is walked,
 * sorted and hashed in place, while an .mrpack supplies a ready manifest plus override bytes. Both
 * routes end in finishPlan, which fixes the manifest bytes that are later signed and written
 * unchanged. Source, key and validation errors therefore surface before the output folder is
 * touched.
 */
#include "pack_tool/build.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "pack/digest.h"
#include "pack_tool/description.h"
#include "pack_tool/manifest_writer.h"
#include "pack_tool/mrpack.h"
#include "pack_tool/signing.h"

namespace tolvana {

namespace {

constexpr const char* kTmpSuffix = ".tolvana-pack.tmp";

// Every regular file below root, as paths relative to it; dot names and the description are
// left out, anything that is neither a folder nor a regular file is refused.
Status collectFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
  // An empty rel means root itself, so recursion begins with "" and paths never gain a leading
  // slash: "mods" and "a.jar" become "mods/a.jar".
  auto entries = listDir(rel.empty() ? root : join(root, rel));
  if (!entries) return fail(entries.error());
  for (const DirEntry& e : *entries) {
    if (e.name.starts_with('.')) continue;
    const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
    // Only the description at the top is skipped; the same name in a subfolder is an ordinary pack
    // file.
    if (rel.empty() && e.name == kDescriptionName) continue;
    // Tested before isDir, so a link to a folder is refused rather than walked. Dot names were
    // skipped above, so a link with such a name causes no refusal.
    if (e.isSymlink) return fail(textf("%s: 심볼릭 링크는 팩에 넣을 수 없습니다", join(root, path)));
    if (e.isDir) {
      if (auto st = collectFiles(root, path, out); !st) return st;
    } else if (e.isRegular) {
      out.push_back(path);
    } else {
      return fail(textf("%s: 일반 파일이 아니라 팩에 넣을 수 없습니다", join(root, path)));
    }
  }
  return {};
}

// Size and digest are taken from the source now and not computed again when the file is placed, so
// the source must not change between planning and writing. The overwrite mode and key are left for
// planFolder to fill in.
Result<File> describedFile(const std::string& source, const std::string& path, const BuildOptions& opts) {
  File f;
  f.path = path;
  f.url = publishedURL(opts.baseURL, path);
  auto info = statPath(source);
  if (!info) return fail(info.error());
  f.size = info->size;
  auto digest = Hash{"sha512", ""}.sumFile(source);
  if (!digest) return fail(digest.error());
  f.sha512 = *digest;
  return f;
}

void applyOverrides(Manifest& m, const BuildOptions& opts) {
  if (!opts.name.empty()) m.name = opts.name;
  if (!opts.minecraft.empty()) m.minecraft = opts.minecraft;
  if (!opts.loader.empty()) {
    // The type defaults only when the description gave none. A described "forge" stays "forge"
    // with the new version, and parseManifest then decides on it.
    if (m.loader.type.empty()) m.loader.type = "fabric";
    m.loader.version = opts.loader;
  }
}

// The checks every plan passes before anything is written: publishable paths, no path twice,
// and the installer's own validation of the very bytes that will be published.
Status finishPlan(PackPlan& plan) {
  std::set<std::string> seen;
  for (const File& f : plan.manifest.files) {
    if (auto why = packPathProblem(f.path)) return fail(textf("%q: %s", f.path, *why));
    if (f.path == "manifest.json" || f.path == "manifest.json.sig")
      return fail(textf("%q: 설치 정보 파일과 이름이 같아 팩에 넣을 수 없습니다", f.path));
    if (!seen.insert(f.path).second) return fail(textf("%q: 같은 경로의 파일이 둘 있습니다", f.path));
  }
  plan.manifest.version = 1;
  // These bytes are what gets signed and written, so a change to the manifest after this point
  // would not reach the output.
  plan.manifestBytes = manifestJson(plan.manifest);
  if (auto m = parseManifest(plan.manifestBytes); !m) return fail(m.error());
  return {};
}

Status placeItem(const PackPlan::Item& item, const std::string& out) {
  const std::string dest = join(out, item.path);
  if (auto st = mkdirAll(dirName(dest)); !st) return st;
  const std::string tmp = dest + kTmpSuffix;
  if (item.sourceFile.empty()) return writeFileVia(dest, item.bytes, kTmpSuffix);
  (void)removeFile(tmp);
  // A hard link cannot cross file systems; when linking fails for whatever reason, the content is
  // copied instead.
  if (::link(item.sourceFile.c_str(), tmp.c_str()) != 0) {
    if (auto st = copyFile(item.sourceFile, tmp); !st) {
      (void)removeFile(tmp);
      return st;
    }
  }
  if (auto st = renamePath(tmp, dest); !st) {
    (void)removeFile(tmp);
    return st;
  }
  return {};
}

// The value tells writePlan whether the folder was already there, which decides how a failure is
// undone.
Result<bool> checkOutput(const std::string& out) {
  if (!exists(out)) return false;
  if (!isDir(out)) return fail(textf("%s: 폴더가 아닙니다", out));
  auto entries = listDir(out);
  if (!entries) return fail(entries.error());
  if (!entries->empty())
    return fail(textf("%s: 비어 있지 않은 폴더에는 만들지 않습니다 (지난 파일이 올라가지 않도록)", out));
  return true;
}

// Keeps the folder itself and ignores errors, since it runs only when a failure is already being
// reported.
void emptyFolder(const std::string& dir) {
  if (auto entries = listDir(dir))
    for (const DirEntry& e : *entries) (void)removeAll(join(dir, e.name));
}

}  // namespace

Result<PackPlan> planFolder(const BuildOptions& opts) {
  auto desc = readDescription(join(opts.source, kDescriptionName));
  if (!desc) return fail(desc.error());
  std::vector<std::string> paths;
  if (auto st = collectFiles(opts.source, "", paths); !st) return fail(st.error());
  // Directory listings have no dependable order; sorting makes the manifest the same for the same
  // files.
  std::sort(paths.begin(), paths.end());
  PackPlan plan;
  plan.manifest = std::move(desc->fields);
  applyOverrides(plan.manifest, opts);
  for (const std::string& path : paths) {
    const std::string source = join(opts.source, path);
    auto f = describedFile(source, path, opts);
    if (!f) return fail(f.error());
    // The first matching rule wins; a file that matches none keeps the default overwrite and key.
    if (const PackRule* rule = firstRule(desc->rules, path)) {
      f->overwrite = rule->overwrite;
      f->key = rule->key;
    }
    plan.manifest.files.push_back(std::move(*f));
    plan.items.push_back({path, source, ""});
  }
  if (auto st = finishPlan(plan); !st) return fail(st.error());
  return plan;
}

Result<PackPlan> planMrpack(const BuildOptions& opts) {
  auto pack = readMrpack(opts.source);
  if (!pack) return fail(pack.error());
  PackPlan plan;
  plan.manifest = std::move(pack->manifest);
  applyOverrides(plan.manifest, opts);
  // Files the index lists are already in the manifest with their own URLs and get no item, so only
  // overrides are placed in the output.
  for (auto& [path, bytes] : pack->overrides) {
    File f;
    f.path = path;
    f.url = publishedURL(opts.baseURL, path);
    f.size = static_cast<int64_t>(bytes.size());
    auto digest = Hash{"sha512", ""}.sum(bytes);
    if (!digest) return fail(digest.error());
    f.sha512 = *digest;
    plan.manifest.files.push_back(std::move(f));
    // Moves the bytes out, so size and digest must be taken before this.
    plan.items.push_back({path, "", std::move(bytes)});
  }
  if (auto st = finishPlan(plan); !st) return fail(st.error());
  return plan;
}

Status writePlan(const PackPlan& plan, const std::string& out) {
  auto existed = checkOutput(out);
  // Returns before undo can run, so a folder refused for having content keeps it.
  if (!existed) return fail(existed.error());
  auto undo = [&] {
    if (*existed)
      emptyFolder(out);
    else
      (void)removeAll(out);
  };
  Status st = mkdirAll(out);
  for (size_t i = 0; st && i < plan.items.size(); ++i) st = placeItem(plan.items[i], out);
  if (st && !plan.signature.empty()) st = writeFileVia(join(out, "manifest.json.sig"), plan.signature, kTmpSuffix);
  // Comes last, so a manifest.json in the output means every file and the signature were already
  // placed.
  if (st) st = writeFileVia(join(out, "manifest.json"), plan.manifestBytes, kTmpSuffix);
  if (!st) undo();
  return st;
}

Status buildPack(const BuildOptions& opts, const LogFn& log) {
  // Whatever is not a folder, a missing path included, is read as an .mrpack and fails there if it
  // cannot be.
  Result<PackPlan> plan = isDir(opts.source) ? planFolder(opts) : planMrpack(opts);
  if (!plan) return fail(plan.error());
  if (!opts.keyPath.empty()) {
    auto sig = signWithKeyFile(opts.keyPath, plan->manifestBytes);
    if (!sig) return fail(sig.error());
    plan->signature = std::move(*sig);
  }
  if (auto st = writePlan(*plan, opts.out); !st) return st;
  for (const File& f : plan->manifest.files) log(textf("  %s", f.path));
  log(textf("만들었습니다: %s (파일 %d개)", join(opts.out, "manifest.json"), plan->manifest.files.size()));
  return {};
}

}  // namespace tolvana
