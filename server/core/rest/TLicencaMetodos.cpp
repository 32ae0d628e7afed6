#include "server/core/rest/TLicencaMetodos.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestPath.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/model/FuncoesGerais.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;

std::optional<std::string> TLicencaMetodos::arquivoVersaoCliente(const TOpcoesMetodosServidor& entrada) {
  const auto opcoes = completarOpcoes(entrada);
  const auto mapeador = mapeadorDe(opcoes);
  std::string pasta;
  try {
    pasta = plat::trim(mapeador.toWindows(opcoes.pastaPrograma));
  } catch (const std::exception&) {
    return std::nullopt;  // a folder on no mapped drive has no client folder beside it
  }
  if (!pasta.empty() && pasta.back() != '\\') pasta += '\\';
  // Found in any case: the folder here is spelled as it was made, and the
  // client's folder beside it is looked up without regard to case too.
  const auto pos = plat::datasnap::asciiLower(pasta).find("direruzi\\");
  if (pos == std::string::npos) return std::nullopt;
  pasta.replace(pos, 9, "CLIENTE\\VERSAOVNCLI.QD");
  try {
    return plat::resolveFileName(mapeador.toLocal(pasta).string());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void TLicencaMetodos::gravarVersaoVornCliente(const TOpcoesMetodosServidor& opcoes, const std::string& versao) {
  const auto arquivo = arquivoVersaoCliente(opcoes);
  if (!arquivo) return;
  std::string numero = versao;
  if (const auto ponto = numero.find('.'); ponto != std::string::npos) numero.erase(ponto, 1);
  const auto nova = plat::toInt(numero);
  if (!nova) throw plat::Exception("'" + numero + "' não é um número inteiro válido.");

  if (!plat::createEmptyFile(*arquivo)) return;
  plat::File f;
  if (f.open(*arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) != plat::OpenStatus::Ok) return;
  unsigned char bytes[4] = {0, 0, 0, 0};
  int32_t gravada = 0;
  if (f.readAt(bytes, 4, 0) == 4) gravada = plat::readLE<int32_t>(bytes);
  if (gravada >= *nova) return;
  unsigned char novos[4];
  plat::writeLE<int32_t>(novos, *nova);
  if (f.writeAt(novos, 4, 0) != 4) throw plat::Exception("Não foi possível gravar o arquivo " + *arquivo + ".");
}

namespace {
// The client names its version as "2.82": one or two digits, a point, two
// digits. Anyone may call before a login and the file only ever grows, so
// nothing else is recorded: one call could otherwise pin it out of reach.
bool versaoDoCliente(const std::string& versao) {
  const auto ponto = versao.find('.');
  if (ponto == std::string::npos || ponto == 0 || ponto > 2 || versao.size() != ponto + 3) return false;
  for (std::size_t i = 0; i < versao.size(); ++i) {
    if (i != ponto && (versao[i] < '0' || versao[i] > '9')) return false;
  }
  return true;
}
}  // namespace

Json TLicencaMetodos::validarVersaoCliente(const TOpcoesMetodosServidor& opcoes, const std::string& versaoCliente) {
  try {
    if (versaoDoCliente(versaoCliente)) {
      gravarVersaoVornCliente(opcoes, versaoCliente);
      if (StrToDouble(versaoCliente) >= StrToDouble(opcoes.versaoMinimaCliente)) return Json{{"resultado", true}};
    }
  } catch (const std::exception&) {
    // A version that cannot be read or recorded is answered below as incompatible.
  }
  return Json{{"resultado", false},
              {"erro", "Versão incompatível do cliente VORN.\nÉ necessário atualizá-lo.\nVersão atual: " +
                           versaoCliente + ".\nVersão mínima: " + opcoes.versaoMinimaCliente}};
}

void TLicencaMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& entrada) {
  auto& c = registro.addClass("TLicencaMetodos");
  const auto opcoes = completarOpcoes(entrada);
  c.function("validarVersaoCliente", {{"versaoCliente", P::Text}},
             [opcoes](Call& call) { return validarVersaoCliente(opcoes, call.text(0)); });
  c.procedure("gravarVersaoVornCliente", {{"versao", P::Text}}, [opcoes](Call& call) {
    exigirAdministracao(call);
    gravarVersaoVornCliente(opcoes, call.text(0));
  });
}
