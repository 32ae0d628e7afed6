#pragma once
// Paths in the desktop programs' Windows form ("C:\VORN\SISTEMAS\EFQW\") and
// where they live here. The database, the settings and the answers to the
// client keep the Windows form; a path becomes local only where a file is
// opened, and local paths handed to a Windows program become Windows paths.
//
// Each drive letter is mapped to a mount point (a setting). A path without a
// drive letter only has its separators turned ('\' <-> '/'), so a local path
// kept in a setting passes unchanged. Names are never changed in case.
//
// A PathMapper is a value; copies are independent. The process-wide one is
// set once in main from the settings (tests set their own).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class PathMapper {
 public:
  PathMapper() = default;

  // The setting's text: entries "C=/srv/vorn/c" (or "C:=...") separated by
  // ';'; blanks around entries ignored; empty text maps nothing. Throws
  // plat::Exception naming the entry that is not of that form.
  static PathMapper fromSetting(std::string_view text);

  // letter: A-Z in either case; mountPoint: an absolute local folder.
  void mapDrive(char letter, const std::filesystem::path& mountPoint);

  // "C:\A\b.txt" -> mount point of C + "/A/b.txt"; a trailing '\' stays a
  // trailing '/'. Throws plat::Exception for a drive that is not mapped.
  std::filesystem::path toLocal(std::string_view windowsPath) const;

  // The reverse, by the longest mount point that holds the path; a relative
  // path only has its separators turned. Throws plat::Exception for an
  // absolute path under no mount point.
  std::string toWindows(const std::filesystem::path& localPath) const;

  // The mapped letters in order, upper case.
  std::vector<char> driveLetters() const;

  static void setGlobal(PathMapper mapper);
  // A copy of the process-wide mapper (empty until setGlobal).
  static PathMapper global();

 private:
  std::map<char, std::string> mounts_;  // upper-case letter -> mount point without trailing '/'
};

}  // namespace plat
