#include "pack_tool/tool.h"

#include <cstdio>
#include <initializer_list>

#include "base/files.h"
#include "base/format.h"
#include "core/options.h"
#include "pack_tool/build.h"
#include "pack_tool/check.h"
#include "pack_tool/signing.h"

namespace tolvana {

namespace {

constexpr const char* kCommands =
    "사용법:\n"
    "  tolvana-pack build SRC -base-url URL -out DIR [-name NAME] [-minecraft VERSION] [-loader VERSION] [-key KEY]\n"
    "  tolvana-pack check URL|FILE [-keys KEYS]\n"
    "  tolvana-pack keygen -out KEY\n"
    "  tolvana-pack sign MANIFEST -key KEY\n";

void writeTo(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

void printLine(const std::string& line) { writeTo(stdout, line + "\n"); }

// Parses options around one positional argument (none when positional is null); status 2 (with
// the usage) when they are bad or the argument is missing, -1 when parsing went well.
int parseCommand(OptionSet& o, std::vector<std::string> args, std::string* positional) {
  auto bad = [&](const std::string& why) {
    writeTo(stderr, (why.empty() ? "" : why + "\n") + kCommands + o.usage());
    return 2;
  };
  auto outcome = o.parse(args);
  if (outcome == OptionSet::Outcome::Ok && !o.rest().empty() && positional) {
    *positional = o.rest().front();
    args.erase(args.end() - static_cast<long>(o.rest().size()));
    outcome = o.parse(args);
    if (outcome == OptionSet::Outcome::Ok && !o.rest().empty())
      return bad(textf("인자가 너무 많습니다: %s", o.rest().front()));
  }
  if (outcome == OptionSet::Outcome::Help) {
    writeTo(stdout, std::string(kCommands) + o.usage());
    return 0;
  }
  if (outcome == OptionSet::Outcome::Bad) return bad(o.error());
  if (!positional && !o.rest().empty()) return bad(textf("인자가 너무 많습니다: %s", o.rest().front()));
  if (positional && positional->empty()) return bad("인자가 없습니다");
  return -1;
}

// Status 2 with the usage when one of the named options is empty, else -1.
int requireOptions(const OptionSet& o, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!o.text(name).empty()) continue;
    writeTo(stderr, textf("-%s 이 필요합니다\n", name) + kCommands + o.usage());
    return 2;
  }
  return -1;
}

int failed(const Error& e) {
  writeTo(stderr, "[실패] " + e.message() + "\n");
  return 1;
}

int runBuild(const std::vector<std::string>& args) {
  OptionSet o("tolvana-pack build");
  o.addText("base-url", "", "DIR 을 올릴 웹 주소 (필수)");
  o.addText("out", "", "만들 폴더; 없거나 비어 있어야 합니다 (필수)");
  o.addText("name", "", "팩 이름 (tolvana-pack.json 보다 우선)");
  o.addText("minecraft", "", "마인크래프트 버전 (tolvana-pack.json 보다 우선)");
  o.addText("loader", "", "Fabric 로더 버전 (tolvana-pack.json 보다 우선)");
  o.addText("key", "", "설치 정보에 서명할 개인 키 (PEM, keygen 으로 만든 것)");
  BuildOptions b;
  if (int st = parseCommand(o, args, &b.source); st >= 0) return st;
  if (int st = requireOptions(o, {"base-url", "out"}); st >= 0) return st;
  b.baseURL = o.text("base-url");
  b.out = o.text("out");
  b.name = o.text("name");
  b.minecraft = o.text("minecraft");
  b.loader = o.text("loader");
  b.keyPath = o.text("key");
  if (auto st = buildPack(b, printLine); !st) return failed(st.error());
  return 0;
}

int runCheck(const std::vector<std::string>& args) {
  OptionSet o("tolvana-pack check");
  o.addText("keys", "", "서명을 확인할 공개 키들 (TOLVANA_MANIFEST_KEYS 와 같은 형식)");
  std::string source;
  if (int st = parseCommand(o, args, &source); st >= 0) return st;
  auto bytes = readManifestSource(source);
  if (!bytes) return failed(errorf("설치 정보를 받지 못했습니다(%s): %w", source, bytes.error()));
  auto m = parseManifest(*bytes);
  if (!m) return failed(m.error());
  printLine(textf("설치 정보 %s: %s (마인크래프트 %s, Fabric %s)", source, m->name, m->minecraft, m->loader.version));
  size_t problems = 0;
  if (!o.text("keys").empty()) {
    if (auto st = checkSourceSignature(source, *bytes, o.text("keys")); st) {
      printLine(textf("  ✓ 서명 %s.sig", source));
    } else {
      printLine(textf("  ✗ 서명 %s.sig: %v", source, st.error()));
      ++problems;
    }
  }
  return checkFiles(std::move(*m), printLine, problems).ok() ? 0 : 1;
}

int runKeygen(const std::vector<std::string>& args) {
  OptionSet o("tolvana-pack keygen");
  o.addText("out", "", "새 개인 키를 쓸 파일 (이미 있으면 거부)");
  if (int st = parseCommand(o, args, nullptr); st >= 0) return st;
  if (int st = requireOptions(o, {"out"}); st >= 0) return st;
  auto pub = generateKeyFile(o.text("out"));
  if (!pub) return failed(pub.error());
  printLine(*pub);
  return 0;
}

int runSign(const std::vector<std::string>& args) {
  OptionSet o("tolvana-pack sign");
  o.addText("key", "", "개인 키 (PEM)");
  std::string manifest;
  if (int st = parseCommand(o, args, &manifest); st >= 0) return st;
  if (int st = requireOptions(o, {"key"}); st >= 0) return st;
  auto bytes = readFile(manifest);
  if (!bytes) return failed(bytes.error());
  auto sig = signWithKeyFile(o.text("key"), *bytes);
  if (!sig) return failed(sig.error());
  if (auto st = writeFileVia(manifest + ".sig", *sig, ".tolvana-pack.tmp"); !st) return failed(st.error());
  printLine(textf("서명했습니다: %s.sig", manifest));
  return 0;
}

}  // namespace

int packToolMain(const std::vector<std::string>& args) {
  if (args.empty()) {
    writeTo(stderr, kCommands);
    return 2;
  }
  const std::string& cmd = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "build") return runBuild(rest);
  if (cmd == "check") return runCheck(rest);
  if (cmd == "keygen") return runKeygen(rest);
  if (cmd == "sign") return runSign(rest);
  if (cmd == "-h" || cmd == "-help" || cmd == "--help" || cmd == "help") {
    writeTo(stdout, kCommands);
    return 0;
  }
  writeTo(stderr, textf("알 수 없는 명령: %s\n", cmd) + kCommands);
  return 2;
}

}  // namespace tolvana
