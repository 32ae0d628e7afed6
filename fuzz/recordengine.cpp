// A table's files as another program (or a damaged disk) may have left them:
// the data (.QD), memo texts (.QM), deleted list (.QE) and two indexes
// (.Q01, .Q02) opened by the engine, every record of the view read field by
// field in two orders, and a key search.
//
// Input: four 16-bit little-endian lengths (QE, QM, Q01, Q02), those files'
// bytes in that order, and the rest of the input as the .QD.
#include <algorithm>
#include <filesystem>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/files/Retry.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace fs = std::filesystem;

namespace {

fs::path folder;
const char* const kCampos[] = {"Nome", "Numero", "Codigo", "Obs", "Data", "Valor"};

void montarTabela(QWTable& t) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Numero").setTipo(qwCodigoLong).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false);
  t.CamposDef.Add().setNome("Data").setTipo(qwData).setRequerido(false);
  t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setRequerido(false);
  t.setArquivo("CLIENTE");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Clientes";
  t.Exclusao = true;
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
  t.IndicesDef.Add().setNome("Numero").setCampos("Numero").setIDIndice(2);
  t.Loaded();
}

std::string ler(const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return {};
  FILE* f = std::fopen(p.c_str(), "rb");
  std::string s;
  char b[4096];
  for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
  std::fclose(f);
  return s;
}

std::string u16(std::size_t n) { return {char(n & 0xFF), char((n >> 8) & 0xFF)}; }

// The seed: a table the engine wrote itself, three clients, one deleted.
void escreverSemente() {
  fs::path seeds;
  if (!vorn_fuzz::seedFolder(seeds)) return;
  {
    QWTable t("TBCliente");
    montarTabela(t);
    QWDataSource ds("DSCliente");
    ds.SetTabela(&t);
    ds.Open();
    const struct {
      const char* nome;
      int numero;
      const char* obs;
    } clientes[] = {{"ANA", 7, "primeira linha\r\nsegunda"}, {"BETO", 3, ""}, {"CARLA", 5, "obs"}};
    for (const auto& c : clientes) {
      ds.Insert();
      ds.SV("Nome", std::string(c.nome));
      ds.SV("Numero", int64_t{c.numero});
      if (*c.obs) ds.SV("Obs", std::string(c.obs));
      ds.Post();
    }
    ds.First();
    ds.Next();
    ds.Delete(false);
    ds.Close();
  }
  const std::string qe = ler(folder / "CLIENTE.QE"), qm = ler(folder / "CLIENTE.QM"), q1 = ler(folder / "CLIENTE.Q01"),
                    q2 = ler(folder / "CLIENTE.Q02");
  vorn_fuzz::writeSeed("clientes", u16(qe.size()) + u16(qm.size()) + u16(q1.size()) + u16(q2.size()) + qe + qm + q1 +
                                       q2 + ler(folder / "CLIENTE.QD"));
}

void lerVista(QWDataSource& ds) {
  int lidos = 0;
  for (ds.First(); !ds.Eof() && lidos < 10000; ds.Next(), ++lidos)
    for (const char* campo : kCampos) (void)ds.GV(campo).texto();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::setSleepFunction([](int) {});
  folder = vorn_fuzz::scratch("recordengine");
  vg.DiretorioSecundario = folder.string() + "/";
  escreverSemente();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  const auto input = vorn_fuzz::asText(data, size);
  std::size_t at = std::min<std::size_t>(8, input.size());
  for (int i = 0; i < 4; ++i) {
    const std::size_t n = 2 * i + 1 < static_cast<int>(input.size())
                              ? std::size_t(uint8_t(input[2 * i])) | std::size_t(uint8_t(input[2 * i + 1])) << 8
                              : 0;
    const std::size_t k = std::min(n, input.size() - at);
    static const char* const ext[] = {"QE", "QM", "Q01", "Q02"};
    vorn_fuzz::writeFile(folder / (std::string("CLIENTE.") + ext[i]), input.substr(at, k));
    at += k;
  }
  vorn_fuzz::writeFile(folder / "CLIENTE.QD", input.substr(at));

  QWTable t("TBCliente");
  montarTabela(t);
  QWDataSource ds("DSCliente");
  ds.SetTabela(&t);
  try {
    if (ds.Open(false, true)) {
      (void)ds.CountReg();
      (void)ds.CountRegExcluidos();
      lerVista(ds);
      ds.SetIndiceNome("Nome");
      lerVista(ds);
      (void)ds.BuscaKeyBD("Nome", "BETO", true, false);
      ds.SetIndiceNome("Numero");
      lerVista(ds);
      (void)ds.BuscaKeyBD("Numero", "5", true, false);
    }
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
