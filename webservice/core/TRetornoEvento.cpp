/*
 * Keeps the fields of one answer and derives from them the log text and the success decision. The
 * setters convert before they assign, limpar puts the fields back to their start state, and
 * getTextoRetorno rebuilds its line list on each call. ajustarAdvertencia has to run before
 * getTextoRetorno to affect the text; the eSocial decision stays the same, as 201 and 202 both
 * count as success.
 */
#include "webservice/core/TRetornoEvento.h"

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Utf8.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/InteiroEstrito.h"

// fRelogio is bound before the body runs, so limpar can already read the clock and replace the
// initial reception time of 0.
TRetornoEvento::TRetornoEvento(plat::Clock& relogio) : fRelogio(relogio) { limpar(); }

TRetornoEvento::TRetornoEvento() : TRetornoEvento(plat::Clock::system()) {}

void TRetornoEvento::setCodigoResposta(const std::string& texto) { CodigoResposta = converterInteiroEstrito(texto); }

void TRetornoEvento::setDataHoraRecepcao(const std::string& texto) {
  namespace u = plat::utf8;
  // The offsets count from 0 and step over the separators: "2024-03-15T10:20:30-03:00" becomes
  // "15/03/2024 10:20:30", day first.
  const std::string regional = u::substr(texto, 8, 2) + "/" + u::substr(texto, 5, 2) + "/" + u::substr(texto, 0, 4) +
                               " " + u::substr(texto, 11, 8);
  DataHoraRecepcao = plat::strToDateTime(regional);
}

std::string TRetornoEvento::getProtocoloAnsi() const { return plat::cp1252::fromUtf8(Protocolo); }

std::string TRetornoEvento::getReciboAnsi() const { return plat::cp1252::fromUtf8(Recibo); }

void TRetornoEvento::limpar() {
  ID.clear();
  DescricaoResposta.clear();
  Protocolo.clear();
  Recibo.clear();
  CodigoResposta = -1;
  TSOcorrencias.clear();
  DataHoraRecepcao = fRelogio.now();
}

std::string TRetornoEvento::getTextoRetorno() {
  TSRetorno.clear();
  // Success codes above 1 are written too: an eSocial 201 shows its code.
  if (CodigoResposta > 1) TSRetorno.push_back("Código Erro: " + std::to_string(CodigoResposta));
  if (!DescricaoResposta.empty() && DescricaoResposta.find("aguardando processamento") == std::string::npos) {
    TSRetorno.push_back("Descrição Erro: " + DescricaoResposta);
  }
  TSRetorno.insert(TSRetorno.end(), TSOcorrencias.begin(), TSOcorrencias.end());
  std::string texto;
  for (const auto& linha : TSRetorno) texto += linha + "\r\n";
  return texto;
}

bool TRetornoEvento::isSucesso(bool eSocial, bool aceitarCodigoUm) const {
  if (eSocial) return CodigoResposta == 201 || CodigoResposta == 202;
  // The -1 left by limpar matches none of these, so an object that was not filled counts as a
  // failure.
  return CodigoResposta == 0 || CodigoResposta == 2 || (CodigoResposta == 1 && aceitarCodigoUm);
}

void TRetornoEvento::ajustarAdvertencia(int indiceEvento) {
  if (CodigoResposta != 202) return;
  static constexpr const char* eventos[] = {"1200", "2200", "2205", "2206", "2230", "2260",
                                            "2298", "2299", "2300", "2306", "2399", "3000"};
  for (const char* codigo : eventos) {
    // A negative indiceEvento matches no entry, whatever the lookup returns for a code.
    if (indiceEvento >= 0 && getIndiceEventoEsocial(codigo) == indiceEvento) {
      CodigoResposta = 201;
      DescricaoResposta = "Evento processado com sucesso.";
      TSOcorrencias.clear();
      return;
    }
  }
}
