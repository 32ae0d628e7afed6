#include "server/core/TCertificadosServidor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/certs/CertStore.h"
#include "platform/paths/PathMapper.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Miscelan.h"

namespace fs = std::filesystem;

TCertificadosServidor::Situacao TCertificadosServidor::situacao(plat::TDateTime validoAte, plat::TDateTime agora) {
  const double dias = validoAte - agora;
  if (std::trunc(dias) > 30) return valido;
  if (validoAte < agora) return vencido;
  return vencendo;
}

std::string TCertificadosServidor::pastaExportacao() {
  const std::string principal = VARIAVEISGLOBAIS::DiretorioPrincipal;
  const std::string base = principal.empty() ? std::string() : subirNivelDiretorio(principal, 2);
  if (base.empty()) {
    throw plat::Exception("A pasta de dados principal não está definida; os certificados não podem ser exportados.");
  }
  const char sep = base.back();
  return base + "DADOSGERAIS" + sep + "Certificados" + sep;
}

std::string TCertificadosServidor::nomeCertificado(const std::string& commonName, const std::string& friendlyName) {
  return commonName.find(':') != std::string::npos ? commonName : friendlyName;
}

std::string TCertificadosServidor::identificador(const std::string& nome) {
  const auto dois = nome.find(':');
  return plat::utf8::substr(
      dois == std::string::npos ? std::string_view(nome) : std::string_view(nome).substr(dois + 1), 0, 14);
}

namespace {

struct Fechar {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool TCertificadosServidor::exportacaoPermitida() {
  if (!vg.SenhaCertificado.empty()) return true;
  plat::ui::log(plat::ui::LogLevel::Error,
                "Certificados n\u00e3o exportados: a senha dos certificados exportados (senha_certificado) n\u00e3o "
                "est\u00e1 no arquivo de segredos.");
  return false;
}

fs::path TCertificadosServidor::listarCertificados(const plat::CertStore& loja, const fs::path& pastaPrograma) {
  const std::string pasta = pastaExportacao();
  const fs::path pastaLocal = plat::PathMapper::global().toLocal(pasta);
  std::error_code ec;
  fs::create_directories(pastaLocal, ec);

  const bool exportar = exportacaoPermitida();
  std::vector<std::string> linhas;
  for (const auto& certificado : loja.list()) {
    const std::string nome = nomeCertificado(certificado.commonName, certificado.friendlyName);
    const auto dois = nome.find(':');
    const std::string id = identificador(nome);
    linhas.push_back(id + " | " + "Início: " + plat::dateTimeToStr(certificado.validFrom) +
                     " | Final: " + plat::dateTimeToStr(certificado.validTo) + " | " +
                     (dois == std::string::npos ? std::string() : nome.substr(0, dois)));
    if (!exportar) continue;
    // An identifier names a file in the export folder and nothing else.
    if (!plat::isWindowsFileName(id)) {
      plat::ui::log(plat::ui::LogLevel::Warning, "Certificado '" + nome + "' não exportado: nome de arquivo inválido.");
      continue;
    }
    try {
      loja.exportPkcs12(certificado, pastaLocal / (id + ".pfx"), vg.SenhaCertificado);
    } catch (const std::exception& e) {
      plat::ui::log(plat::ui::LogLevel::Warning, "Certificado '" + nome + "' não exportado: " + e.what());
    }
  }
  std::stable_sort(linhas.begin(), linhas.end(), [](const std::string& a, const std::string& b) {
    return plat::utf8::upper(a) < plat::utf8::upper(b);
  });

  const fs::path arquivo = pastaPrograma / "certificadosEncontrados.txt";
  std::unique_ptr<std::FILE, Fechar> saida(std::fopen(arquivo.c_str(), "wb"));
  if (!saida) throw plat::Exception("Não foi possível criar o arquivo '" + arquivo.string() + "'.");
  for (const auto& linha : linhas) {
    const std::string bytes = plat::cp1252::fromUtf8(linha) + "\r\n";
    if (std::fwrite(bytes.data(), 1, bytes.size(), saida.get()) != bytes.size()) {
      throw plat::Exception("Erro gravando o arquivo '" + arquivo.string() + "'.");
    }
  }
  if (std::fclose(saida.release()) != 0) throw plat::Exception("Erro gravando o arquivo '" + arquivo.string() + "'.");
  return arquivo;
}

int TCertificadosServidor::excluirExpirados(const plat::CertStore& loja, plat::TDateTime agora) {
  auto certificados = loja.list();
  int excluidos = 0;
  for (auto it = certificados.rbegin(); it != certificados.rend(); ++it) {
    if (!(it->validTo < agora)) continue;
    try {
      loja.remove(*it);
      ++excluidos;
    } catch (const std::exception& e) {
      plat::ui::log(plat::ui::LogLevel::Warning, e.what());
    }
  }
  return excluidos;
}
