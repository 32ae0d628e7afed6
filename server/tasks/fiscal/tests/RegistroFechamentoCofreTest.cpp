// The vault-closing records of downloaded documents, in month files of a
// company folder of real record files.
#include "server/tasks/fiscal/TRegistroFechamentoCofre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace fs = std::filesystem;

namespace {

// The company from whose side each document is judged. It is bare digits here, while the records
// show a CNPJ with punctuation.
constexpr const char* kEmpresa = "99888777000166";

// An NF-e: key (44 digits), type, the emitter's and recipient's CNPJ and
// the value.
std::string nfe(const std::string& chave, const std::string& tpNF, const std::string& emitente,
                const std::string& destinatario, const std::string& vNF = "1234.5",
                const std::string& dhEmi = "2024-05-10T10:00:00-03:00", const std::string& extra = "") {
  // dhSaiEnt is fixed at 12 May and the default dhEmi is 10 May, so the recorded date tells which
  // of the two was used. With an empty extra the emitter's name keeps its trailing blank, which
  // the expected "EMITENTE |" relies on.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe>"
         "<infNFe Id=\"NFe" +
         chave + "\" versao=\"4.00\"><ide><serie>3</serie><nNF>4521</nNF><dhEmi>" + dhEmi +
         "</dhEmi><dhSaiEnt>2024-05-12T08:00:00-03:00</dhSaiEnt><tpNF>" + tpNF + "</tpNF></ide><emit><CNPJ>" +
         emitente + "</CNPJ><xNome>EMITENTE " + extra + "</xNome></emit><dest><CNPJ>" + destinatario +
         "</CNPJ><xNome>DESTINO</xNome></dest><total><ICMSTot><vICMS>12.00</vICMS><vNF>" + vNF +
         "</vNF></ICMSTot></total></infNFe></NFe></nfeProc>";
}

// Characters 21-22 are "55". The CNPJ inside the key is 11222333000181 even where a test makes
// kEmpresa the emitter, so the expected type follows the emit element and not the key.
const std::string kChave = "35240511222333000181550010000045211000045215";

// Writes through registro and reads back through a separate data source on the table of cofre, so
// the tests see what reached the month files rather than the writer's memory.
class RegistroCofre : public ::testing::Test {
 protected:
  // The drive must be mapped and the folder created before novoRegistro hands the writer a Q:
  // path.
  RegistroCofre() {
    plat::PathMapper mapa;
    mapa.mapDrive('Q', raiz.path());
    plat::PathMapper::setGlobal(mapa);
    fs::create_directories(pasta());
    novoRegistro();
  }
  // emplace destroys any earlier writer first. Call this again before registering more documents
  // once registros has run, because that leaves registro empty.
  void novoRegistro() {
    registro.emplace();
    registro->iniciarEmpresa(kEmpresa, "Q:\\EFQW\\G\\1\\");
  }
  ~RegistroCofre() override { plat::PathMapper::setGlobal({}); }

  fs::path pasta() const { return raiz.path() / "EFQW" / "G" / "1"; }
  // The file is written through the real path but returned in its Q: form, the form in which the
  // writer also got its folder.
  std::string arquivo(const std::string& nome, const std::string& bytes) {
    std::ofstream(pasta() / nome, std::ios::binary) << bytes;
    return "Q:\\EFQW\\G\\1\\" + nome;
  }

  // The records of a month file (the writer, which keeps its month file
  // open, is done first), each as Tipo|Chave|Numero|Serie|Status|
  // DataEmissao|Valor|Icms|Inscricao|Nome|Modelo.
  std::vector<std::string> registros(int mes, int ano) {
    // From here on registro holds nothing, so a further registrar call needs novoRegistro first;
    // more calls to registros are fine.
    registro.reset();
    QWDataSource ds("DSLer");
    ds.SetTabela(&cofre.TBDocumentosCofre);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta().string() + "/");
    // Month and year choose the file: 5 and 2024 lead to COFR0524.QD.
    ds.SetMesNomeArq(mes);
    ds.SetAnoNomeArq(ano);
    ds.SetSemVerificarDatas(true);
    ds.Open(true);
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      // Tipo goes first without a bar before it, so a record with an empty type yields a line that
      // starts with "|".
      std::string linha = ds.GT("Tipo");
      for (const char* campo :
           {"Chave", "Numero", "Serie", "Status", "DataEmissao", "Valor", "Icms", "Inscricao", "Nome", "Modelo"})
        linha += "|" + ds.GT(campo);
      r.push_back(linha);
    }
    ds.Close();
    return r;
  }
  // The month files (COFRmmyy.QD) of the folder.
  std::vector<std::string> arquivosCofr() const {
    // The XML inputs lie in the same folder, so names are filtered: COFR, four digits and .QD make
    // 11 characters. Directory order is unspecified, hence the sort.
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta()))
      if (const std::string n = e.path().filename().string();
          n.size() == 11 && n.rfind("COFR", 0) == 0 && e.path().extension() == ".QD")
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  // Declared first and so destroyed last: the writer and the table are gone before the temporary
  // folder is.
  vorn_test::TempDir raiz;
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  TDMFechamentoCofre cofre;
  std::optional<TRegistroFechamentoCofre> registro;
};

}  // namespace

TEST_F(RegistroCofre, NotasDeSaidaEntradaEConsumidor) {
  struct Caso {
    std::string chave, tpNF, emitente, destinatario, esperado;
  };
  // The same key as kChave except for characters 21-22, "65" in place of "55", which alone turns
  // the model from NFe into NFCe.
  const std::string nfce = "35240511222333000181650010000045211000045215";
  const std::vector<Caso> casos = {
      // The company's exit: the recipient is the counterpart.
      {kChave, "1", kEmpresa, "11222333000181",
       "S|" + kChave + "|4521|3|Autorizada|10/05/2024|1.234,50|12,00|11.222.333/0001-81|DESTINO|NFe"},
      // Its own entry (tpNF 0): type E, the recipient, the date of dhSaiEnt.
      {"35240599888777000166550010000000771000000778", "0", kEmpresa, "11222333000181",
       "E|35240599888777000166550010000000771000000778|4521|3|Autorizada|12/05/2024|1.234,50|12,00|"
       "11.222.333/0001-81|DESTINO|NFe"},
      // A supplier's document: type E, the emitter; characters 21-22 "65".
      {nfce, "1", "11222333000181", kEmpresa,
       "E|" + nfce + "|4521|3|Autorizada|12/05/2024|1.234,50|12,00|11.222.333/0001-81|EMITENTE |NFCe"},
  };
  // One writer takes all three documents, and registros closes it once at the end.
  for (const Caso& c : casos)
    registro->registrarNfe(arquivo(c.chave + ".xml", nfe(c.chave, c.tpNF, c.emitente, c.destinatario)), false);
  std::vector<std::string> esperados;
  for (const Caso& c : casos) esperados.push_back(c.esperado);
  std::vector<std::string> lidos = registros(5, 2024);
  // The keys are not in ascending order, so this also checks that records are read back in the
  // order they were registered.
  EXPECT_EQ(lidos, esperados);
}

// The second call has the same key, the value 99.9 and the flag true. It must edit the first
// record, not add another, leaving status Cancelada and value 99,90.
TEST_F(RegistroCofre, ChaveJaRegistradaEEditada) {
  registro->registrarNfe(arquivo("a.xml", nfe(kChave, "1", kEmpresa, "11222333000181")), false);
  registro->registrarNfe(arquivo("b.xml", nfe(kChave, "1", kEmpresa, "11222333000181", "99.9")), true);
  const std::vector<std::string> r = registros(5, 2024);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("|Cancelada|10/05/2024|99,90|"), std::string::npos) << r[0];
}

// The third document returns to May after one of June, so the writer has to go back to a month
// file it had left. The June document still has a dhSaiEnt of 12 May, so an exit is filed by
// dhEmi.
TEST_F(RegistroCofre, UmArquivoPorMes) {
  registro->registrarNfe(arquivo("a.xml", nfe(kChave, "1", kEmpresa, "1")), false);
  const std::string outra = "35240611222333000181550010000045221000045220";
  registro->registrarNfe(arquivo("b.xml", nfe(outra, "1", kEmpresa, "1", "5.00", "2024-06-01T10:00:00-03:00")), false);
  registro->registrarNfe(arquivo("c.xml", nfe("35240511222333000181550010000045231000045231", "1", kEmpresa, "1")),
                         false);
  EXPECT_EQ(registros(5, 2024).size(), 2u);
  ASSERT_EQ(registros(6, 2024).size(), 1u);
  EXPECT_EQ(arquivosCofr(), (std::vector<std::string>{"COFR0524.QD", "COFR0624.QD"}));
}

TEST_F(RegistroCofre, SemElementosNecessariosNaoRegistra) {
  std::string semEmit = nfe(kChave, "1", kEmpresa, "1");
  // The 7 is the length of "</emit>", so the closing tag is cut out together with the element.
  semEmit.replace(semEmit.find("<emit>"), semEmit.find("</emit>") + 7 - semEmit.find("<emit>"), "");
  registro->registrarNfe(arquivo("a.xml", semEmit), false);
  registro->registrarNfe(arquivo("b.xml", nfe(kChave, "1", kEmpresa, "1", "1.00", "")), false);
  // Not even an empty month file may be left behind by a document that is skipped.
  EXPECT_TRUE(arquivosCofr().empty());
  // A missing element is passed over silently, but a tpNF that is not a number raises an
  // exception.
  EXPECT_THROW(registro->registrarNfe(arquivo("c.xml", nfe(kChave, "x", kEmpresa, "1")), false), std::exception);
}

// A Windows-1252 file that declares UTF-8 is read as ISO-8859-1, in memory.
TEST_F(RegistroCofre, ArquivoNaoUtf8QueDeclaraUtf8) {
  // The supplier is the emitter here because an entry records the emitter's name, which is where
  // the accented bytes are. The literal is split after \xDA since the hex escape would otherwise
  // take in the C and A that follow.
  const std::string caminho =
      arquivo("a.xml", nfe(kChave, "1", "11222333000181", kEmpresa, "1.00", "2024-05-10T10:00:00-03:00",
                           "A\xC7\xDA"
                           "CAR"));
  registro->registrarNfe(caminho, false);
  const std::vector<std::string> r = registros(5, 2024);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("|EMITENTE A\u00c7\u00daCAR|"), std::string::npos) << r[0];
  // The folder is listed to show that no "_enc" copy of the XML was left beside the original.
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta())) nomes.push_back(e.path().filename().string());
  EXPECT_EQ(std::count_if(nomes.begin(), nomes.end(),
                          [](const std::string& n) { return n.find("_enc") != std::string::npos; }),
            0);
}

TEST_F(RegistroCofre, ConhecimentoDeTransporte) {
  // toma is inserted as raw XML inside ide, so that a test can leave the taker group out or choose
  // one. The company is the recipient in each document.
  const auto cte = [](const std::string& toma, const std::string& emitente, const std::string& nome) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cteProc><CTe><infCte Id=\"CTe4224050000000000019157001000000"
           "1231000001238\"><ide><serie>1</serie><nCT>123</nCT><dhEmi>2024-05-03T10:00:00-03:00</dhEmi>" +
           toma + "</ide><emit><CNPJ>" + emitente + "</CNPJ><xNome>TRANSPORTADORA " + nome +
           "</xNome></emit><rem><CNPJ>55444333000122</CNPJ></rem><dest><CNPJ>" + kEmpresa +
           "</CNPJ><xNome>DESTINO</xNome></dest><vPrest><vTPrest>350.5</vTPrest></vPrest><imp><ICMS><ICMS00>"
           "<vICMS>42.06</vICMS></ICMS00></ICMS></imp></infCte></CTe></cteProc>";
  };
  // Without any taker group the recipient (the company) takes the service;
  // the file is read as Windows-1252 whatever it declares.
  registro->registrarCte(arquivo("a.xml", cte("", "11222333000181", "S\xC3O")), true);
  std::vector<std::string> r = registros(5, 2024);
  ASSERT_EQ(r.size(), 1u);
  // The key is the Id without its "CTe" prefix, the value comes from vTPrest (350.5 becomes
  // 350,50), and the flag true gives Cancelada as it does for an NF-e.
  EXPECT_EQ(r[0], "E|42240500000000000191570010000001231000001238|123|1|Cancelada|03/05/2024|350,50|42,06|"
                  "11.222.333/0001-81|TRANSPORTADORA S\u00c3O|CTe");
  // The sender takes it: neither the company's entry nor its exit.
  novoRegistro();
  // Both documents have the same key, so this one edits the record of a.xml and the count stays at
  // 1.
  registro->registrarCte(arquivo("b.xml", cte("<toma3><toma>0</toma></toma3>", "11222333000181", "X")), false);
  r = registros(5, 2024);
  ASSERT_EQ(r.size(), 1u);
  // An empty type followed by the first digit of the key: the earlier "E" must have been cleared,
  // not kept.
  EXPECT_EQ(r[0].substr(0, 2), "|4");
}
