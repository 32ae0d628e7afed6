#include "server/webservice/PastasEsocialReinf.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"

namespace fs = std::filesystem;

namespace {

// The images are written at the desktop programs' offsets, not through the
// view's field table, so a misplaced field shows here too.
std::vector<unsigned char> imagemESOCLOG(uint32_t codReg, uint16_t empresa, uint8_t ambiente, uint8_t evento) {
  // The view accepts an image of exactly one record, 677 bytes here. Whatever is not set below
  // stays zero.
  std::vector<unsigned char> r(677, 0);
  plat::writeLE<uint32_t>(r.data() + 2, codReg);
  plat::writeLE<uint16_t>(r.data() + 71, empresa);
  r[73] = evento;
  r[220] = ambiente;
  return r;
}

// The last two arguments stand in the opposite order to imagemESOCLOG: event first, then
// environment. Both are uint8_t, so a swap compiles and just builds another path.
std::vector<unsigned char> imagemLOGREINF(uint32_t codigo, uint8_t evento, uint8_t ambiente) {
  std::vector<unsigned char> r(703, 0);
  plat::writeLE<uint32_t>(r.data() + 2, codigo);
  r[6] = evento;
  r[8] = ambiente;
  return r;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string lerBytes(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drive G: is the test's folder; the work group is G:\ and the company
// folder G:\12\.
class PastasEsocialReinf : public ::testing::Test {
 protected:
  PastasEsocialReinf() {
    plat::PathMapper mapa;
    mapa.mapDrive('G', pasta_.path());
    plat::PathMapper::setGlobal(mapa);
    VARIAVEISGLOBAIS::DiretorioPrincipal = "G:\\";
    VARIAVEISGLOBAIS::DiretorioSecundario = "G:\\12\\";
  }
  // Several tests end while still holding a pair, so both are released here whether or not they
  // were taken. This body runs before pasta_ is destroyed, so the releases still find the folder
  // and the drive map in place.
  ~PastasEsocialReinf() override {
    liberarDiretorioControle(false);
    liberarDiretorioControleReinf(false);
    plat::PathMapper::setGlobal(plat::PathMapper());
  }

  // Goes to the disk without the path mapper, so a name is looked up in exactly the case given.
  fs::path local(const std::string& relativo) const { return pasta_.path() / relativo; }

  VistaESOCLOG registroESOCLOG(uint32_t codReg, uint16_t empresa, uint8_t ambiente, uint8_t evento) {
    return VistaESOCLOG(imagens_.emplace_back(imagemESOCLOG(codReg, empresa, ambiente, evento)));
  }
  VistaLOGREINF registroLOGREINF(uint32_t codigo, uint8_t evento, uint8_t ambiente) {
    return VistaLOGREINF(imagens_.emplace_back(imagemLOGREINF(codigo, evento, ambiente)));
  }

  // The views refer to these bytes, so each image must live as long as its view. A deque keeps
  // references to earlier elements valid when another is added; a vector would not.
  std::deque<std::vector<unsigned char>> imagens_;

  vorn_test::TempDir pasta_{"webservice_pastas"};
};

// Only environment 1 of the three tried is the real eSocial folder; 0 and 2 share the other one.
// The last two cases show that the separator after the base folder is added when missing and not
// doubled when present.
TEST(PastasEsocialReinfNomes, EnvironmentFolders) {
  EXPECT_EQ(getPastaEsocial(1), "ESOCIAL\\");
  EXPECT_EQ(getPastaEsocial(0), "ESOCIAL-PRE_FICTICIOS\\");
  EXPECT_EQ(getPastaEsocial(2), "ESOCIAL-PRE_FICTICIOS\\");
  EXPECT_EQ(getPastaReinf(true), "ReinfRestrita\\");
  EXPECT_EQ(getPastaReinf(false), "Reinf\\");
  EXPECT_EQ(getPastaEsocialEmpresa("C:\\S\\DPQW\\G1", "15", 1), "C:\\S\\DPQW\\G1\\15\\ESOCIAL\\");
  EXPECT_EQ(getPastaEsocialEmpresa("C:\\S\\", "15", 0), "C:\\S\\15\\ESOCIAL-PRE_FICTICIOS\\");
}

// The company folder comes from the record's own number under DiretorioPrincipal, and the event
// number picks the subfolder: 11 gives S-1200. The record code is padded with zeros to 15 digits.
TEST_F(PastasEsocialReinf, EsocialEventAndReturnInTheEventFolder) {
  const auto r = registroESOCLOG(57, 12, 1, 11);
  EXPECT_EQ(getArquivoXmlEsocial(r), "G:\\12\\ESOCIAL\\S-1200\\eSocial000000000000057.XML");
  EXPECT_TRUE(fs::is_directory(local("12/ESOCIAL/S-1200")));
  EXPECT_EQ(getArquivoRetornoEsocial(r), "G:\\12\\ESOCIAL\\S-1200\\Retorno000000000000057.XML");
  EXPECT_EQ(getArquivoXmlEsocial(registroESOCLOG(0, 12, 1, 11)), "G:\\12\\ESOCIAL\\S-1200\\eSocial000000000000000.XML");
  // The largest values the fields hold: 4294967295 has ten digits and gets five zeros before it,
  // so it must not be treated as signed.
  EXPECT_EQ(getArquivoRetornoEsocial(registroESOCLOG(4294967295u, 65535, 1, 0)),
            "G:\\65535\\ESOCIAL\\S-1000\\Retorno000004294967295.XML");
}

// The return is looked for, never made a place for: only the event file's
// call creates the folders.
TEST_F(PastasEsocialReinf, OnlyTheEventFileCreatesTheEsocialFolders) {
  const auto r = registroESOCLOG(123, 7, 0, 46);
  // Asked before the event file, because getArquivoXmlEsocial creates the folder and would hide
  // one made by this call. Company 7 also shows that DiretorioSecundario, still G:\12\, plays no
  // part here.
  EXPECT_EQ(getArquivoRetornoEsocial(r), "G:\\7\\ESOCIAL-PRE_FICTICIOS\\S-ERRO\\Retorno000000000000123.XML");
  EXPECT_FALSE(fs::exists(local("7")));
  EXPECT_EQ(getArquivoXmlEsocial(r), "G:\\7\\ESOCIAL-PRE_FICTICIOS\\S-ERRO\\eSocial000000000000123.XML");
  EXPECT_TRUE(fs::is_directory(local("7/ESOCIAL-PRE_FICTICIOS/S-ERRO")));
}

// A folder the desktop program made in other case is used, not doubled.
TEST_F(PastasEsocialReinf, ExistingFoldersAreFoundWithoutRegardToCase) {
  fs::create_directories(local("12/esocial"));
  getArquivoXmlEsocial(registroESOCLOG(1, 12, 1, 0));
  EXPECT_TRUE(fs::is_directory(local("12/esocial/S-1000")));
  // This tells something only on a disk that distinguishes case; elsewhere ESOCIAL would find the
  // esocial made above.
  EXPECT_FALSE(fs::exists(local("12/ESOCIAL")));
}

// The table has 53 entries, 0 to 52, so 53 is the first number outside it. The error must come
// before any folder is created, which the last check confirms.
TEST_F(PastasEsocialReinf, EventOutsideTheTableBuildsNoPath) {
  try {
    getArquivoXmlEsocial(registroESOCLOG(1, 12, 1, 53));
    FAIL() << "sem erro";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "QWErroFinalATENÇÃO: Código de Evento '53' do sistema não encontrado na tabela.");
  }
  EXPECT_FALSE(fs::exists(local("12")));
}

TEST_F(PastasEsocialReinf, ReinfEventAndReturnBothCreateTheirFolder) {
  // Reinf paths start at DiretorioSecundario as it stands, with no company number added. Changing
  // it to C proves that.
  VARIAVEISGLOBAIS::DiretorioSecundario = "G:\\C\\";
  // Environment 2 selects ReinfRestrita and 1 selects Reinf. Unlike the eSocial return, this call
  // creates the folder, and the file ends in TXT.
  EXPECT_EQ(getArquivoRetornoReinf(registroLOGREINF(8, 3, 2)),
            "G:\\C\\ReinfRestrita\\R-2010\\Retorno000000000000008.TXT");
  EXPECT_TRUE(fs::is_directory(local("C/ReinfRestrita/R-2010")));
  EXPECT_EQ(getArquivoXmlReinf(registroLOGREINF(8, 3, 2)), "G:\\C\\ReinfRestrita\\R-2010\\Reinf000000000000008.XML");
  EXPECT_EQ(getArquivoXmlReinf(registroLOGREINF(9, 16, 1)), "G:\\C\\Reinf\\R-2055\\Reinf000000000000009.XML");
  EXPECT_TRUE(fs::is_directory(local("C/Reinf/R-2055")));
  // Event 0 gets a folder of its own here instead of an exception.
  EXPECT_EQ(getArquivoXmlReinf(registroLOGREINF(10, 0, 1)), "G:\\C\\Reinf\\Não Identificado\\Reinf000000000000010.XML");
}

TEST_F(PastasEsocialReinf, EsocialPairRefusesASecondTakeEvenOfItsOwnFile) {
  fs::create_directories(local("12"));
  // Starts non-empty to show that a take for writing clears it.
  std::string carimbo = "x";
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12", true, carimbo));
  EXPECT_EQ(carimbo, "");
  EXPECT_TRUE(fs::exists(local("12/ControleEsocial.qd")));
  // The holder is this same process, and the take is still refused: the eSocial pair must be
  // released before it is taken again. Releasing leaves the file on disk, so its existence does
  // not mean that it is held.
  EXPECT_FALSE(bloquearDiretorioControle("G:\\12\\", true, carimbo));
  liberarDiretorioControle(true);
  EXPECT_TRUE(bloquearDiretorioControle("G:\\12\\", true, carimbo));
  liberarDiretorioControle(true);
  EXPECT_TRUE(fs::exists(local("12/ControleEsocial.qd")));
}

// Unlike the eSocial pair, this one can be taken again while held. With true it writes a new
// stamp; with false it reads the current one into carimbo.
TEST_F(PastasEsocialReinf, ReinfPairRestampsWhatItHolds) {
  fs::create_directories(local("12"));
  RelogioTeste relogio(plat::encodeDateTime({2024, 3, 14, 10, 20, 30, 0}));
  std::string carimbo;
  ASSERT_TRUE(bloquearDiretorioControleReinf("G:\\12\\", true, carimbo, relogio));
  // Read while the pair is still held, so the stamp must reach the file at the take and not wait
  // for the release.
  EXPECT_EQ(lerBytes(local("12/ControleReinf.qd")), "14/03/2024 10:20:30");
  relogio.sleep(std::chrono::hours(24));
  EXPECT_TRUE(bloquearDiretorioControleReinf("G:\\12\\", true, carimbo, relogio));
  EXPECT_EQ(lerBytes(local("12/ControleReinf.qd")), "15/03/2024 10:20:30");
  EXPECT_TRUE(bloquearDiretorioControleReinf("G:\\12\\", false, carimbo, relogio));
  EXPECT_EQ(carimbo, "15/03/2024 10:20:30");
  liberarDiretorioControleReinf(false, relogio);
  EXPECT_EQ(lerBytes(local("12/ControleReinf.qd")), "15/03/2024 10:20:30");
}

// The stamp is written over the old one, never truncated: a shorter stamp
// leaves the old tail behind it.
TEST_F(PastasEsocialReinf, MidnightStampLeavesTheOlderTail) {
  fs::create_directories(local("12"));
  RelogioTeste relogio(plat::encodeDateTime({2024, 3, 14, 23, 59, 59, 0}));
  std::string carimbo;
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12\\", true, carimbo, relogio));
  // The first stamp is "14/03/2024 23:59:59". One second later it is midnight, and the stamp is
  // the date alone, "15/03/2024". The release writes those ten characters over the first ten, and
  // the old " 23:59:59" stays behind, giving a time that never was.
  relogio.sleep(std::chrono::seconds(1));
  liberarDiretorioControle(true, relogio);
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12\\", false, carimbo, relogio));
  EXPECT_EQ(carimbo, "15/03/2024 23:59:59");
}

TEST_F(PastasEsocialReinf, ReaderStopsAtZeroAndAfter29Bytes) {
  fs::create_directories(local("12"));
  std::string carimbo;
  // The length 15 is needed: ten characters of date, the zero and four more. Without it the string
  // would end at the zero. The temporary stream closes at the end of the statement, before the
  // take.
  std::ofstream(local("12/ControleEsocial.qd"), std::ios::binary) << std::string("01/02/2024\0lixo", 15);
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12\\", false, carimbo));
  EXPECT_EQ(carimbo, "01/02/2024");
  // Without this release the next take would be refused, since the pair would still be held.
  liberarDiretorioControle(false);
  std::ofstream(local("12/ControleEsocial.qd"), std::ios::binary) << std::string(40, '7');
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12\\", false, carimbo));
  EXPECT_EQ(carimbo, std::string(29, '7'));
}

TEST_F(PastasEsocialReinf, ReinfMarkerOnlyAtTheStart) {
  fs::create_directories(local("12"));
  std::string carimbo;
  // The marker in front of the path sends the eSocial function to the Reinf control file.
  ASSERT_TRUE(bloquearDiretorioControle("*REINF* G:\\12\\", true, carimbo));
  EXPECT_TRUE(fs::exists(local("12/ControleReinf.qd")));
  EXPECT_FALSE(fs::exists(local("12/ControleEsocial.qd")));
  liberarDiretorioControle(true);
  // Anywhere else the marker is just part of the path, and that folder does not exist, so the take
  // is refused.
  EXPECT_FALSE(bloquearDiretorioControle("G:\\12\\*REINF*", true, carimbo));
  EXPECT_FALSE(fs::exists(local("12/ControleEsocial.qd")));
}

// A missing folder reads as a busy one, and leaves the pair free.
TEST_F(PastasEsocialReinf, MissingFolderIsRefused) {
  std::string carimbo;
  EXPECT_FALSE(bloquearDiretorioControle("G:\\99\\", true, carimbo));
  // No drive Q: is mapped. That is also answered with false, not with an exception.
  EXPECT_FALSE(bloquearDiretorioControle("Q:\\99\\", true, carimbo));
  EXPECT_FALSE(bloquearDiretorioControleReinf("G:\\99\\", true, carimbo));
  fs::create_directories(local("12"));
  // A failed take must not count as held, or this one would be refused. The two pairs are
  // independent and can be held together.
  EXPECT_TRUE(bloquearDiretorioControle("G:\\12\\", true, carimbo));
  EXPECT_TRUE(bloquearDiretorioControleReinf("G:\\12\\", true, carimbo));
}

// A second process (the file layer's lock helper) stands for the desktop
// program or another sender holding the company's file.
class PastasEsocialReinfProc : public PastasEsocialReinf {};

TEST_F(PastasEsocialReinfProc, AFileHeldByAnotherProcessIsRefusedUntilReleased) {
  fs::create_directories(local("12"));
  // The name differs in case from the one the code uses, so the take has to find this file and not
  // create a second one.
  std::ofstream(local("12/controleESOCIAL.QD")) << "";
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + local("12/controleESOCIAL.QD").string() + " rw all"), "ok");
  std::string carimbo;
  EXPECT_FALSE(bloquearDiretorioControle("G:\\12\\", true, carimbo));
  ASSERT_EQ(outro.send("close"), "ok");
  ASSERT_TRUE(bloquearDiretorioControle("G:\\12\\", true, carimbo));
  EXPECT_FALSE(fs::exists(local("12/ControleEsocial.qd")));
  // The helper answers "sharing" while this process holds the file, and "ok" to the same request
  // after the release.
  EXPECT_EQ(outro.send("open " + local("12/controleESOCIAL.QD").string() + " r none"), "sharing");
  liberarDiretorioControle(true);
  EXPECT_EQ(outro.send("open " + local("12/controleESOCIAL.QD").string() + " r none"), "ok");
}

TEST_F(PastasEsocialReinfProc, ReinfPairHonoursAnotherHolder) {
  fs::create_directories(local("12"));
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  std::string carimbo;
  ASSERT_TRUE(bloquearDiretorioControleReinf("G:\\12\\", true, carimbo));
  EXPECT_EQ(outro.send("open " + local("12/ControleReinf.qd").string() + " rw none"), "sharing");
  liberarDiretorioControleReinf(true);
  ASSERT_EQ(outro.send("open " + local("12/ControleReinf.qd").string() + " rw all"), "ok");
  // Taking again is allowed over the pair's own hold only; a file open in another process is
  // refused here too.
  EXPECT_FALSE(bloquearDiretorioControleReinf("G:\\12\\", true, carimbo));
}

}  // namespace
