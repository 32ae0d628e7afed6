/*
 * Reads the update settings from conf.ini into a plain struct and, apart from that, holds one
 * process-wide address behind a mutex. The two halves are not linked: ler never touches the shared
 * address, which stays empty until setEnderecoSiteAtualizacao is called. Every text setting is
 * trimmed, and an absent key reads as empty.
 */
#include "server/tasks/maintenance/ConfiguracaoAtualizacao.h"

#include <charconv>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"

namespace {

std::mutex guarda;

// Built on first use, so it exists whenever it is asked for; callers hold guarda while using the
// reference.
std::string& endereco() {
  static std::string texto;
  return texto;
}

std::vector<std::string> palavras(const std::string& comando) {
  std::vector<std::string> r;
  // Quotes have no meaning here: a path with a blank in it becomes two words.
  for (auto& palavra : plat::split(comando, ' '))
    if (!palavra.empty()) r.push_back(palavra);
  return r;
}

}  // namespace

ConfiguracaoAtualizacao ConfiguracaoAtualizacao::ler(const std::filesystem::path& pastaPrograma) {
  const plat::IniFile ini(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory);
  auto texto = [&](const char* secao, const char* chave) { return plat::trim(ini.readString(secao, chave, "")); };
  ConfiguracaoAtualizacao c;
  c.enderecoSite = texto("ATUALIZACAO", "EnderecoSite");
  c.enderecoSiteTeste = texto("ATUALIZACAO", "EnderecoSiteTeste");
  const std::string codigo = texto("ATUALIZACAO", "CodigoCliente");
  long long valor = 0;
  const auto [fim, erro] = std::from_chars(codigo.data(), codigo.data() + codigo.size(), valor);
  // The whole text must be a number: "12a" stops at the "a" and, like an empty or overflowing
  // text, leaves 0.
  if (erro == std::errc() && fim == codigo.data() + codigo.size()) c.codigoCliente = valor;
  if (const auto nome = texto("ATUALIZACAO", "ProgramaDownloader"); !nome.empty()) c.programaDownloader = nome;
  c.comandoLimparDns = palavras(texto("ATUALIZACAO", "ComandoLimparDns"));
  c.comandoPararServicoMIQW = palavras(texto("MIQW", "ComandoPararServico"));
  c.programaEcac = texto("ATUALIZACAO", "ProgramaEcac");
  c.pastaMarcador = texto("ATUALIZACAO", "PastaMarcador");
  c.programaNfse = texto("ATUALIZACAO", "ProgramaNfse");
  c.enderecoAuxiliares = texto("AUXILIARES", "EnderecoBase");
  for (const char* codigo : {"EFQW", "DPQW", "SCQW", "ATQW", "GEQW", "VORN", "UTEIS"}) {
    std::vector<std::string> nomes;
    for (const auto& nome : plat::split(texto("AUXILIARES", codigo), ';'))
      if (const auto limpo = plat::trim(nome); !limpo.empty()) nomes.push_back(limpo);
    // A code without names gets no entry in the map, not an empty list.
    if (!nomes.empty()) c.aplicativosAuxiliares[codigo] = std::move(nomes);
  }
  return c;
}

std::string getEnderecoSiteAtualizacao() {
  std::lock_guard trava(guarda);
  // The copy is made before the lock is released, so a later set cannot change it.
  return endereco();
}

void setEnderecoSiteAtualizacao(const std::string& novo) {
  std::lock_guard trava(guarda);
  endereco() = novo;
}
