#pragma once
// Where the running program lies. Files the programs keep beside themselves
// (conf.ini, the secrets file, heartbeats, definition files) are found from
// here.

#include <filesystem>

namespace plat {

// The running program's file, from /proc/self/exe; "programa" in the working
// folder when that cannot be read.
std::filesystem::path programFile();

// The folder of the running program; the working folder when it cannot be read.
std::filesystem::path programFolder();

}  // namespace plat
