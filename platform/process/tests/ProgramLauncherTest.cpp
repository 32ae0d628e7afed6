/*
 * Checks the Windows command line splitter against a table of raw lines and the words each must
 * give.
 */
#include "platform/process/ProgramLauncher.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsCommandLine, SplitsAsAWindowsProgramWould) {
  using V = std::vector<std::string>;
  // In the third line, the doubled backslash leaves one and lets the quote close, \" stays as a
  // character, and e"f"g is one word because a quote does not end it.
  struct Case {
    const char* line;
    V words;
  } cases[] = {
      {R"("C:\S\EFQW\SISTEMA\EFQW.EXE" _VORN# TAREFA "C:\VORN\parametrosTarefa_7.ini")",
       V{R"(C:\S\EFQW\SISTEMA\EFQW.EXE)", "_VORN#", "TAREFA", R"(C:\VORN\parametrosTarefa_7.ini)"}},
      {R"("/srv/a b/x.exe"  um   "dois tres")", V{"/srv/a b/x.exe", "um", "dois tres"}},
      {R"(C:\A\ "B\\" c\"d e"f"g)", V{R"(C:\A\)", R"(B\)", R"(c"d)", "efg"}},
      {R"("a""b" "")", V{R"(a"b)", ""}},
      {"  \t ", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ProgramLauncher::splitWindowsCommandLine(c.line), c.words) << c.line;
}

}  // namespace
