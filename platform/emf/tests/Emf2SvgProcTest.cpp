// An independent reader of the format, Debian's emf2svg converter, must take
// our pages as they are.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/tests/SamplePage.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

// Writes the sample page to disk, runs the converter on it as a child process and looks for the
// page's texts in the SVG that comes out.
TEST(Emf2SvgProc, ConvertsOurPageWithItsText) {
  vorn_test::TempDir dir;
  const auto emf = dir.path() / "page.emf";
  const auto svg = dir.path() / "page.svg";
  plat::emf::GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  {
    // The stream lives only in this block, so the file is flushed and closed before the converter
    // opens it.
    std::ofstream out(emf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
  plat::SpawnOptions options;
  options.argv = {"emf2svg-conv", "-i", emf.string(), "-o", svg.string()};
  options.output = plat::ChildOutput::Capture;
  auto child = plat::ChildProcess::spawn(options);
  child.waitForever();
  // A failed conversion stops the test here, before the SVG is read, and shows what the converter
  // printed.
  ASSERT_EQ(child.exitCode(), 0) << child.output();
  const std::string text = vorn_test::readText(svg);
  EXPECT_NE(text.find("Página:1"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("Vertical"), std::string::npos);
}

}  // namespace
