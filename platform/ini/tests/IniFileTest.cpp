/*
 * Drives plat::IniFile with real profiles in a temporary folder and with documents held only in
 * memory, checking both the values it answers and the exact bytes it leaves behind. A test usually
 * plants raw bytes, works through an IniFile object and then compares the whole file, so a stray
 * change to any other line fails as well. Expected values are UTF-8, while bytes on disk are
 * spelled with escapes such as \xE7 because a profile without a mark is Windows-1252. Tests that
 * plant a new file behind a live object depend on the mode: WriteThrough goes to disk at each
 * call, InMemory only at construction and updateFile().
 */
#include "platform/ini/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using plat::IniFile;

class IniFileTest : public ::testing::Test {
 protected:
  // The stream is a temporary, so it is flushed and closed when the statement ends and the bytes
  // are on disk before the next call reads them. Whatever the file held before is truncated.
  void write(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  std::string read() const { return vorn_test::readText(file_); }
  // Declared first because members are initialised in this order: dir_ takes its path from tmp_,
  // and file_ from dir_.
  vorn_test::TempDir tmp_{"vorn-ini"};
  const fs::path dir_ = tmp_.path();
  const fs::path file_ = dir_ / "conf.ini";
};

TEST_F(IniFileTest, ReadsAsTheProfileApiDoes) {
  // "chave" stands before any header and so belongs to no section. "port" repeats "Port" in
  // another case, and [vorn] repeats [VORN], to show which occurrence counts.
  write("; comentário\r\n"
        "chave=fora de seção\r\n"
        "[VORN]\r\n"
        "  Port = 8080  \r\n"
        "Aspas=\"  com espa\xE7os \"\r\n"
        "Simples='x'\r\n"
        "Meia=\"x\r\n"
        "port=9090\r\n"
        "SemIgual\r\n"
        "Hex=$1F\r\n"
        "Hex2=0x10\r\n"
        "Ruim=12a\r\n"
        "[vorn]\r\n"
        "Outra=n\xE3o lida\r\n"
        "[Postgres]\n"
        "Password=\xE7\xE3o\n");
  const IniFile ini(file_);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"VORN", "Port", "8080"},             // blanks around names and value dropped
      {"vorn", "PORT", "8080"},             // case does not matter; first key wins
      {"VORN", "Aspas", "  com espaços "},  // one pair of quotes removed
      {"VORN", "Simples", "x"},
      {"VORN", "Meia", "\"x"},  // unmatched quote kept
      {"VORN", "SemIgual", ""},
      {"VORN", "Outra", "padrão"},      // only the first [VORN] counts
      {"POSTGRES", "Password", "ção"},  // Windows-1252 on disk, LF line ends read too
      {"", "chave", "padrão"},
      {"Nada", "Port", "padrão"},
  };
  // The fallback is a word rather than an empty string, so a key that is present but empty
  // (SemIgual gives "") can be told from one that is absent.
  for (const auto& c : cases) {
    EXPECT_EQ(ini.readString(c.section, c.key, "padrão"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.readInteger("VORN", "Port", -1), 8080);
  // $1F is 1 * 16 + 15 = 31, and 0x10 below is 16.
  EXPECT_EQ(ini.readInteger("VORN", "Hex", -1), 31);
  EXPECT_EQ(ini.readInteger("VORN", "Hex2", -1), 16);
  // One stray character spoils the whole number: 12a gives the fallback, not 12.
  EXPECT_EQ(ini.readInteger("VORN", "Ruim", -1), -1);
  EXPECT_EQ(ini.readInteger("VORN", "Falta", 7), 7);
  EXPECT_TRUE(ini.readBool("VORN", "Port", false));
  // Asked with both fallbacks, since a single call could not tell "unreadable gives the fallback"
  // from a fixed answer.
  EXPECT_FALSE(ini.readBool("VORN", "Ruim", false));
  EXPECT_TRUE(ini.readBool("VORN", "Ruim", true));
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"VORN", "Postgres"}));
  // A line without '=' still counts as a key, and the second "port" is left out. "Outra" is
  // missing because the later [vorn] is not merged into the first.
  EXPECT_EQ(ini.readSection("vorn"),
            (std::vector<std::string>{"Port", "Aspas", "Simples", "Meia", "SemIgual", "Hex", "Hex2", "Ruim"}));
  EXPECT_TRUE(ini.sectionExists("postgres"));
  EXPECT_FALSE(ini.sectionExists("MIQW"));
  EXPECT_TRUE(ini.valueExists("Vorn", "hex"));
  EXPECT_FALSE(ini.valueExists("Vorn", "Outra"));
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndWriteCreatesIt) {
  IniFile ini(file_);
  EXPECT_EQ(ini.readString("VORN", "Port", "211"), "211");
  EXPECT_TRUE(ini.readSections().empty());
  // Reading defaults must not create the file; only the first write does.
  EXPECT_FALSE(fs::exists(file_));
  ini.writeString("TAREFA", "Descricao", "Geração de SPED");
  ini.writeInteger("TAREFA", "TipoTarefa", 10001);
  ini.writeBool("PARAMETROS", "Ativo", true);
  ini.writeBool("PARAMETROS", "Inativo", false);
  EXPECT_EQ(read(), "[TAREFA]\r\nDescricao=Gera\xE7\xE3o de SPED\r\nTipoTarefa=10001\r\n"
                    "[PARAMETROS]\r\nAtivo=1\r\nInativo=0\r\n");
}

TEST_F(IniFileTest, WritingKeepsEveryUntouchedLine) {
  write("; gerado pelo instalador\r\n"
        "[VORN]\r\n"
        "port = 8080\r\n"
        "; porta antiga: 80\r\n"
        "\r\n"
        "[POSTGRES]\r\n"
        "Password=segredo\r\n"
        "Port=5432\r\n");
  IniFile ini(file_);
  // The text up to the '=' stays, blank included, and everything after it is replaced: "port =
  // 8080" becomes "port =9000".
  ini.writeString("VORN", "PORT", "9000");      // existing key keeps its spelling
  ini.writeString("VORN", "Novo", "sim");       // appended before the blank line
  ini.writeString("postgres", "Password", "");  // empty value
  // The section does not exist yet, so its header and key go to the end of the file.
  ini.writeString("MIQW", "PastaPreProcessados", "SIM");
  EXPECT_EQ(read(), "; gerado pelo instalador\r\n"
                    "[VORN]\r\n"
                    "port =9000\r\n"
                    "; porta antiga: 80\r\n"
                    "Novo=sim\r\n"
                    "\r\n"
                    "[POSTGRES]\r\n"
                    "Password=\r\n"
                    "Port=5432\r\n"
                    "[MIQW]\r\n"
                    "PastaPreProcessados=SIM\r\n");
  ini.deleteKey("Vorn", "novo");
  ini.deleteKey("Vorn", "naoexiste");
  // Takes the header and both keys, up to [MIQW]. The blank line above the header belongs to
  // [VORN] and therefore stays.
  ini.eraseSection("POSTGRES");
  EXPECT_EQ(read(), "; gerado pelo instalador\r\n"
                    "[VORN]\r\n"
                    "port =9000\r\n"
                    "; porta antiga: 80\r\n"
                    "\r\n"
                    "[MIQW]\r\n"
                    "PastaPreProcessados=SIM\r\n");
}

TEST_F(IniFileTest, WriteThroughSeesOtherWritersAndSavesAtOnce) {
  // Both objects exist before the file does, so each can see the other's change only by reading
  // the disk again at every call.
  IniFile a(file_);
  IniFile b(file_);
  a.writeInteger("VORN", "ResetarNSU", 1);
  EXPECT_TRUE(b.readBool("VORN", "ResetarNSU", false));
  b.deleteKey("VORN", "ResetarNSU");
  EXPECT_FALSE(a.valueExists("VORN", "ResetarNSU"));
  // Deleting the last key leaves the section's header in place.
  EXPECT_EQ(read(), "[VORN]\r\n");
}

TEST_F(IniFileTest, InMemoryWaitsForUpdateFile) {
  write("[VORN]\r\nPort=1\r\n");
  IniFile ini(file_, IniFile::Mode::InMemory);
  write("[VORN]\r\nPort=2\r\n");
  EXPECT_EQ(ini.readString("VORN", "Port", ""), "1");  // read once, at construction
  ini.writeString("VORN", "Port", "\"3\"");
  EXPECT_EQ(ini.readString("VORN", "Port", ""), "\"3\"");  // quotes kept in memory
  // Still the text planted behind the object's back: neither its read nor its write has touched
  // the disk.
  EXPECT_EQ(read(), "[VORN]\r\nPort=2\r\n");
  ini.updateFile();
  EXPECT_EQ(read(), "[VORN]\r\nPort=\"3\"\r\n");
}

TEST_F(IniFileTest, DocumentWithoutFileRoundTripsBytes) {
  IniFile doc;
  doc.writeString("CAMPOS", "pasta", R"({"valores":["C:\\DADOS\\"],"nome":"ação"})");
  const std::string bytes = doc.toBytes();
  // Quotes, braces and backslashes are plain text in a value: nothing is escaped on the way out,
  // and only "ç" and "ã" change, to one byte each.
  EXPECT_EQ(bytes, "[CAMPOS]\r\npasta={\"valores\":[\"C:\\\\DADOS\\\\\"],\"nome\":\"a\xE7\xE3o\"}\r\n");
  EXPECT_THROW(doc.updateFile(), plat::Exception);
  const IniFile back = IniFile::fromBytes(bytes);
  EXPECT_EQ(back.readString("campos", "PASTA", ""), R"({"valores":["C:\\DADOS\\"],"nome":"ação"})");
}

TEST_F(IniFileTest, ByteOrderMarkChoosesTheEncodingAndIsKept) {
  // UTF-8 with its mark.
  const IniFile u8 = IniFile::fromBytes("\xEF\xBB\xBF[A]\r\nk=ação €\r\n");
  EXPECT_EQ(u8.readString("A", "k", ""), "ação €");
  EXPECT_EQ(u8.toBytes(), "\xEF\xBB\xBF[A]\r\nk=ação €\r\n");
  // UTF-16 little-endian, with a character outside the basic plane.
  const std::string le = std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xE7\0\x3D\xD8\x00\xDE", 22);
  // The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The bytes are built with an
  // explicit length of 22 because they hold zeros, which would end a plain C string.
  const IniFile u16 = IniFile::fromBytes(le);
  EXPECT_EQ(u16.readString("a", "K", ""), "ç\U0001F600");
  // The input's last line has no line end; writing gives every line one, hence four more bytes.
  EXPECT_EQ(u16.toBytes(), le + std::string("\r\0\n\0", 4));
  // Without a mark the bytes are Windows-1252, and characters the code page
  // lacks become '?'.
  IniFile plain = IniFile::fromBytes("[A]\r\nk=\x80\r\n");
  EXPECT_EQ(plain.readString("A", "k", ""), "€");
  plain.writeString("A", "k", "ação \U0001F600");
  // One '?' stands for the whole character, not one for each of its four UTF-8 bytes.
  EXPECT_EQ(plain.toBytes(), "[A]\r\nk=a\xE7\xE3o ?\r\n");
}

// A lone surrogate, high or low, in a UTF-16 comment came back as U+FFFD
// when another key was written: the comment's bytes stay as they were.
TEST_F(IniFileTest, Utf16LinesKeepLoneSurrogatesThroughAWrite) {
  struct Caso {
    const char* nome;
    bool le;
    char16_t sozinho;
  };
  const Caso casos[] = {{"high, LE", true, 0xD800},
                        {"low, LE", true, 0xDC01},
                        {"high, BE", false, 0xDBFF},
                        {"low at the line end, BE", false, 0xDFFF}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Builds the bytes by hand, mark first, so the expectation does not lean on the encoder under
    // test.
    auto utf16 = [&](std::u16string_view texto) {
      std::string out = c.le ? "\xFF\xFE" : "\xFE\xFF";
      for (char16_t u : texto) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += c.le ? lo : hi;
        out += c.le ? hi : lo;
      }
      return out;
    };
    // The surrogate is followed once by "b" and once by CR, neither of which can complete a pair.
    // In memory decodeLines holds 0xD800 as ED A0 80, and encodeLines must turn that back into the
    // same unit.
    const std::u16string comentario = std::u16string(u"; a") + c.sozinho + u"b" + c.sozinho + u"\r\n";
    write(utf16(comentario + u"[A]\r\nk=1\r\n"));
    IniFile(file_).writeString("A", "k", "2");
    EXPECT_EQ(read(), utf16(comentario + u"[A]\r\nk=2\r\n"));
  }
}

// A profile that is not a regular file blocked the start for ever (a FIFO)
// or read until memory ran out (a link to /dev/zero), and a 100 MB comment
// took seconds and most of a gigabyte: each is refused at once, naming the
// file. A profile at the bound reads.
TEST_F(IniFileTest, ProfilesThatAreNotFilesOrTooLargeAreRefused) {
  const std::string nome = file_.string();
  // The 2 is the leading "; " and the 12 counts everything after the x's: 2 + 3 + 2 + 3 + 2 bytes.
  // The total is exactly kMaxProfileBytes.
  const std::string grande = "; " + std::string(plat::kMaxProfileBytes - 2 - 12, 'x') + "\r\n[A]\r\nk=1\r\n";
  ASSERT_EQ(grande.size(), 8u << 20);
  struct Caso {
    const char* nome;
    std::function<void()> criar;
    std::string erro;  // empty: read
  };
  const Caso casos[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); },
       "O arquivo " + nome + " n\u00e3o \u00e9 um arquivo comum e n\u00e3o foi lido."},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file_); },
       "O arquivo " + nome + " n\u00e3o \u00e9 um arquivo comum e n\u00e3o foi lido."},
      {"a folder", [&] { fs::create_directory(file_); },
       "O arquivo " + nome + " n\u00e3o \u00e9 um arquivo comum e n\u00e3o foi lido."},
      {"a comment one byte past the bound", [&] { write(grande.substr(0, 2) + "x" + grande.substr(2)); },
       "O arquivo " + nome + " \u00e9 grande demais para ser lido: 8388609 bytes, o limite \u00e9 8388608."},
      {"a comment at the bound", [&] { write(grande); }, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case makes its own kind of entry under the same name, so the previous one must go
    // first. For the link, only the link is removed, not its target.
    fs::remove_all(file_);
    c.criar();
    // Read on another thread so that a blocked open shows up as a timeout instead of hanging the
    // test. The message is returned as the result, and "nada" would reveal a file taken for
    // missing.
    auto leitura = std::async(std::launch::async, [&]() -> std::string {
      try {
        return IniFile(file_).readString("A", "k", "nada");
      } catch (const plat::Exception& e) {
        return e.what();
      }
    });
    // Reporting the failure is not enough: get() below, and the future's destructor, would wait
    // for the blocked thread for ever.
    if (leitura.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Let the blocked reader go: a writer comes and leaves at once.
      ::close(::open(file_.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "the read blocked";
    }
    EXPECT_EQ(leitura.get(), c.erro.empty() ? "1" : c.erro);
  }
  fs::remove_all(file_);
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldChangeOtherEntries) {
  IniFile ini(file_);
  // Written as given, this value would open a section [OUTRA]. Likewise "a=b" would read back as
  // key "a", and ";x" as a comment.
  EXPECT_THROW(ini.writeString("VORN", "Port", "1\r\n[OUTRA]"), plat::Exception);
  EXPECT_THROW(ini.writeString("VORN", "a=b", "1"), plat::Exception);
  EXPECT_THROW(ini.writeString("VORN", ";x", "1"), plat::Exception);
  EXPECT_THROW(ini.writeString("VORN", "", "1"), plat::Exception);
  EXPECT_THROW(ini.writeString("A]B", "k", "1"), plat::Exception);
  // The names are refused before anything is saved, so not even an empty file appears.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IniFileTest, FailedSaveLeavesTheFileWholeAndSaysSo) {
  IniFile missingFolder(dir_ / "nao" / "existe.ini");
  EXPECT_THROW(missingFolder.writeString("A", "k", "v"), plat::Exception);

  write("[A]\r\nk=v\r\n");
  ::chmod(file_.c_str(), 0640);
  IniFile ini(file_);
  ini.writeString("A", "k", "w");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
  // Root may write to a folder whatever its mode, so the refusal cannot be provoked there.
  if (::geteuid() != 0) {
    ::chmod(dir_.c_str(), 0500);  // the folder refuses the temporary file
    EXPECT_THROW(ini.writeString("A", "k", "x"), plat::Exception);
    ::chmod(dir_.c_str(), 0700);
    // The failed write of "x" leaves the earlier "w" in place.
    EXPECT_EQ(read(), "[A]\r\nk=w\r\n");
  }
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  // The iterator lists hidden names too, so a leftover temporary file would be counted, as would a
  // "nao" folder created by the first write.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
