/*
 * Records the running version in the database and reports the unsent records to a configured
 * address, all on a thread of its own. Registration comes first, so a version just recorded is
 * sent in the same run. A row stays pending until its post is accepted, and database or network
 * errors end here without reaching the rest of the server.
 */
#include "server/app/TThreadControleVersao.h"

#include <memory>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/http/TInternet.h"
#include "server/core/Versao.h"
#include "server/persistence/TDataAccessObject.h"

namespace {

// The thread's data-access object.
class TDaoVersao : public TDataAccessObject {
 public:
  TQuery& q() { return *query; }
};

// The form post of the server's one HTTP helper.
std::string postarPorInternet(const std::string& endereco, const TThreadControleVersao::Campos& campos) {
  std::vector<std::string> linhas;
  for (const auto& [nome, valor] : campos) linhas.push_back(nome + "=" + valor);
  TInternet internet;
  internet.setParametrosPost(linhas);
  internet.setSite(endereco);
  try {
    return internet.postSiteContent();
  } catch (const TInternet::SemResposta&) {
    // Translated so that enviarVersao knows a single signal for an empty answer, whichever sender
    // was given.
    throw TThreadControleVersao::RespostaVazia{};
  }
}

}  // namespace

TThreadControleVersao::TThreadControleVersao(std::string endereco, Enviar enviar) {
  if (!enviar) enviar = postarPorInternet;
  // The thread owns its address and sender and does not capture the object. Registration runs even
  // without an address, so the rows wait until one is configured.
  fThread = std::thread([endereco = std::move(endereco), enviar = std::move(enviar)] {
    registrarVersao();
    if (endereco.empty()) {
      plat::ui::log(plat::ui::LogLevel::Info,
                    "Histórico de versões: nenhum endereço configurado ([VORN] EnderecoHistoricoVersoes); envio "
                    "desligado.");
      return;
    }
    enviarVersoesPendentes(endereco, enviar);
  });
}

TThreadControleVersao::~TThreadControleVersao() { aguardar(); }

void TThreadControleVersao::aguardar() {
  // The check lets aguardar be called before the destructor calls it again.
  if (fThread.joinable()) fThread.join();
}

void TThreadControleVersao::registrarVersao() {
  try {
    TDaoVersao dao;
    const auto& linhas = dao.q().open("SELECT versao, revisao FROM tb_controle_versao ORDER BY id_versao");
    bool igual = false;
    if (!linhas.empty()) {
      // Only the newest row counts: after 1.0 and 1.1, running 1.0 again adds a third row. The
      // comparison is done before the query is closed, because linhas refers to its result.
      const auto ultima = linhas[linhas.size() - 1];
      igual = ultima["versao"].asString() == VERSAO && ultima["revisao"].asString() == REVISAO;
    }
    dao.q().close();
    if (igual) return;
    dao.q().execSQL("INSERT INTO tb_controle_versao (versao, revisao, data, enviado) VALUES ($1, $2, $3, false)",
                    {std::string(VERSAO), std::string(REVISAO), plat::formatDateTime("yyyy-mm-dd", plat::today())});
  } catch (...) {
    // Silent: the next start tries again.
  }
}

void TThreadControleVersao::enviarVersoesPendentes(const std::string& endereco, const Enviar& enviar) {
  try {
    // The list is read through one query and the rows are marked through another, so the updates
    // do not disturb the reading.
    auto consulta = getNewQueryWithConnectionParameters();
    const auto linhas = consulta->open(
        "SELECT id_versao, versao, revisao, data FROM tb_controle_versao WHERE enviado = false OR enviado IS NULL "
        "ORDER BY id_versao");
    TDaoVersao dao;
    for (const auto& linha : linhas) {
      Campos campos = {{"versao", linha["versao"].asString()},
                       {"revisao", std::to_string(plat::strToIntDef(linha["revisao"].asString(), 0))},
                       {"dataAtualizacao", plat::dateToStr(linha["data"].asDateTime())},
                       {"nomeSistema", NOMESISTEMA}};
      // A refused row does not stop the later ones. Marking follows acceptance, so a row whose
      // update fails is sent again.
      if (enviarVersao(endereco, campos, enviar)) {
        dao.q().execSQL("UPDATE tb_controle_versao SET enviado = true WHERE id_versao = $1",
                        {linha["id_versao"].asInt()});
      }
    }
    consulta->close();
  } catch (...) {
    // Silent: unreported rows wait for the next start.
  }
}

bool TThreadControleVersao::enviarVersao(const std::string& endereco, const Campos& campos, const Enviar& enviar) {
  try {
    // The answer must be exactly OK; any other text leaves the row pending.
    return enviar(endereco, campos) == "OK";
  } catch (const RespostaVazia&) {
    // The endpoint closed the connection in an orderly way: it took the row.
    return true;
  } catch (...) {
    return false;
  }
}
