/*
 * Turns one fixed-layout binary record into a link entry, reading numbers, flags and texts at
 * fixed byte offsets. The length is checked once, before the first read, and the field reads rely
 * on that check. Texts are cut first and converted to UTF-8 afterwards.
 */
#include "server/tasks/fiscal/TEsquemaVinculo.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"

namespace {

// The zero-terminated text of a field of `largura` bytes, at most
// `capacidade` - 1 bytes of it (the destination's terminator takes one).
std::string texto(std::string_view r, std::size_t pos, std::size_t largura, std::size_t capacidade) {
  std::string_view campo = r.substr(pos, largura);
  // The limit counts Windows-1252 bytes, before conversion. Without a terminator find gives npos
  // and the capacity decides: Uf has 5 bytes in the record, but a capacity of 3 keeps at most 2.
  campo = campo.substr(0, std::min(campo.find('\0'), capacidade - 1));
  return plat::cp1252::toUtf8(campo);
}

}  // namespace

TEsquemaVinculo TEsquemaVinculo::doRegistro(std::string_view r) {
  // The last field read ends at byte 200, so a full record covers every offset below. Longer input
  // is accepted and its tail ignored.
  if (r.size() < kTamanhoRegistro)
    throw plat::Exception("Registro de VNHIS incompleto: " + std::to_string(r.size()) + " bytes");
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(r[i]); };
  TEsquemaVinculo e;
  e.Cfop = plat::readLE<int32_t>(r.data() + 2);
  e.Historico = plat::readLE<int32_t>(r.data() + 6);
  e.IcmsSubstituicao = byte(12) != 0;
  e.ExclusaoDiefDime = byte(13) != 0;
  // Must follow the reading of Historico, from which it is derived.
  e.Iss = e.Historico != 0;
  e.Pis = byte(15) != 0;
  e.Ipi = byte(16) != 0;
  e.CfopEntrada = plat::readLE<int32_t>(r.data() + 17);
  e.FormaPagamento = byte(21);
  e.ClassificacaoAjusteSN = byte(23);
  e.AjusteSN = byte(24) != 0;
  e.NaturezaOperacaoEntrada = texto(r, 25, 49, 50);
  e.NaturezaOperacao = texto(r, 74, 49, 50);
  e.PesoBase = plat::readLE<uint16_t>(r.data() + 123);
  e.ClassificacaoAjusteSNServico = byte(125);
  e.DestinoIcms = byte(126);
  e.Uf = texto(r, 127, 5, 3);
  e.Cst = texto(r, 132, 4, 4);
  e.Frete = byte(136);
  e.CstIcmsConverter = texto(r, 137, 4, 4);
  e.Inscricao = texto(r, 141, 20, 20);
  e.ZerarValorContabil = byte(161) != 0;
  e.Ncm = texto(r, 162, 38, 18);
  return e;
}

std::string TEsquemaVinculo::getNaturezaOperacao() const { return plat::utf8::upper(plat::trim(NaturezaOperacao)); }
