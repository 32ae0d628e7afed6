#pragma once
// The fixture of the distribution program's database tests: a database of the
// test's own, the message service, and the systems folder the database names
// on a drive mapped to a temporary folder, with helpers that build the
// desktop programs' company folders and registries there.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/testing/BancoTeste.h"

class SatTeste : public BancoTeste {
 public:
  // Every debug file of a program folder, in UTF-8.
  static std::string debug(const std::filesystem::path& pastaPrograma) {
    std::string texto;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pastaPrograma / "debug", ec))
      texto += plat::cp1252::toUtf8(vorn_test::readText(e.path()));
    return texto;
  }

 protected:
  SatTeste() {
    pastaSistemas_ = TPersisteSistema().getPastaSistemas();
    if (pastaSistemas_.back() != '\\') pastaSistemas_ += '\\';
    plat::PathMapper mapa;
    mapa.mapDrive(pastaSistemas_[0], raiz_.path());
    plat::PathMapper::setGlobal(mapa);
  }
  ~SatTeste() override { plat::PathMapper::setGlobal({}); }

  // The local folder of a path under the systems folder ("EFQW\G\3").
  std::filesystem::path local(const std::string& windows) {
    std::string relativo = (pastaSistemas_ + windows).substr(3);
    for (char& c : relativo)
      if (c == '\\') c = '/';
    return raiz_.path() / relativo;
  }
  void criarEmpresa(const std::string& grupo, int codigo) {
    std::filesystem::create_directories(local("EFQW\\" + grupo + "\\" + std::to_string(codigo)));
  }
  struct Empresa {
    std::string cnpj;
    std::string cpfResponsavel{};
    int contabilista = 0;
  };
  // The company's registry as the desktop program writes it, through the engine.
  void registrarEmpresa(const std::string& grupo, int codigo, const Empresa& empresa) {
    criarEmpresa(grupo, codigo);
    VARIAVEISGLOBAIS::DiretorioSecundario = local("EFQW\\" + grupo + "\\" + std::to_string(codigo)).string() + "/";
    TTabelasCadastroEmpresas cadastro;
    gravar(cadastro.TBEmpresasEFQW, tdsSecundario,
           {{"Codigo", codigo},
            {"CNPJ", empresa.cnpj},
            {"CPFResponsavel", empresa.cpfResponsavel},
            {"CodigoContabilista", empresa.contabilista}});
  }
  // An accountant of the work group (its CONTABI file); the code is given by
  // the engine, 1 for the first.
  void registrarContabilista(const std::string& grupo, int codigo, const std::string& cpf, const std::string& cnpj) {
    std::filesystem::create_directories(local("EFQW\\" + grupo));
    VARIAVEISGLOBAIS::DiretorioPrincipal = local("EFQW\\" + grupo).string() + "/";
    TTabelasCadastroEmpresas cadastro;
    gravar(cadastro.TBContabEFQW, tdsPrincipal, {{"Codigo", codigo}, {"CPF", cpf}, {"CNPJ", cnpj}});
  }
  // conf.ini's [POSTGRES] section for this test's database (the password is
  // the secret postgres_password; an empty Password line stays as it is).
  std::string secaoBanco() const {
    const auto s = plat::testdb::clusterSettings();
    return "[POSTGRES]\r\nServer=" + s.host + "\r\nPort=" + s.port + "\r\nUser=" + s.user +
           "\r\nDatabase=" + db_.name() + "\r\nPassword=\r\n";
  }
  // "title|text" of every user message.
  std::vector<std::string> erros() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT titulo || '|' || mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      r.push_back(l[0].asString());
    return r;
  }

  TDMMensagens mensagens_;
  vorn_test::TempDir raiz_{"sat"};
  std::string pastaSistemas_;

 private:
  void gravar(QWTable& tabela, TiposDiretoriosDS tipo, const std::vector<std::pair<std::string, QWVariant>>& campos) {
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tipo);
    ds.SetValidarCampos(false);  // the desktop program's required fields are not the point here
    ds.Open(false);
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
    ds.Close();
  }
};
