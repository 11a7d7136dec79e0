#include "pack_tool/tool.h"

#include <cstdio>

#include "base/format.h"
#include "core/options.h"
#include "pack_tool/build.h"
#include "pack_tool/check.h"

namespace tolvana {

namespace {

constexpr const char* kCommands =
    "사용법:\n"
    "  tolvana-pack build SRC -base-url URL -out DIR [-name NAME] [-minecraft VERSION] [-loader VERSION]\n"
    "  tolvana-pack check URL|FILE\n";

void writeTo(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

void printLine(const std::string& line) { writeTo(stdout, line + "\n"); }

// Parses options around one positional argument; status 2 (with the usage) when they are bad or
// the argument is missing, -1 when parsing went well.
int parseCommand(OptionSet& o, std::vector<std::string> args, std::string& positional) {
  auto bad = [&](const std::string& why) {
    writeTo(stderr, (why.empty() ? "" : why + "\n") + kCommands + o.usage());
    return 2;
  };
  auto outcome = o.parse(args);
  if (outcome == OptionSet::Outcome::Ok && !o.rest().empty()) {
    positional = o.rest().front();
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
  if (positional.empty()) return bad("인자가 없습니다");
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
  BuildOptions b;
  if (int st = parseCommand(o, args, b.source); st >= 0) return st;
  b.baseURL = o.text("base-url");
  b.out = o.text("out");
  b.name = o.text("name");
  b.minecraft = o.text("minecraft");
  b.loader = o.text("loader");
  for (const char* required : {"base-url", "out"}) {
    if (!o.text(required).empty()) continue;
    writeTo(stderr, textf("-%s 이 필요합니다\n", required) + kCommands + o.usage());
    return 2;
  }
  if (auto st = buildPack(b, printLine); !st) return failed(st.error());
  return 0;
}

int runCheck(const std::vector<std::string>& args) {
  OptionSet o("tolvana-pack check");
  std::string source;
  if (int st = parseCommand(o, args, source); st >= 0) return st;
  auto bytes = readManifestSource(source);
  if (!bytes) return failed(errorf("설치 정보를 받지 못했습니다(%s): %w", source, bytes.error()));
  auto m = parseManifest(*bytes);
  if (!m) return failed(m.error());
  printLine(textf("설치 정보 %s: %s (마인크래프트 %s, Fabric %s)", source, m->name, m->minecraft, m->loader.version));
  return checkFiles(std::move(*m), printLine).ok() ? 0 : 1;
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
  if (cmd == "-h" || cmd == "-help" || cmd == "--help" || cmd == "help") {
    writeTo(stdout, kCommands);
    return 0;
  }
  writeTo(stderr, textf("알 수 없는 명령: %s\n", cmd) + kCommands);
  return 2;
}

}  // namespace tolvana
