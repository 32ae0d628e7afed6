/*
 * Exercises the daily debug log: its file names, the change of file at midnight, the cleanup of
 * old files at start and the recovery from failed writes. Each test builds TDebug on a temporary
 * folder with a clock it controls. The log is active only if a debug folder exists, so most tests
 * create that folder before the object. Old files must also be in place by then, because the
 * cleanup runs in the constructor.
 */
#include "server/persistence/TDebug.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/base/DateTime.h"
#include "platform/files/IoFaults.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

class TDebugTest : public ::testing::Test {
 protected:
  std::string ler(const fs::path& arquivo) { return vorn_test::readText(arquivo); }
  void tocar(const std::string& nome) { std::ofstream(pasta_ / "debug" / nome) << "x"; }

  vorn_test::TempDir tmp_{"debug-test"};
  const fs::path pasta_ = tmp_.path();
  // A TDateTime counts days, with the time as the fraction, so a date and a time add up and + 400
  // moves the clock 400 days.
  plat::TDateTime agora_ = plat::encodeDate(2026, 12, 15) + plat::encodeTime(8, 5, 9, 0);
  // Reads agora_ at each call, so a test moves the time of an existing TDebug by assigning to
  // agora_.
  TDebug::Relogio relogio_ = [this] { return agora_; };
};

}  // namespace

TEST_F(TDebugTest, WithoutTheFolderNothingIsWritten) {
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  EXPECT_FALSE(debug.habilitado());
  debug.gravarLinha("texto");
  EXPECT_FALSE(fs::exists(pasta_ / "debug"));
  EXPECT_TRUE(fs::is_empty(pasta_));
}

TEST_F(TDebugTest, LinesGoToTheDaysFileAndANewDayStartsANewFile) {
  fs::create_directory(pasta_ / "debug");
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  // The name joins the program's name with the date and time of the start, here 15.12.2026 at
  // 08:05:09.
  const auto primeiro = pasta_ / "debug" / "DireruziVorn_15.12.2026_08.05.09.txt";
  EXPECT_EQ(debug.arquivoAtual(), primeiro);
  EXPECT_TRUE(fs::exists(primeiro));
  debug.gravarLinha("Ação concluída");
  agora_ = plat::encodeDate(2026, 12, 15) + plat::encodeTime(23, 59, 59, 0);
  debug.gravarLinha("antes");
  // The file holds one byte per accented letter: E7 and E3 for ç and ã, ED for í. The literal is
  // split after \xED because the letters d and a are hex digits and would be read as part of the
  // escape.
  EXPECT_EQ(ler(primeiro), "08:05:09 | A\xE7\xE3o conclu\xED"
                           "da\r\n23:59:59 | antes\r\n");

  // Two seconds after the last line the date differs, so the next line opens a file named after
  // the new moment.
  agora_ = plat::encodeDate(2026, 12, 16) + plat::encodeTime(0, 0, 1, 0);
  debug.gravarLinha("depois");
  const auto segundo = pasta_ / "debug" / "DireruziVorn_16.12.2026_00.00.01.txt";
  EXPECT_EQ(ler(segundo), "00:00:01 | depois\r\n");
  EXPECT_EQ(ler(primeiro), "08:05:09 | A\xE7\xE3o conclu\xED"
                           "da\r\n23:59:59 | antes\r\n");

  // Deleted by hand: that day's later lines are lost, nothing is recreated.
  fs::remove(segundo);
  debug.gravarLinha("perdida");
  EXPECT_FALSE(fs::exists(segundo));
}

TEST_F(TDebugTest, FilesOlderThanThirtyDaysAreDeletedAtStart) {
  fs::create_directory(pasta_ / "debug");
  // With today at 15.12.2026, 15.11 is 30 days back and stays, while 14.11 is 31 days back and
  // goes. The day counts, not the hour.
  tocar("X_01.01.2020_10.00.00.txt");
  tocar("X_15.11.2026_10.00.00.txt");  // exactly 30 days: stays
  tocar("X_14.11.2026_23.00.00.txt");  // 31 days
  tocar("X_15.12.2026_07.00.00.txt");  // an earlier run today
  tocar("notas.txt");                  // no date: counts as today
  tocar("velho.log");                  // not a .txt
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  EXPECT_FALSE(fs::exists(pasta_ / "debug" / "X_01.01.2020_10.00.00.txt"));
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "X_15.11.2026_10.00.00.txt"));
  EXPECT_FALSE(fs::exists(pasta_ / "debug" / "X_14.11.2026_23.00.00.txt"));
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "notas.txt"));
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "velho.log"));
}

// The clock 400 days ahead at the start: the files count their age from the
// last run's, so the start takes what the right clock would have taken.
TEST_F(TDebugTest, AClockSetAheadAtStartDeletesNoMoreThanTheRightClock) {
  fs::create_directory(pasta_ / "debug");
  // Counted from the last run on 14.12, this file is 31 days old and 15.11 is 29. Counted from the
  // advanced clock all three would be past the limit.
  tocar("X_13.11.2026_23.00.00.txt");  // 31 days before the last run's day
  tocar("X_15.11.2026_10.00.00.txt");
  tocar("X_14.12.2026_07.00.00.txt");  // the last run
  agora_ = agora_ + 400;
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  EXPECT_FALSE(fs::exists(pasta_ / "debug" / "X_13.11.2026_23.00.00.txt"));
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "X_15.11.2026_10.00.00.txt"));
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "X_14.12.2026_07.00.00.txt"));
  EXPECT_TRUE(fs::exists(debug.arquivoAtual()));
}

TEST_F(TDebugTest, ANameWithoutADateStopsTheCleanup) {
  fs::create_directory(pasta_ / "debug");
  // The part after the underscore is not a date. The cleanup gives up there, so even the file of
  // 2020 survives, but logging stays on.
  tocar("A_abc.txt");  // listed first
  tocar("X_01.01.2020_10.00.00.txt");
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  EXPECT_TRUE(fs::exists(pasta_ / "debug" / "X_01.01.2020_10.00.00.txt"));
  EXPECT_TRUE(debug.habilitado());
}

TEST_F(TDebugTest, AFailedWriteLeavesNoLineAndReportsIt) {
  fs::create_directory(pasta_ / "debug");
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  ASSERT_TRUE(debug.gravarLinha("um"));
  for (int erro : {ENOSPC, EIO}) {
    plat::io::FaultScope falha(plat::io::Op::Write, 1, erro);
    EXPECT_FALSE(debug.gravarLinha("perdida"));
    // Shows that the fault really struck a write, so the false result comes from it.
    EXPECT_TRUE(falha.fired());
  }
  EXPECT_TRUE(debug.gravarLinha("dois"));
  EXPECT_EQ(ler(debug.arquivoAtual()), "08:05:09 | um\r\n08:05:09 | dois\r\n");
}

TEST_F(TDebugTest, ALineCutShortByAFullDiskIsTakenBack) {
  fs::create_directory(pasta_ / "debug");
  TDebug debug(pasta_, "DireruziVorn", relogio_);
  ASSERT_TRUE(debug.gravarLinha("um"));
  const auto arquivo = debug.arquivoAtual();
  // The first line takes 15 bytes: 8 of time, 3 of separator, 2 of text and \r\n. The limit
  // becomes 20, so only 08:05 of the next line fits.
  const auto tamanho = fs::file_size(arquivo);
  {
    // The file size limit makes the kernel write part of the line and then
    // refuse the rest, as a disk that fills up mid-line does.
    struct Limite {
      rlimit antes{};
      void (*sinal)(int) = nullptr;
      explicit Limite(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &antes);
        // By default SIGXFSZ ends the process; ignored, the write fails with an error that TDebug
        // can report.
        sinal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit novo = antes;
        // Only the soft limit is lowered, since an ordinary process could not raise the hard one
        // again.
        novo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &novo);
      }
      ~Limite() {
        setrlimit(RLIMIT_FSIZE, &antes);
        std::signal(SIGXFSZ, sinal);
      }
    } limite(tamanho + 5);
    EXPECT_FALSE(debug.gravarLinha("cortada ao meio"));
  }
  // The partial 08:05 must be gone by now, or this line would be joined to it.
  EXPECT_TRUE(debug.gravarLinha("dois"));
  EXPECT_EQ(ler(arquivo), "08:05:09 | um\r\n08:05:09 | dois\r\n");
}
