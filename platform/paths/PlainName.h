#pragma once
// The check every name from outside passes before it becomes part of a path:
// a client's work group, a folder or file named after a company or a
// certificate. Such a name is joined to a folder of ours, so it must stay one
// name inside that folder: it can neither climb out of it, nor name a drive
// or another folder, nor smuggle in bytes a log or a Windows share would
// misread. Text is UTF-8.

#include <string_view>

namespace plat {

// True for one plain name: not empty, not "." or "..", without '/', '\' or
// ':', and without control characters (U+0000 to U+001F, U+007F, U+0080 to
// U+009F).
bool isPlainName(std::string_view name);

// A plain name that Windows also accepts as a file name: none of
// * ? " < > |. For files the desktop programs open through a share.
bool isWindowsFileName(std::string_view name);

}  // namespace plat
