#include "server/core/TCentralVersoes.h"

#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Result.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "server/model/SHA1.h"
#include "server/model/TSistema.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/TQuery.h"

namespace fs = std::filesystem;

namespace {

void avisar(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }

bool existe(const std::string& caminho, fs::path* local = nullptr) {
  try {
    fs::path p = plat::PathMapper::global().toLocal(caminho);
    std::error_code ec;
    bool ok = !caminho.empty() && fs::is_regular_file(p, ec);
    if (local != nullptr) *local = p;
    return ok;
  } catch (const plat::Exception&) {
    return false;  // a drive this server does not map
  }
}

}  // namespace

TCentralVersoes::TCentralVersoes(VersaoInstalada versaoInstalada) : fVersaoInstalada(std::move(versaoInstalada)) {}

int TCentralVersoes::estadoDe(const TVersaoDisponivel& versao) const {
  if (!existe(versao.caminhoArquivo)) return instaladorAusente;
  if (fVersaoInstalada && fVersaoInstalada(versao.sigla) == versao.versao) return instalada;
  return disponivel;
}

void TCentralVersoes::carregar() {
  TQuery query;
  const auto& linhas =
      query.open("SELECT UPPER(s.sigla) AS sigla, a.versao, a.revisao, a.caminho_arquivo, a.hash, a.resumo "
                 "FROM tb_atualizacoes a JOIN tb_sistemas s ON s.id_sistema = a.id_sistema ORDER BY sigla");
  fVersoes.clear();
  for (const auto& linha : linhas) {
    TVersaoDisponivel v;
    v.sigla = linha["sigla"].asString();
    v.versao = linha["versao"].asString();
    v.revisao = linha["revisao"].asString();
    v.caminhoArquivo = linha["caminho_arquivo"].asString();
    v.hash = linha["hash"].asString();
    v.resumo = linha["resumo"].asString();
    fVersoes.push_back(std::move(v));
  }
  query.close();
  for (auto& v : fVersoes) v.estado = estadoDe(v);
}

int32_t TCentralVersoes::corFonte(int estado) {
  return estado == instalada || estado == instaladorAusente ? 0x4B4B4B : -1;
}

int32_t TCentralVersoes::corFundo(int estado) {
  switch (estado) {
    case instaladorAusente: return 0xEEEBC8;
    case instalada: return 0x9FFF9F;
    default: return 0xFFFFFF;
  }
}

bool TCentralVersoes::instaladorConfere(const fs::path& arquivo, const std::string& hash) {
  const std::string esperado = plat::trim(hash);
  if (esperado.empty()) return false;
  return plat::sameText(calcularSha1Arquivo(arquivo.string()), esperado);
}

TCentralVersoes::Resultado TCentralVersoes::instalar(int linha) {
  if (linha < 0 || linha >= static_cast<int>(fVersoes.size())) return Resultado::naoIniciado;
  const TVersaoDisponivel& versao = fVersoes[static_cast<size_t>(linha)];
  try {
    fs::path local;
    if (!existe(versao.caminhoArquivo, &local)) return Resultado::naoIniciado;
    if (estadoDe(versao) == instalada) {
      plat::ui::showMessage({.title = "", .text = "Esta versão do sistema já está instalada."});
    }
    // Only what was downloaded and recorded may run.
    if (!instaladorConfere(local, versao.hash)) {
      avisar("O instalador '" + versao.caminhoArquivo + "' de " + versao.sigla +
             " não confere com o arquivo baixado e não foi executado. Execute a tarefa de atualização para que "
             "esta instalação seja baixada novamente.");
      return Resultado::naoIniciado;
    }
    auto sistema = TPersisteSistema().getSistemaPorSigla(versao.sigla);
    if (!sistema || sistema->getId() == 0) {
      throw plat::Exception("Não é possível recuperar o código do sistema " + versao.sigla);
    }
    TQuery query;
    query.execSQL("UPDATE tb_mensagens_usuarios SET notificada = true WHERE id_mensagem IN "
                  "(SELECT id_mensagem FROM tb_mensagens WHERE tipo_mensagem = 10005 AND id_sistema_destino = $1)",
                  {sistema->getId()});
    iniciar(versao);
    return Resultado::iniciado;
  } catch (const std::exception& e) {
    avisar("Instalação de " + versao.sigla + " não iniciada: " + e.what());
    return Resultado::naoIniciado;
  }
}

void TCentralVersoes::iniciar(const TVersaoDisponivel& versao) {
  const fs::path instalador = plat::PathMapper::global().toLocal(versao.caminhoArquivo);
  std::vector<std::string> argumentos;
  if (versao.sigla != "VORN" && versao.sigla != "VNCLIENTE" && versao.sigla != "MIQW") {
    // The desktop systems' installers are told the drive they install on.
    argumentos = {"UNIDADE", versao.caminhoArquivo.substr(0, 2)};
  }
  plat::SpawnOptions opcoes;
  opcoes.output = plat::ChildOutput::Discard;
  plat::ProgramLauncher::startWindowsProgram(instalador, argumentos, std::move(opcoes)).detach();
}
