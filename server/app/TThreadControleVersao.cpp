#include "server/app/TThreadControleVersao.h"

#include <curl/curl.h>

#include <memory>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "server/core/Versao.h"
#include "server/persistence/TDataAccessObject.h"

namespace {

// The thread's data-access object.
class TDaoVersao : public TDataAccessObject {
 public:
  TQuery& q() { return *query; }
};

size_t acumular(char* dados, size_t tamanho, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(dados, tamanho * n);
  return tamanho * n;
}

}  // namespace

TThreadControleVersao::TThreadControleVersao(std::string endereco, Enviar enviar) {
  if (!enviar) enviar = postarFormulario;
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
  if (fThread.joinable()) fThread.join();
}

void TThreadControleVersao::registrarVersao() {
  try {
    TDaoVersao dao;
    const auto& linhas = dao.q().open("SELECT versao, revisao FROM tb_controle_versao ORDER BY id_versao");
    bool igual = false;
    if (!linhas.empty()) {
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
    return enviar(endereco, campos) == "OK";
  } catch (const RespostaVazia&) {
    // The endpoint closed the connection in an orderly way: it took the row.
    return true;
  } catch (...) {
    return false;
  }
}

std::string TThreadControleVersao::postarFormulario(const std::string& endereco, const Campos& campos) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw plat::Exception("Erro ao enviar os dados.");
  std::string corpo;
  for (const auto& [nome, valor] : campos) {
    if (!corpo.empty()) corpo += '&';
    char* n = curl_easy_escape(curl.get(), nome.c_str(), static_cast<int>(nome.size()));
    char* v = curl_easy_escape(curl.get(), valor.c_str(), static_cast<int>(valor.size()));
    corpo += std::string(n ? n : "") + "=" + (v ? v : "");
    curl_free(n);
    curl_free(v);
  }
  std::string resposta;
  curl_easy_setopt(curl.get(), CURLOPT_URL, endereco.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, acumular);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &resposta);
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc == CURLE_GOT_NOTHING) throw RespostaVazia{};
  if (rc != CURLE_OK) throw plat::Exception("Erro ao enviar os dados.");
  return resposta;
}
