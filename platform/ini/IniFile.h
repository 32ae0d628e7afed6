#pragma once
// Profile (INI) files as the desktop programs and the Windows profile API know
// them: "[section]" lines, "key=value" lines, ';' comment lines.
//
// - Section and key names compare without regard to case (Windows-1252
//   repertoire) and without surrounding blanks; when a name appears twice the
//   first occurrence wins, for sections and for keys alike.
// - On disk the text is Windows-1252 with CR LF line ends; in memory every
//   name and value is UTF-8. A file that starts with a UTF-8 or UTF-16
//   byte-order mark is read in that encoding and written back in it.
// - Writing changes only the line of the key (or appends one); every other
//   line, comments and blank lines included, is written back as it was read.
// - A file is replaced atomically (a temporary file beside it, then rename),
//   so a reader never sees half a file.
// - A missing file reads as empty: every read answers its default. A file
//   that is not a regular file (a FIFO, a device, a folder) or holds more
//   than kMaxProfileBytes is refused with plat::Exception naming it.
//
// Two ways of working, as the desktop programs' runtime had them:
// - WriteThrough: each call reads the file from disk, each write saves it at
//   once. Values are read as the Windows API reads them: blanks around them
//   dropped and one pair of matching surrounding quotes (" or ') removed.
// - InMemory: the file is read once; writes change the memory only until
//   updateFile(). Values are read with blanks around them dropped, quotes kept.
//   Also the form for INI text that never lives in a file (fromBytes/toBytes).
//
// An object is used by one thread at a time. Errors are plat::Exception with
// the Portuguese message the user sees.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini/TextLines.h"

namespace plat {

class IniFile {
 public:
  enum class Mode { WriteThrough, InMemory };

  // An INI file at `file`. InMemory reads it now (a missing file is empty);
  // a file that exists but cannot be read throws.
  explicit IniFile(std::filesystem::path file, Mode mode = Mode::WriteThrough);

  // An in-memory document bound to no file (updateFile is then an error).
  IniFile();
  // The document held by `bytes` in its on-disk form (byte-order mark chooses
  // the encoding, else Windows-1252).
  static IniFile fromBytes(std::string_view bytes);
  // The document in its on-disk form: every line ended by CR LF, in the
  // encoding it was read in (Windows-1252 for a new document).
  std::string toBytes() const;

  const std::filesystem::path& fileName() const { return file_; }
  Mode mode() const { return mode_; }

  std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Decimal, or hexadecimal after "$" or "0x"; anything else gives fallback.
  int32_t readInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // An integer: non-zero is true; a missing or unreadable value gives fallback.
  bool readBool(std::string_view section, std::string_view key, bool fallback) const;

  // Section, key and value may not hold line breaks, a key may not hold '='
  // nor start with ';' or '[', and a section may not hold ']': such a name
  // would change other entries of the file.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int32_t value);
  // Written as "1" or "0".
  void writeBool(std::string_view section, std::string_view key, bool value);

  // Names in file order, as spelled in the file; a repeated name once.
  std::vector<std::string> readSections() const;
  std::vector<std::string> readSection(std::string_view section) const;
  // The keys of a section with their values (read as readString would).
  std::vector<std::pair<std::string, std::string>> readSectionValues(std::string_view section) const;
  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;

  // Removes the key's line; nothing when it is absent.
  void deleteKey(std::string_view section, std::string_view key);
  // Removes the section's header and every line up to the next section.
  void eraseSection(std::string_view section);

  // InMemory: writes the document to its file. WriteThrough: nothing to do.
  void updateFile();

 private:
  void reload() const;
  void changed();
  void save() const;
  // Index range [begin, end) of the first section of that name; begin is the
  // header's line. False when absent.
  bool findSection(std::string_view section, std::size_t& begin, std::size_t& end) const;
  // Index of the key's line in the section, or npos.
  std::size_t findKey(std::size_t begin, std::size_t end, std::string_view key) const;
  std::string valueOf(const std::string& line) const;

  std::filesystem::path file_;
  Mode mode_ = Mode::InMemory;
  bool hasFile_ = false;
  mutable TextEncoding encoding_ = TextEncoding::Cp1252;
  mutable std::vector<std::string> lines_;  // UTF-8, without line ends
};

}  // namespace plat
