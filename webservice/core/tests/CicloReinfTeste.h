#pragma once
// The EFD-Reinf send cycle's tests share: the loopback restricted and
// production hosts with a signer's certificate (RSA, as signing needs), the
// company folder <dir>/EMP/ with its EFQW company record, its CONREINF and
// an event log of the test's own whose events have their signed-to-be files,
// and the task on a clock whose seconds pass at once.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/http/testing/TlsTestServer.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TLoteReinfRest.h"
#include "webservice/core/TTarefaReinfController.h"
#include "webservice/core/tests/LogReinfTeste.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace ciclo_reinf {

namespace fs = std::filesystem;
using esocial_teste::Campos;
using plat::http::test::RecordedRequest;
using plat::http::test::TlsServer;

const plat::TDateTime kInicio = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
const std::string kAssinante = "12345678000195";
const std::string kRaiz = "http://www.reinf.esocial.gov.br";
// The answers' roots: the batch's and an event total's.
const std::string kReinfRetorno = "<Reinf xmlns=\"" + kRaiz + "/schemas/retornoLoteAssincrono/v1_00_00\">";
const std::string kReinfTotal = "<Reinf xmlns=\"" + kRaiz + "/schemas/evt9001TotalContribuinte/v2_01_02\">";
enum CodigoReinf { kR1000 = 1, kR2010 = 3, kR2020 = 4, kR2099 = 11, kR4010 = 18, kR4099 = 20 };

// The task with its step cursor in view.
class TarefaReinfTeste : public TTarefaReinfController {
 public:
  using TTarefaEnvioController::DSLog;
};

// A 36-character event id numbered n.
inline std::string idEvento(int n) {
  const std::string s = std::to_string(n);
  return "ID1123456780000002026121510300" + std::string(6 - s.size(), '0') + s;
}

inline std::string respostaEnvio(const std::string& protocolo) {
  return kReinfRetorno +
         "<retornoLoteEventosAssincrono><status><cdResposta>1</cdResposta><descResposta>Lote recebido."
         "</descResposta></status><dadosRecepcaoLote><protocoloEnvio>" +
         protocolo + "</protocoloEnvio></dadosRecepcaoLote></retornoLoteEventosAssincrono></Reinf>";
}

// The batch is still being processed.
inline std::string respostaProcessando() {
  return kReinfRetorno + "<retornoLoteEventosAssincrono><status><cdResposta>1</cdResposta></status>"
                         "</retornoLoteEventosAssincrono></Reinf>";
}

// The processed batch: each of the ids a success with its receipt "R" + n.
inline std::string respostaProcessado(const std::vector<int>& eventos) {
  std::string t =
      kReinfRetorno + "<retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta></status><retornoEventos>";
  for (int n : eventos)
    t += "<evento Id=\"" + idEvento(n) + "\"><retornoEvento>" + kReinfTotal +
         "<evtTotal><ideRecRetorno><ideStatus><cdRetorno>0"
         "</cdRetorno><descRetorno>SUCESSO</descRetorno></ideStatus></ideRecRetorno><infoRecEv><nrRecArqBase>R" +
         std::to_string(n) + "</nrRecArqBase></infoRecEv></evtTotal></Reinf></retornoEvento></evento>";
  return t + "</retornoEventos></retornoLoteEventosAssincrono></Reinf>";
}

// One LOGREINF record of the test.
struct Evento {
  int n;  // its id number
  int codigo;
  int status;
  int ordem = 10;
  int validouXSD = 1;
  std::string protocolo = {};
  std::string recibo = {};
  plat::TDateTime proximoEnvio = 0;
};

class CicloReinf : public ws_teste::ServidorReinfTeste {
 protected:
  void SetUp() override {
    ServidorReinfTeste::SetUp();
    tarefa.setRelogio(relogio);
    tarefa.setPastaPrograma(dir.path());
    tarefa.setDescricao("Envio Reinf");
    tarefa.setCodigoEmpresa(7);
    recomecar();
  }
  void TearDown() override { log.reset(); }

  // A new company folder and log, new hosts answering every batch with the
  // protocol "P1", the run's counters from zero (cases of one test).
  void recomecar() {
    log.reset();
    codigos.clear();
    fs::remove_all(pastaEmpresa());
    restrita = std::make_unique<TlsServer>(exigente(parServidor));
    producao = std::make_unique<TlsServer>(exigente(parServidor));
    escreverConf(restrita->port(), producao->port());
    std::ofstream(dir.path() / "conf.ini", std::ios::app) << "[VORN]\r\nmaximoDeEventosNoLoteReinfRest=50\r\n";
    log = std::make_unique<reinf_teste::LogReinf>(dir.path());
    // Its files closed, as after any step of a cursor in controls mode.
    log->ds.CloseInterno();
    empresa(1, kAssinante);
    for (auto* s : {restrita.get(), producao.get()}) s->answer("POST", "/recepcao/lotes", 200, respostaEnvio("P1"));
    registro.limpar();
    relogio.aoDormir = nullptr;
    tarefa.iniciarContagem();
  }

  // The company's EFQW record (AmbienteReinf 0: left empty) and its
  // CONREINF signer.
  void empresa(int ambiente, const std::string& assinante) {
    TTabelasCadastroEmpresas tabelas;
    fs::remove(pastaEmpresa() / "EMPRESAS.QD");
    fs::remove(pastaEmpresa() / "CONREINF.QD");
    Campos campos{{"Codigo", 7}, {"CNPJ", std::string(kAssinante)}};
    if (ambiente != 0) campos.emplace_back("AmbienteReinf", ambiente);
    gravar(tabelas.TBEmpresasEFQW, campos);
    gravar(tabelas.TBContribuinteReinf, {{"InicioValidade", 202401}, {"InscricaoCertificado", assinante}});
  }
  // A record appended to a table of the company folder.
  void gravar(QWTable& tabela, const Campos& campos) {
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsSecundario);
    ds.SetValidarCampos(false);
    ASSERT_TRUE(ds.Open(false));
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
    ds.Close();
  }

  // The record and, for a status to be sent, its event file; its Codigo.
  std::string evento(const Evento& e) {
    const std::string codigo = log->novo({{"Evento", e.codigo},
                                          {"EventoIDX", e.codigo},
                                          {"Status", e.status},
                                          {"StatusIDX", e.status},
                                          {"IDEvento", idEvento(e.n)},
                                          {"IDUnicoOrigem", "ORIGEM" + std::to_string(e.n)},
                                          {"OrdemEnvio", e.ordem},
                                          {"ValidouXSD", e.validouXSD},
                                          {"Ambiente", 1},
                                          {"Protocolo", e.protocolo},
                                          {"Recibo", e.recibo},
                                          {"ProximoEnvio", e.proximoEnvio}});
    codigos[e.n] = codigo;
    std::vector<unsigned char> registro(log->ds.BufferRegistro().begin(), log->ds.BufferRegistro().end());
    const std::string arquivo = getArquivoXmlReinf(VistaLOGREINF(std::span<unsigned char>(registro)));
    TLoteReinfRest nomes(relogio, dir.path());
    std::ofstream(apoio_ws::local(arquivo), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"" << kRaiz << "/schemas/"
        << nomes.getNameSpaceEvento(e.codigo) << "/v2_01_02\"><" << nomes.getTagEventoReinf(e.codigo) << " id=\""
        << idEvento(e.n) << "\"><ideEvento><perApur>2026-11</perApur></ideEvento></"
        << nomes.getTagEventoReinf(e.codigo) << "></Reinf>";
    return codigo;
  }
  void eventos(const std::vector<Evento>& lista) {
    for (const auto& e : lista) evento(e);
  }
  int status(int n) { return static_cast<int>(log->registro(codigos.at(n)).GV("StatusIDX").inteiro()); }
  std::string campo(int n, const std::string& nome) { return log->registro(codigos.at(n)).GT(nome); }

  static std::vector<RecordedRequest> pedidos(const TlsServer& servidor, const std::string& metodo) {
    std::vector<RecordedRequest> r;
    for (auto& p : servidor.requests())
      if (p.method == metodo) r.push_back(p);
    return r;
  }
  // The event ids each POST of the server carried, in order.
  static std::vector<std::vector<int>> lotes(const TlsServer& servidor, int maiorId = 20) {
    std::vector<std::vector<int>> r;
    for (const auto& p : pedidos(servidor, "POST")) {
      r.emplace_back();
      for (int n = 1; n <= maiorId; ++n)
        if (p.body.find("<evento Id=\"" + idEvento(n) + "\"") != std::string::npos) r.back().push_back(n);
    }
    return r;
  }
  // The trace lines' texts, without their stamp and state.
  std::vector<std::string> rastros() const {
    std::vector<std::string> r;
    for (const auto& l : registro.depuracao) {
      if (l.rfind("[REINF_CHK] ", 0) != 0) continue;
      const std::string texto = l.substr(std::string("[REINF_CHK] 15/12/2026 10:30:00 ").size());
      r.push_back(texto.substr(0, texto.find(" | tarefa=")));
    }
    return r;
  }
  fs::path pastaEmpresa() const { return dir.path() / "EMP"; }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  RelogioTeste relogio{kInicio};
  esocial_teste::Registro registro;
  std::unique_ptr<reinf_teste::LogReinf> log;
  std::map<int, std::string> codigos;
  TarefaReinfTeste tarefa;
};

}  // namespace ciclo_reinf
