#pragma once
// The layers of the tree and the check that holds them. Every
// `#include "..."` of a source file names a folder of the tree; the table in
// Camadas.cpp says which folder may include which, and which folders may use
// Qt (`#include <Q...>`). README.md ("Layers") states the same table in
// words.
//
// What the table says, read from the bottom up:
// - The layers, lowest first: a folder may include its own layer's folder
//   and every folder of a lower layer; the folders of one layer may not
//   include each other. A folder belongs to the longest table entry that is a
//   prefix of its path (whole names: "qwvcl/util/ui" before "qwvcl/util").
// - A `tests/` folder is the test code of the folder above it, a `testing/`
//   folder that folder's test support (a library other tests link). Test code
//   stands where its folder's `ui/` stands, when there is one (an area's
//   tests drive its windows too); it may include its own and lower folders'
//   `tests/` and `testing/`, the tree's shared test support (the top
//   `tests/`) and the start-up folder (a test starts the application as a
//   program does). No other code includes test code or test support.
// - Qt only in `ui/` folders, `main.cpp` files, the Qt folders the table
//   names, and the tests of those (and of a folder with a `ui/`).
//
// Reads the files; no state. Safe from any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace vorn::camadas {

// Every include under `raiz` (files ending .h, .hpp, .c, .cc, .cpp; folders
// whose name starts with "build" or "." skipped) that the table forbids, one
// line each, in path and line order:
//   qwvcl/util/X.cpp:12: include "qwvcl/report/Y.h" (folder qwvcl/util may not include folder qwvcl/report)
//   qwvcl/util/X.cpp:3: include <QWidget> (folder qwvcl/util may not include Qt)
// and a line for a file in a folder the table does not place. Paths are
// relative to `raiz`, with '/'. Throws std::filesystem::filesystem_error
// when `raiz` cannot be read.
std::vector<std::string> verificar(const std::filesystem::path& raiz);

}  // namespace vorn::camadas
