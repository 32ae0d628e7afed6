/*
 * Runs the mapper both ways over tables of paths, with one set of three drives shared by the
 * tests. Parsing is covered first, then each direction with its refusal of unmapped paths, and
 * last the process-wide copy.
 */
#include "platform/paths/PathMapper.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"

namespace {

using plat::PathMapper;

// The text is untidy on purpose: blanks at both ends, a lower-case letter with a colon, a trailing
// slash, an empty entry between ";;" and a drive on the root.
PathMapper office() { return PathMapper::fromSetting(" C=/srv/vorn/c; d:=/mnt/dados/ ;;Z=/ "); }

TEST(PathMapper, SettingListsTheDrives) {
  EXPECT_EQ(office().driveLetters(), (std::vector<char>{'C', 'D', 'Z'}));
  EXPECT_TRUE(PathMapper::fromSetting("").driveLetters().empty());
  // In turn: no '=', two letters, a relative folder, a digit as the letter, no folder, no letter.
  for (const char* bad : {"C", "CC=/x", "C=relativa", "1=/x", "C=", "=/x"}) {
    EXPECT_THROW(PathMapper::fromSetting(bad), plat::Exception) << bad;
  }
}

TEST(PathMapper, WindowsPathsBecomeLocal) {
  const struct {
    const char* windows;
    const char* local;
  } cases[] = {
      {"C:\\VORN\\SISTEMAS\\EFQW\\", "/srv/vorn/c/VORN/SISTEMAS/EFQW/"},
      {"c:\\Vorn\\Dados.QD", "/srv/vorn/c/Vorn/Dados.QD"},
      {"C:", "/srv/vorn/c/"},
      {"C:\\", "/srv/vorn/c/"},
      {"C:VORN", "/srv/vorn/c/VORN"},
      {"D:\\backup\\a b.QWB", "/mnt/dados/backup/a b.QWB"},
      {"Z:\\etc\\x", "/etc/x"},
      {"Z:\\", "/"},
      {"SISTEMA\\EFQW.EXE", "SISTEMA/EFQW.EXE"},
      {"/srv/local/x", "/srv/local/x"},
  };
  const PathMapper mapper = office();
  for (const auto& c : cases) EXPECT_EQ(mapper.toLocal(c.windows).string(), c.local) << c.windows;
  EXPECT_THROW(mapper.toLocal("E:\\x"), plat::Exception);
}

TEST(PathMapper, LocalPathsBecomeWindowsByTheLongestMountPoint) {
  const struct {
    const char* local;
    const char* windows;
  } cases[] = {
      {"/srv/vorn/c/VORN/parametrosTarefa_7.ini", "C:\\VORN\\parametrosTarefa_7.ini"},
      {"/srv/vorn/c", "C:\\"},
      {"/srv/vorn/c/", "C:\\"},
      {"/srv/vorn/cc/x", "Z:\\srv\\vorn\\cc\\x"},  // a name that merely starts like a mount point
      {"/mnt/dados/a/", "D:\\a\\"},
      {"/tmp/x", "Z:\\tmp\\x"},
      {"rel/a", "rel\\a"},
  };
  const PathMapper mapper = office();
  for (const auto& c : cases) EXPECT_EQ(mapper.toWindows(c.local), c.windows) << c.local;
  // A mapper with C alone is needed here, because Z on the root would take any absolute path.
  EXPECT_THROW(PathMapper::fromSetting("C=/srv/vorn/c").toWindows("/tmp/x"), plat::Exception);
}

TEST(PathMapper, GlobalMapperIsSetOnce) {
  PathMapper::setGlobal(office());
  EXPECT_EQ(PathMapper::global().toLocal("D:\\x").string(), "/mnt/dados/x");
  // Puts the empty mapper back, so that later tests in this process do not see these drives.
  PathMapper::setGlobal(PathMapper());
  EXPECT_TRUE(PathMapper::global().driveLetters().empty());
}

}  // namespace
