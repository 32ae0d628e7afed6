#pragma once
// What the eSocial batch's and parser's tests share: the government tables'
// structures loaded from the shipped files, an ESOCLOG event log of the
// test's own in <folder>/EMP/ with the cursor a send cycle would hand over,
// and the program's warning and error lines as the log sink receives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/TDMESocial.h"

namespace esocial_teste {

namespace fs = std::filesystem;
using Campos = std::vector<std::pair<std::string, QWVariant>>;

// The structure files copied beside a program folder of the test's and
// loaded; conf.ini is written only when the folder has none.
inline void carregarEstruturas(const fs::path& pasta) {
  fs::copy(VORN_ESTRUTURAS_GOVERNO, pasta / "estruturas",
           fs::copy_options::skip_existing | fs::copy_options::recursive);
  if (!fs::exists(pasta / "conf.ini")) std::ofstream(pasta / "conf.ini", std::ios::binary) << "[VORN]\r\n";
  carregarEstruturasGoverno(pasta);
}

// Warning, error ("<title>: <text>") and debug lines and the texts of
// message boxes, while the object lives.
class Registro {
 public:
  Registro() {
    plat::ui::setLogSink([this](plat::ui::LogLevel nivel, const std::string& texto) {
      if (nivel == plat::ui::LogLevel::Warning) avisos.push_back(texto);
      if (nivel == plat::ui::LogLevel::Error) erros.push_back(texto);
      if (nivel == plat::ui::LogLevel::Debug) depuracao.push_back(texto);
    });
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& pedido) {
      caixas.push_back(pedido.text);
      return pedido.defaultButton;
    });
  }
  ~Registro() {
    plat::ui::setLogSink(nullptr);
    plat::ui::setMessageHandler(nullptr);
  }
  long contar(const std::string& linha) const { return std::count(avisos.begin(), avisos.end(), linha); }
  void limpar() {
    avisos.clear();
    erros.clear();
    caixas.clear();
    depuracao.clear();
  }
  std::vector<std::string> avisos, erros, caixas, depuracao;
};

// A posted record of the open cursor with these fields; its key field as
// text. The cursor stays on it.
inline std::string inserir(QWDataSource& ds, const Campos& campos, const char* chave) {
  ds.Insert();
  for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
  ds.Post();
  return ds.GV(chave).texto();
}

// The event log of company folder <pasta>/EMP/, open for writing; unconfirmed
// layouts are accepted while it lives.
class LogESocial {
 public:
  explicit LogESocial(const fs::path& pasta) {
    carregarEstruturas(pasta);
    fs::create_directories(pasta / "EMP");
    setAceitarEstruturasNaoConfirmadas(true);
    dm = std::make_unique<TDMESocial>();
    ds.SetTabela(&dm->TBeSocLog);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((pasta / "EMP").string() + "/");
    ds.SetValidarCampos(false);
    EXPECT_TRUE(ds.Open(false));
  }
  ~LogESocial() {
    ds.Close();
    setAceitarEstruturasNaoConfirmadas(false);
  }

  // A posted record with these fields; its CodReg as text. The cursor stays
  // on it.
  std::string novo(const Campos& campos) { return inserir(ds, campos, "CodReg"); }
  // The record of that CodReg made current.
  QWDataSource& registro(const std::string& codReg) {
    EXPECT_TRUE(ds.BuscaKeyBD("CodReg", codReg, true, false)) << codReg;
    return ds;
  }

  std::unique_ptr<TDMESocial> dm;
  QWDataSource ds{"DSLog"};
};

}  // namespace esocial_teste
