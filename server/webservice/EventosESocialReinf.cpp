#include "server/webservice/EventosESocialReinf.h"

#include <array>
#include <string>

#include "platform/base/Exception.h"
#include "server/webservice/TabelaEventosESocial.h"

namespace {

// By event index; kSemOrdem marks the events that are never sent in order
// (initial load, the government's own totals).
constexpr int kSemOrdem = -1;
constexpr std::array<int, kQuantidadeEventosESocial> kOrdemEnvio{{
    1,  3,         4,         6,         7,         8,  9,         10, 11, 2,   // 0-9: S-1000 … S-1070
    5,  60,        61,        62,        63,        64, 65,        66, 67, 3,   // 10-19: S-1080 … S-1298
    69, 68,        kSemOrdem, 1,         20,        42, 43,        44, 45, 46,  // 20-29: S-1299 … S-2230
    47, kSemOrdem, 49,        29,        51,        21, 23,        24, 22, 1,   // 30-39: S-2240 … S-3000
    52, kSemOrdem, kSemOrdem, kSemOrdem, kSemOrdem,                             // 40-44: S-4000, S-5001 … S-5012
    1,  99,        50,        55,        56,        1,  kSemOrdem, 48,          // 45-52: S-1295 … S-2221
}};

// By EFD-Reinf event number minus one; the numbers were handed out as the
// events appeared, so they do not follow the codes.
constexpr std::array<std::string_view, 21> kEventosReinf{{
    "R-1000", "R-1070", "R-2010", "R-2020", "R-2030", "R-2040", "R-2050", "R-2060", "R-2070", "R-2098", "R-2099",
    "R-3010", "R-5001", "R-5011", "R-9000", "R-2055", "R-1050", "R-4010", "R-4020", "R-4099", "R-4080",
}};

const TEventoESocial& eventoEsocial(int indice) {
  if (indice < 0 || indice >= static_cast<int>(TabelaEventosESocial.size()))
    throw plat::Exception("QWErroFinalATENÇÃO: Código de Evento '" + std::to_string(indice) +
                          "' do sistema não encontrado na tabela.");
  return TabelaEventosESocial[static_cast<std::size_t>(indice)];
}

}  // namespace

std::string getNomeEventoEsocial(int indice) { return std::string(eventoEsocial(indice).titulo); }

std::string getTagEventoEsocial(int indice) { return std::string(eventoEsocial(indice).tagEvento); }

std::string getCodigoEventoEsocial(int indice) { return std::string(eventoEsocial(indice).titulo.substr(0, 6)); }

int getIndiceEventoEsocial(std::string_view texto) {
  if (texto.empty()) return -1;
  for (std::size_t i = 0; i < TabelaEventosESocial.size(); ++i)
    if (TabelaEventosESocial[i].titulo.find(texto) != std::string_view::npos) return static_cast<int>(i);
  return -1;
}

int getOrdemEnvioEvento(int indice) {
  if (indice == -1) return 0;
  if (indice >= 0 && indice < static_cast<int>(kOrdemEnvio.size()) &&
      kOrdemEnvio[static_cast<std::size_t>(indice)] != kSemOrdem)
    return kOrdemEnvio[static_cast<std::size_t>(indice)];
  throw plat::Exception("Código de evento sem ordem de envio definida.");
}

std::string getCodigoEventoReinf(int numero) {
  if (numero < 1 || numero > static_cast<int>(kEventosReinf.size())) return "Não Identificado";
  return std::string(kEventosReinf[static_cast<std::size_t>(numero - 1)]);
}

std::string getVersaoLayoutReinf(int /*ambiente*/) { return "2_01_02"; }
