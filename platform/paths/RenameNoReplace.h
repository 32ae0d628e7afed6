#pragma once
// A rename that never replaces an existing file: the publish step of files
// that several writers produce and a reader consumes (the heartbeat files),
// where the reader's copy must never be overwritten under it.

#include <filesystem>

namespace plat {

// Renames `from` to `to` when `to` does not exist: true when done, false when
// `to` exists (both files are then left as they were). Any other failure (no
// `from`, no permission) throws plat::Exception. Where the filesystem refuses
// the atomic form, a hard link plus removal of the old name does the same.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

namespace detail {
// The link-and-unlink form, on its own for the tests.
bool renameNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace detail

}  // namespace plat
