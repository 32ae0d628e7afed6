#pragma once
// The desktop systems whose company registries the synchronisation keeps
// equal, as the synchronisation task names them. Each value is the system's
// number in the server's tables (siglaSistemaCadastro); a number crosses over
// only where a table or an older interface speaks in numbers.
#include <array>
#include <cstddef>

enum class SistemaCadastro { ATQW = 1, DPQW = 2, EFQW = 3, SCQW = 4, GEQW = 5 };

// Every system, in the order of their numbers.
inline constexpr SistemaCadastro kSistemasCadastro[] = {
    SistemaCadastro::ATQW, SistemaCadastro::DPQW, SistemaCadastro::EFQW, SistemaCadastro::SCQW, SistemaCadastro::GEQW};

constexpr int numeroSistema(SistemaCadastro sistema) { return static_cast<int>(sistema); }

// One value per system, indexed by the system.
template <class T>
struct PorSistema {
  std::array<T, std::size(kSistemasCadastro)> valores{};
  T& operator[](SistemaCadastro s) { return valores[static_cast<std::size_t>(numeroSistema(s) - 1)]; }
  const T& operator[](SistemaCadastro s) const { return valores[static_cast<std::size_t>(numeroSistema(s) - 1)]; }
};

// The three dated histories a writer keeps beside a company's record, in the
// order it writes them.
enum class HistoricoCadastro { Nome, Endereco, OrgaoRegistro };
