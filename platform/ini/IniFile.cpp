/*
 * Keeps an INI document as a list of text lines and edits those lines in place, so comments, blank
 * lines and order survive a write. Lookups go through findSection and findKey, which give line
 * indexes that hold until the lines next change. In WriteThrough mode public reads and edits
 * reload the file first and edits save it at once; in InMemory mode the file is read at
 * construction or on reload, and written by updateFile or save. Where names repeat, the first one
 * wins.
 */
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

namespace plat {

namespace {

constexpr std::size_t npos = std::string::npos;

enum class Kind { Blank, Comment, Section, Key };

// Expects trimmed text: a leading space would turn a comment or a section header into a key.
Kind kindOf(std::string_view trimmed) {
  if (trimmed.empty()) return Kind::Blank;
  if (trimmed[0] == ';') return Kind::Comment;
  if (trimmed[0] == '[') return Kind::Section;
  return Kind::Key;
}

// The name of a "[name]" line; text after ']' is ignored, as Windows does.
std::string sectionName(std::string_view trimmed) {
  std::string_view inner = trimmed.substr(1);
  const auto close = inner.find(']');
  if (close != npos) inner = inner.substr(0, close);
  return trim(inner);
}

// The key of a key line; a line without '=' is a key with an empty value.
std::string keyName(std::string_view trimmed) {
  const auto eq = trimmed.find('=');
  return trim(eq == npos ? trimmed : trimmed.substr(0, eq));
}

// A break inside a name or value would become extra lines on the next read, and could pass for
// another key or section.
void checkNoBreak(std::string_view text) {
  if (text.find_first_of("\r\n") != npos) {
    throw Exception("Texto com quebra de linha não pode ser gravado em arquivo INI.");
  }
}

}  // namespace

IniFile::IniFile() = default;

// WriteThrough reads nothing here, because its calls reload the file themselves.
IniFile::IniFile(std::filesystem::path file, Mode mode) : file_(std::move(file)), mode_(mode), hasFile_(true) {
  if (mode_ == Mode::InMemory) reload();
}

IniFile IniFile::fromBytes(std::string_view bytes) {
  IniFile ini;
  ini.lines_ = decodeLines(bytes, ini.encoding_);
  return ini;
}

std::string IniFile::toBytes() const { return encodeLines(lines_, encoding_); }

// Const because reads call it too, although it replaces lines_ and encoding_. Without a file
// behind the document it does nothing, so a document made from bytes keeps its lines. When no
// bytes come back, the document becomes empty and its encoding returns to Cp1252.
void IniFile::reload() const {
  if (!hasFile_) return;
  const auto bytes = readFileBytes(file_, kMaxProfileBytes);
  if (!bytes) {
    lines_.clear();
    encoding_ = TextEncoding::Cp1252;
    return;
  }
  lines_ = decodeLines(*bytes, encoding_);
}

void IniFile::save() const {
  if (!hasFile_) throw Exception("Documento INI sem arquivo associado.");
  writeFileAtomic(file_, toBytes());
}

// Every edit ends here. InMemory changes stay in lines_ until updateFile.
void IniFile::changed() {
  if (mode_ == Mode::WriteThrough && hasFile_) save();
}

void IniFile::updateFile() {
  if (mode_ == Mode::InMemory) save();
}

// On success begin is the header's own line and end the next header's line, or the line count for
// the last section. With "[A]", "x=1", "", "[B]", asking for A gives 0 and 3, and B gives 3 and 4.
// The search stops at the next header, so a later section of the same name is not seen.
bool IniFile::findSection(std::string_view section, std::size_t& begin, std::size_t& end) const {
  const std::string wanted = trim(section);
  begin = npos;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string t = trim(lines_[i]);
    if (kindOf(t) != Kind::Section) continue;
    if (begin != npos) {
      end = i;
      return true;
    }
    if (sameText(sectionName(t), wanted)) begin = i;
  }
  end = lines_.size();
  return begin != npos;
}

// Starts after the header line and stays before end, so begin must come from a successful
// findSection.
std::size_t IniFile::findKey(std::size_t begin, std::size_t end, std::string_view key) const {
  const std::string wanted = trim(key);
  for (std::size_t i = begin + 1; i < end; ++i) {
    const std::string t = trim(lines_[i]);
    if (kindOf(t) == Kind::Key && sameText(keyName(t), wanted)) return i;
  }
  return npos;
}

// Splits at the first '=', so a value may hold more of them. In WriteThrough mode one pair of
// matching quotes is removed: "a=b" in quotes reads as a=b, while InMemory keeps the quotes. The
// size check leaves a lone quote character alone.
std::string IniFile::valueOf(const std::string& line) const {
  const auto eq = line.find('=');
  if (eq == npos) return {};
  std::string value = trim(std::string_view(line).substr(eq + 1));
  if (mode_ == Mode::WriteThrough && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view fallback) const {
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  if (!findSection(section, begin, end)) return std::string(fallback);
  const std::size_t at = findKey(begin, end, key);
  if (at == npos) return std::string(fallback);
  // A key that is present but empty answers "", not the fallback.
  return valueOf(lines_[at]);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t fallback) const {
  // The empty string stands for a missing key, so a missing, empty or non-numeric value ends in
  // the fallback.
  return strToIntDef(readString(section, key, ""), fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  checkNoBreak(section);
  checkNoBreak(key);
  checkNoBreak(value);
  const std::string k = trim(key);
  const std::string s = trim(section);
  // Such a name could not be read back: '=' would end it early, ';' would make the line a comment
  // and '[' a section header. The checks come before any change, so a refused write leaves the
  // document as it was.
  if (k.empty() || k.find('=') != npos || k[0] == ';' || k[0] == '[') {
    throw Exception("Nome de chave inválido para arquivo INI: \"" + std::string(key) + "\".");
  }
  // The reader ends a section name at the first ']', so "a]b" would come back as "a".
  if (s.find(']') != npos) {
    throw Exception("Nome de seção inválido para arquivo INI: \"" + std::string(section) + "\".");
  }
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  if (!findSection(s, begin, end)) {
    lines_.push_back("[" + s + "]");
    lines_.push_back(k + "=" + std::string(value));
    changed();
    return;
  }
  const std::size_t at = findKey(begin, end, k);
  if (at != npos) {
    // The key keeps the spelling the file gave it.
    const std::string& line = lines_[at];
    const auto eq = line.find('=');
    // Text before '=' is kept with its spacing: writing 2 over "Nome = 1" gives "Nome =2". A line
    // without '=' has its trimmed text as the name.
    const std::string name = eq == npos ? trim(line) : line.substr(0, eq);
    lines_[at] = name + "=" + std::string(value);
  } else {
    // After the section's last non-blank line, so the blank lines that
    // separate it from the next section stay where they were.
    std::size_t insertAt = end;
    while (insertAt > begin + 1 && trim(lines_[insertAt - 1]).empty()) --insertAt;
    // With "[A]", "x=1", "", "[B]" the end is 3; one blank line is stepped over and the new key
    // goes in at index 2. The walk stops at begin + 1, so in an empty section the key lands right
    // below the header.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), k + "=" + std::string(value));
  }
  changed();
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniFile::readSections() const {
  if (mode_ == Mode::WriteThrough) reload();
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    const std::string t = trim(line);
    if (kindOf(t) != Kind::Section) continue;
    std::string name = sectionName(t);
    bool seen = false;
    // Repeated sections are listed once, under the first spelling, which matches findSection
    // reading the first of them.
    for (const auto& n : names) seen = seen || sameText(n, name);
    if (!seen) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(std::string_view section) const {
  if (mode_ == Mode::WriteThrough) reload();
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t begin = 0, end = 0;
  if (!findSection(section, begin, end)) return out;
  for (std::size_t i = begin + 1; i < end; ++i) {
    const std::string t = trim(lines_[i]);
    if (kindOf(t) != Kind::Key) continue;
    std::string name = keyName(t);
    bool seen = false;
    // The first of several equal keys is kept, so the pairs agree with what readString answers for
    // the same names.
    for (const auto& [n, v] : out) seen = seen || sameText(n, name);
    if (!seen) out.emplace_back(std::move(name), valueOf(lines_[i]));
  }
  return out;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
  std::vector<std::string> keys;
  for (auto& [name, value] : readSectionValues(section)) keys.push_back(std::move(name));
  return keys;
}

bool IniFile::sectionExists(std::string_view section) const {
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  return findSection(section, begin, end);
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  return findSection(section, begin, end) && findKey(begin, end, key) != npos;
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  if (!findSection(section, begin, end)) return;
  const std::size_t at = findKey(begin, end, key);
  if (at == npos) return;
  // Removes just the first match; a repeated key further down the section then becomes the one
  // that is read.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  changed();
}

void IniFile::eraseSection(std::string_view section) {
  if (mode_ == Mode::WriteThrough) reload();
  std::size_t begin = 0, end = 0;
  if (!findSection(section, begin, end)) return;
  // Takes the header and everything up to the next header, including comments and trailing blank
  // lines. A later section of the same name stays and is found from then on.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin), lines_.begin() + static_cast<std::ptrdiff_t>(end));
  changed();
}

}  // namespace plat
