#pragma once
// Text files as the desktop programs' runtime read and wrote them: a
// byte-order mark chooses UTF-8 or UTF-16, otherwise the bytes are
// Windows-1252; lines end at CR LF, LF or a lone CR. Lines in memory are
// UTF-8 without their line ends.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class TextEncoding { Cp1252, Utf8Bom, Utf16LeBom, Utf16BeBom };

// The lines of a text already in memory, split by the same rule: CR LF, LF or
// a lone CR ends a line, and a final line end does not start another line.
std::vector<std::string> splitLines(std::string_view text);

// The lines of `bytes`; `found` receives the encoding that was read. A final
// line end does not start another line. A UTF-16 surrogate that is not half
// of a pair is kept as the three bytes UTF-8 would give its number, which
// encodeLines writes back as that surrogate.
std::vector<std::string> decodeLines(std::string_view bytes, TextEncoding& found);

// The lines in `encoding` (with its byte-order mark), each ended by CR LF.
// Characters Windows-1252 lacks are written as '?'.
std::string encodeLines(const std::vector<std::string>& lines, TextEncoding encoding);

// Far above any profile or helper program's reply, far below what could
// hold up a start or fill the memory.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{8} << 20;

// The whole file's bytes, or none when it does not exist (a missing folder on
// the way included). Only a regular file is read (a link is followed): a
// FIFO, a device or a folder is refused at once, as is a file of more than
// `maxBytes`. Throws plat::Exception naming the file on those and on other
// errors.
std::optional<std::string> readFileBytes(const std::filesystem::path& file,
                                         std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Replaces the file's contents with `bytes` atomically: a temporary file beside
// it is written, flushed and renamed over it, so a reader sees the old text or
// the new one, never a part. An existing file keeps its permissions. Throws
// plat::Exception naming the file when it cannot be written; the old file is
// then untouched.
void writeFileAtomic(const std::filesystem::path& file, std::string_view bytes);

// writeFileAtomic without its sync and rename, for callers that make many
// files durable at once: the bytes go to the temporary file writeFileAtomic
// would use (its permissions as well), whose path is returned. The caller
// syncs it and renames it over `file`, or removes it; until then the file is
// untouched, and a temporary file left by a process that died is removed by
// removeAbandonedTemporaries. Throws plat::Exception naming the file when it
// cannot be written, leaving nothing behind.
std::filesystem::path writeReplacementUnsynced(const std::filesystem::path& file, std::string_view bytes);

// Removes the temporary files writeFileAtomic or writeReplacementUnsynced left in `folder` when its
// process died half-way (they are hidden, and would stay for good). Files of
// writers that still run are left alone. Returns how many went; a folder that
// cannot be read removes nothing.
std::size_t removeAbandonedTemporaries(const std::filesystem::path& folder);

}  // namespace plat
