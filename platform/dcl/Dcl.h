#pragma once
// Implode and explode: the compressed stream format of the PKWARE Data
// Compression Library, which the desktop programs' archives and report files
// use (FORMAT.md describes it). Binary literals only when compressing, with a
// dictionary of 1024, 2048 or 4096 bytes; any of the three when decompressing.
//
// There is no process-wide state: calls may run on any number of threads at
// once, each with its own callbacks. An exception thrown by a callback leaves
// the call unchanged (everything is released); nothing else throws except
// std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace plat::dcl {

enum class Dictionary : unsigned { size1024 = 1024, size2048 = 2048, size4096 = 4096 };

// Fills `buffer` with up to `size` bytes and answers how many; 0 means the
// input has ended (it is not called again).
using Reader = std::function<std::size_t(char* buffer, std::size_t size)>;
// Takes all `size` bytes; reports a failure by throwing.
using Writer = std::function<void(const char* data, std::size_t size)>;

// Compresses everything `read` gives into `write`, in blocks of at most 64 KiB.
void implode(const Reader& read, const Writer& write, Dictionary dictionary);
std::string implode(std::string_view data, Dictionary dictionary = Dictionary::size4096);

enum class Status {
  ok,
  badHeader,      // not a stream of this format (first two bytes)
  asciiLiterals,  // a valid stream with coded literals, which this codec does not read
  badData,        // a copy reaching before the start of the output
  truncated,      // the input ended before the end marker
  outputLimit,    // the output would pass the caller's limit
};

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Decompresses one stream. Input is read in blocks, so `read` may be asked for
// bytes beyond the end marker: give it only the stream when what follows
// matters. Never writes more than `maxOutput` bytes; on any status but ok part
// of the output may already have been written.
Status explode(const Reader& read, const Writer& write, std::uint64_t maxOutput = kNoLimit);
// The buffer form appends to `out`.
Status explode(std::string_view data, std::string& out, std::uint64_t maxOutput = kNoLimit);

// A short English description for logs.
const char* describe(Status status);

}  // namespace plat::dcl
