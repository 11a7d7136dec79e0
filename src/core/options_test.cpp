/*
 * Pins the parser's behaviour on a small set of two text options and two switches. One table
 * drives parse() and then the accessors, with a fresh OptionSet for each row, and a second test
 * compares the whole usage text, so any change of wording, order or spacing there shows up.
 */
#include "core/options.h"

#include <gtest/gtest.h>

namespace tolvana {
namespace {

OptionSet options() {
  OptionSet o("TolvanaInstaller");
  o.addText("manifest", "http://d/manifest.json", "매니페스트 URL");
  o.addSwitch("batch", "확인창 없이 콘솔로 진행 (자동화/테스트용)");
  o.addSwitch("list", "설치 가능한 후보만 보여주고 종료 (문제 확인용)");
  // The empty default matters to the usage test: such an option gets no "(default ...)" part.
  o.addText("preview", "", "창 미리보기 그림을 저장할 폴더 (개발용)");
  return o;
}

TEST(Options, Parsing) {
  using O = OptionSet::Outcome;
  // The value columns and rest are compared for Ok rows only, and error for Bad rows only;
  // elsewhere they are fillers.
  struct Case {
    std::vector<std::string> args;
    O outcome;
    bool batch, list;
    const char* manifest;
    const char* preview;
    // Number of leftover arguments. "-batch extra -list" leaves 2, as parsing stops at "extra" and
    // "-list" stays unread; "-- -list" leaves 1, as "--" itself is dropped.
    size_t rest;
    const char* error;
  } cases[] = {
      {{}, O::Ok, false, false, "http://d/manifest.json", "", 0, ""},
      {{"-batch", "--list"}, O::Ok, true, true, "http://d/manifest.json", "", 0, ""},
      {{"-batch=false", "-list=true"}, O::Ok, false, true, "http://d/manifest.json", "", 0, ""},
      {{"-manifest", "-x", "-preview=a=b"}, O::Ok, false, false, "-x", "a=b", 0, ""},
      {{"--manifest=http://m/", "-manifest="}, O::Ok, false, false, "", "", 0, ""},
      {{"-batch", "extra", "-list"}, O::Ok, true, false, "http://d/manifest.json", "", 2, ""},
      {{"-", "-list"}, O::Ok, false, false, "http://d/manifest.json", "", 2, ""},
      {{"--", "-list"}, O::Ok, false, false, "http://d/manifest.json", "", 1, ""},
      {{"-h"}, O::Help, false, false, "", "", 0, ""},
      {{"-batch", "--help"}, O::Help, false, false, "", "", 0, ""},
      {{"-nope"}, O::Bad, false, false, "", "", 0, "flag provided but not defined: -nope"},
      {{"-batch=yes"}, O::Bad, false, false, "", "", 0, "invalid boolean value \"yes\" for -batch: parse error"},
      {{"-manifest"}, O::Bad, false, false, "", "", 0, "flag needs an argument: -manifest"},
      {{"---list"}, O::Bad, false, false, "", "", 0, "bad flag syntax: ---list"},
      {{"-=x"}, O::Bad, false, false, "", "", 0, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    // Just the first argument, so the three rows that begin with "-batch" share a label.
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    OptionSet o = options();
    // A wrong outcome ends the whole test here, so later rows do not run.
    ASSERT_EQ(o.parse(c.args), c.outcome) << label;
    if (c.outcome == O::Bad) {
      EXPECT_EQ(o.error(), c.error) << label;
      continue;
    }
    if (c.outcome != O::Ok) continue;
    EXPECT_EQ(o.on("batch"), c.batch) << label;
    EXPECT_EQ(o.on("list"), c.list) << label;
    EXPECT_EQ(o.text("manifest"), c.manifest) << label;
    EXPECT_EQ(o.text("preview"), c.preview) << label;
    EXPECT_EQ(o.rest().size(), c.rest) << label;
  }
}

TEST(Options, UsageListsOptionsInDefinitionOrder) {
  EXPECT_EQ(options().usage(),
            "Usage of TolvanaInstaller:\n"
            "  -manifest string\n    \t매니페스트 URL (default \"http://d/manifest.json\")\n"
            "  -batch\n    \t확인창 없이 콘솔로 진행 (자동화/테스트용)\n"
            "  -list\n    \t설치 가능한 후보만 보여주고 종료 (문제 확인용)\n"
            "  -preview string\n    \t창 미리보기 그림을 저장할 폴더 (개발용)\n");
}

}  // namespace
}  // namespace tolvana
