#pragma once
// Folder parts of path texts, taken apart as text: nothing here looks at the
// disk. Paths that the file layer opens separate with '/' alone (a backslash
// is an ordinary character of a Linux name); texts that may still be in the
// desktop programs' Windows form separate with either.

#include <string>
#include <string_view>

namespace plat {

// The text before the last of `separators`, without it; empty when the path
// has none ("/X.QD" gives "", "a/b/X.QD" gives "a/b").
std::string folderOf(std::string_view path, std::string_view separators = "/");

// The path without its trailing '/' and '\' characters; a path made of one
// separator keeps it, so the root stays the root ("/dados//" gives "/dados",
// "/" stays "/", "C:\" gives "C:").
std::string withoutTrailingSeparators(std::string_view path);

}  // namespace plat
