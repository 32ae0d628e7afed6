#pragma once
// A real server for the remote methods' tests: the method classes on a
// dispatcher behind the web module, listening on a free loopback port, over
// the test's own database; and a client that keeps the session it is given,
// as the office's client program does.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "platform/datasnap/Registry.h"
#include "platform/http/testing/HttpTestClient.h"
#include "platform/testing/TempDir.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/testing/ServidorWMTeste.h"
#include "server/model/ModeloJson.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TPersisteUsuario.h"
#include "server/persistence/testing/BancoTeste.h"

namespace rest_teste {

using Json = nlohmann::ordered_json;

struct ClienteSessao {
  plat::http::test::Client http;
  std::string sessao;
  explicit ClienteSessao(int porta) : http(porta) {}

  plat::http::test::Reply chamar(const std::string& metodo, const std::string& caminho, const std::string& corpo = {}) {
    plat::http::Headers cabecalhos;
    if (!sessao.empty()) cabecalhos.emplace_back("Pragma", "dssession=" + sessao);
    auto resposta = http.request(metodo, caminho, corpo, cabecalhos);
    const auto pragma = resposta.header("Pragma");
    auto inicio = pragma.find("dssession=");
    if (inicio != std::string::npos) {
      inicio += 10;
      sessao = pragma.substr(inicio, pragma.find(',', inicio) - inicio);
    }
    return resposta;
  }
  // GET of "<Classe>/<metodo>[/args]" under /datasnap/rest/.
  plat::http::test::Reply get(const std::string& rota) { return chamar("GET", "/datasnap/rest/" + rota); }
  // POST of the quoted method, as the client sends methods with JSON.
  plat::http::test::Reply post(const std::string& classe, const std::string& metodo, const std::string& corpo) {
    return chamar("POST", "/datasnap/rest/" + classe + "/%22" + metodo + "%22", corpo);
  }
  // The single value of {"result":[value]}.
  static Json resultado(const plat::http::test::Reply& r) {
    const auto j = Json::parse(r.body);
    return j.at("result").at(0);
  }
  bool entrar(const std::string& usuario, const std::string& senha) {
    const auto r = get("TCadastroMetodos/autenticaUsuario/" + usuario + "/" + senha);
    return r.status == 200 && resultado(r).is_object();
  }
};

// A user as the client sends it for a new one.
inline Json usuario(const std::string& login, const std::string& senha, int grupo) {
  return {{"nome", login},
          {"usuario", login},
          {"senha", senha},
          {"id", 0},
          {"grupo", {{"id", grupo}, {"descricao", ""}, {"permissoes", Json::array()}}},
          {"configuracao",
           {{"id", 0},
            {"arquivoSom", ""},
            {"tempoVerificacaoNotificacao", 5},
            {"notificar", true},
            {"utilizarSom", false},
            {"atualizarSistemasQw", false},
            {"sistemasNotificacao", Json::array()}}}};
}

// A message between two programs as the client sends it for a new one.
inline std::string mensagem(const std::string& titulo) {
  TMensagem m;
  m.setTitulo(titulo);
  m.setMensagem("corpo");
  m.setTipo(10004);
  m.setData(plat::encodeDate(2026, 12, 16));
  m.getSistemaOrigem().setSigla("EFQW");
  m.getSistemaDestino().setSigla("EFQW");
  return mjson::texto(*m.toJSON());
}

// `Base` is BancoTeste or a fixture built on it (one that also lays out the
// files the methods read).
template <class Base>
class ServidorRestSobre : public Base {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta_ / "VORN" / "DIRERUZI");
    std::filesystem::create_directories(pasta_ / "VORN" / "CLIENTE");
    plat::PathMapper mapeador;
    mapeador.mapDrive('C', pasta_);
    mapeador.mapDrive('F', pasta_ / "VORN");
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = pasta_ / "VORN" / "DIRERUZI";
    opcoes.mapeador = mapeador;
    ajustarOpcoes(opcoes);
    registrarClassesMetodos(registro_, opcoes);
    registrarMetodosAdicionais(registro_);
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.methodsWithoutLogin = metodosSemLogin();
    TOpcoesWM opcoesWM;
    opcoesWM.pastaPrograma = opcoes.pastaPrograma;
    servidor_ = std::make_unique<vorn_test::ServidorWM>(registro_, ajustes, opcoesWM);
    porta_ = servidor_->porta();

    idAdmin_ = TPersisteUsuario().inserirUsuario(usuario("admin2", "s3nha", 10001));
    idComum_ = TPersisteUsuario().inserirUsuario(usuario("comum", "outra", 10002));
  }
  void TearDown() override { servidor_.reset(); }
  // Changes a test makes to the methods' options before they are registered.
  virtual void ajustarOpcoes(TOpcoesMetodosServidor&) {}
  // Methods a subsystem adds to the core's classes, before the registry is sealed.
  virtual void registrarMetodosAdicionais(plat::datasnap::Registry&) {}

  static Json usuario(const std::string& login, const std::string& senha, int grupo) {
    return rest_teste::usuario(login, senha, grupo);
  }

  vorn_test::TempDir tmp_{"vorn_rest"};
  const std::filesystem::path pasta_ = tmp_.path();
  plat::datasnap::Registry registro_;
  std::unique_ptr<vorn_test::ServidorWM> servidor_;
  int porta_ = 0;
  int idAdmin_ = 0;
  int idComum_ = 0;
};

using ServidorRest = ServidorRestSobre<BancoTeste>;

}  // namespace rest_teste
