#pragma once
// The eSocial event kinds the system knows, by event number: the position of
// a kind in TabelaEventosESocial is the number the payroll program's eSocial
// records hold in one byte, so the order is fixed and a new kind can only be
// appended. Both DireruziVorn and WebServiceVorn carry these tables; only the
// latter reads them.
//
// Constant data of the program image (nothing is built at start-up); texts
// are UTF-8. Read by position only.

#include <array>
#include <cstddef>
#include <string_view>

struct TEventoESocial {
  // The event code (its first six characters, "S-" and four more), a blank
  // and the event's name.
  std::string_view titulo;
  // Local name of the event's root element (the one with the Id attribute).
  std::string_view tagEvento;
  // Table events (numbers 0 to 10): the group holding the table information.
  std::string_view tagGrupo;
  // Identifying fields joined by ';', a field of a sub-group as group_field.
  std::string_view camposChave;
  // Identification group of some table events.
  std::string_view tagIdentificacao;
};

inline constexpr std::size_t kQuantidadeEventosESocial = 53;
inline constexpr std::size_t kQuantidadeTiposValorFGTS = 22;

extern const std::array<TEventoESocial, kQuantidadeEventosESocial> TabelaEventosESocial;

// FGTS value types of the FGTS return reports: the first two characters are
// the code, the rest the short name.
extern const std::array<std::string_view, kQuantidadeTiposValorFGTS> TabelaTiposValorFGTS;
