#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"

#include <array>

#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"

namespace {
constexpr std::size_t kTamanhoRegistro = 300;
}

EnquadramentoEmpresa lerEnquadramentoSimplesNacional(const std::string& arquivo, uint32_t anoMes) {
  EnquadramentoEmpresa e;
  plat::File f;
  // The desktop program may hold the file open; never deny it anything.
  if (f.open(plat::resolveFileName(arquivo), plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    return e;
  std::array<unsigned char, kTamanhoRegistro> r{};
  uint32_t ultimo = 0;
  while (f.read(r.data(), r.size()) == static_cast<int64_t>(r.size())) {
    const uint32_t inicio = plat::readLE<uint32_t>(r.data() + 2);
    if (inicio > anoMes || r[1] != 0) continue;
    e.simplesNacional = r[6] == 1;
    e.mei = r[47] == 2 || r[47] == 3;
    if (r[6] == 2) e.simplesNacional = e.mei = false;
    // Records come in no particular order: the one applied after the month's
    // own record is taken as the answer.
    if (ultimo == anoMes) break;
    ultimo = inicio;
  }
  return e;
}
