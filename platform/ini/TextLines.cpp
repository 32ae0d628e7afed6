#include "platform/ini/TextLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/files/IoFaults.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Utf8.h"

namespace plat {

namespace {

// A surrogate that is not half of a pair stands in memory as the three bytes
// UTF-8 would give its number (which no well-formed UTF-8 holds), so a line
// that holds one is written back as it was read.
bool loneSurrogateAt(std::string_view s, std::size_t at) {
  return at + 2 < s.size() && static_cast<unsigned char>(s[at]) == 0xED &&
         (static_cast<unsigned char>(s[at + 1]) & 0xE0) == 0xA0 &&
         (static_cast<unsigned char>(s[at + 2]) & 0xC0) == 0x80;
}

std::string decodeUtf16(std::string_view bytes, bool littleEndian) {
  std::string text;
  text.reserve(bytes.size());
  auto unit = [&](std::size_t at) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return littleEndian ? (a | (b << 8)) : ((a << 8) | b);
  };
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    char32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < bytes.size()) {
      const char32_t low = unit(i);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (u >= 0xD800 && u < 0xE000) {
      text += static_cast<char>(0xED);
      text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8::append(text, u);
    }
  }
  return text;
}

void appendUtf16(std::string& out, char32_t ch, bool littleEndian) {
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>((u >> 8) & 0xFF);
    const char lo = static_cast<char>(u & 0xFF);
    out += littleEndian ? lo : hi;
    out += littleEndian ? hi : lo;
  };
  if (ch >= 0x10000 && ch <= 0x10FFFF) {
    ch -= 0x10000;
    put(0xD800 + (ch >> 10));
    put(0xDC00 + (ch & 0x3FF));
  } else {
    put(ch > 0x10FFFF ? 0xFFFD : ch);
  }
}

void appendUtf16Line(std::string& out, std::string_view line, bool littleEndian) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (loneSurrogateAt(line, pos)) {
      appendUtf16(out,
                  0xD000 | ((static_cast<unsigned char>(line[pos + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(line[pos + 2]) & 0x3F),
                  littleEndian);
      pos += 3;
    } else {
      appendUtf16(out, utf8::next(line, pos), littleEndian);
    }
  }
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string> decodeLines(std::string_view bytes, TextEncoding& found) {
  std::string text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    found = TextEncoding::Utf8Bom;
    text = bytes.substr(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    found = TextEncoding::Utf16LeBom;
    text = decodeUtf16(bytes.substr(2), true);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    found = TextEncoding::Utf16BeBom;
    text = decodeUtf16(bytes.substr(2), false);
  } else {
    found = TextEncoding::Cp1252;
    text = cp1252::toUtf8(bytes);
  }
  return splitLines(text);
}

std::string encodeLines(const std::vector<std::string>& lines, TextEncoding encoding) {
  std::string out;
  switch (encoding) {
    case TextEncoding::Cp1252:
      for (const auto& line : lines) {
        out += cp1252::fromUtf8(line);
        out += "\r\n";
      }
      break;
    case TextEncoding::Utf8Bom:
      out = "\xEF\xBB\xBF";
      for (const auto& line : lines) {
        out += line;
        out += "\r\n";
      }
      break;
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16BeBom: {
      const bool le = encoding == TextEncoding::Utf16LeBom;
      out = le ? "\xFF\xFE" : "\xFE\xFF";
      for (const auto& line : lines) {
        appendUtf16Line(out, line, le);
        appendUtf16(out, U'\r', le);
        appendUtf16(out, U'\n', le);
      }
      break;
    }
  }
  return out;
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes) {
  // Not blocking at the open: a FIFO would wait there for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw Exception("Não foi possível abrir o arquivo " + file.string() + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto tooLarge = [&](uint64_t size) {
    return Exception("O arquivo " + file.string() + " é grande demais para ser lido: " + std::to_string(size) +
                     " bytes, o limite é " + std::to_string(maxBytes) + ".");
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw Exception("Não foi possível ler o arquivo " + file.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw Exception("O arquivo " + file.string() + " não é um arquivo comum e não foi lido.");
  if (static_cast<uint64_t>(st.st_size) > maxBytes) throw tooLarge(static_cast<uint64_t>(st.st_size));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("Não foi possível ler o arquivo " + file.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (static_cast<std::size_t>(n) > maxBytes - bytes.size())
      throw tooLarge(bytes.size() + static_cast<std::size_t>(n));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";

// Writes the bytes to a new hidden temporary file beside `file` and returns
// its descriptor, still open and not synced; `temp` receives its path. An
// existing file's permissions are given to it. Throws through `fail`, with
// nothing left behind.
template <typename Fail>
int writeTemporary(const std::filesystem::path& file, std::string_view bytes, std::filesystem::path& temp,
                   const Fail& fail) {
  static std::atomic<unsigned> counter{0};
  // The temporary file sits beside the target so the rename stays on one
  // file system; O_EXCL with a per-process name keeps writers apart, and the
  // process id in the name lets removeAbandonedTemporaries tell a dead
  // writer's file from a live one's.
  temp = file.parent_path() / ("." + file.filename().string() + std::string(kTemporaryMark) +
                               std::to_string(::getpid()) + "-" + std::to_string(counter++));
  struct stat st {};
  const bool existed = ::stat(file.c_str(), &st) == 0;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(std::strerror(errno));
  // Every write, the sync and the rename go through the fault seam, so the
  // tests can fill the disk under any caller.
  if (!io::writeAll(fd, bytes.data(), bytes.size())) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    fail(why);
  }
  if (existed) (void)::fchmod(fd, st.st_mode & 07777);
  return fd;
}

}  // namespace

void writeFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
  auto fail = [&](const std::string& why) {
    throw Exception("Não foi possível gravar o arquivo " + file.string() + ": " + why);
  };
  std::filesystem::path temp;
  const int fd = writeTemporary(file, bytes, temp, fail);
  if (io::fsync(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    fail(why);
  }
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    fail(why);
  }
  if (io::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    fail(why);
  }
}

std::filesystem::path writeReplacementUnsynced(const std::filesystem::path& file, std::string_view bytes) {
  auto fail = [&](const std::string& why) {
    throw Exception("Não foi possível gravar o arquivo " + file.string() + ": " + why);
  };
  std::filesystem::path temp;
  const int fd = writeTemporary(file, bytes, temp, fail);
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    fail(why);
  }
  return temp;
}

std::size_t removeAbandonedTemporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // "." name ".tmp" pid "-" counter, as writeFileAtomic names them.
    const std::string name = entry.path().filename().string();
    const auto mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) continue;
    const auto dash = name.find('-', mark);
    if (dash == std::string::npos) continue;
    const std::string_view pid(name.data() + mark + kTemporaryMark.size(), dash - mark - kTemporaryMark.size());
    const std::string_view count(name.data() + dash + 1, name.size() - dash - 1);
    const auto digits = [](std::string_view t) {
      return !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid) || !digits(count)) continue;
    const long id = std::stol(std::string(pid));
    // A writer that still runs (ours included) may be about to rename it.
    if (id <= 0 || id == ::getpid() || ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    if (entry.is_regular_file(removeError) && std::filesystem::remove(entry.path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace plat
