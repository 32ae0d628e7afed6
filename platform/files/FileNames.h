#pragma once
// File names the desktop programs also use are found without regard to case:
// the exact spelling first, then the folder's names, folded to capitals, in a
// per-folder map that is read once and then kept current by the kernel's
// change events (this process's own creations, renames and removals as much
// as any other's), so a look-up costs one probe however many files the folder
// holds, and creating many files in one folder never reads it again. A folder
// that cannot be watched is read again whenever its modification time
// changes. When several names differ only in case and none is exact, the
// first in byte order wins and a line is logged.
// Names that do not exist come back as given, for creation: so a new file gets
// the spelling the caller asked for, inside folders spelled as they exist, and
// never a second file that differs only in case.
//
// Thread-safe.
#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

std::string resolveFileName(const std::string& path);
// How many names the calling thread has resolved (resolveFileName and every
// call below that finds a name): for tests that check a look-up is not
// repeated.
uint64_t resolvedNameCount();
// How many times this process has read a folder's names: for tests that
// check that creating files does not read their folder again.
uint64_t folderScanCount();

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
// Creates the folder and every missing parent. True when it exists afterwards.
bool createDirectories(const std::string& path);
// Creates the file empty unless it exists (an existing file is left as it is).
// True when it exists afterwards.
bool createEmptyFile(const std::string& path);
bool removeFile(const std::string& path);
// -1 when the file cannot be examined.
int64_t fileSize(const std::string& path);
// Modification time; false when the file cannot be examined.
bool lastWriteTime(const std::string& path, timespec& time);
// Modification time as the 32-bit DOS date-time of the desktop programs
// (date in the high word, time in two-second steps in the low word), local
// time; 0 when the file cannot be examined.
uint32_t fileDosDateTime(const std::string& path);
uint32_t dosDateTime(std::time_t time);
// Sets the modification time from a DOS date-time as fileDosDateTime reads
// it (local time, two-second steps); the access time is left alone. False
// when the value is no valid date-time or the file's time cannot be set.
bool setFileDosDateTime(const std::string& path, uint32_t dosDateTime);

}  // namespace plat
