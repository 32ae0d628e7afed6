/*
 * Reads and writes the fields of one log record directly in the caller's bytes, which must outlive
 * the view. The constructor checks the record's length once; after that, numbers and texts are
 * reached by their fixed offset, and only list elements have their index checked. The template
 * bodies are in this file, so other sources can use just the types instantiated at its end: a
 * field of a new number type needs its own ler and gravar lines there.
 */
#include "server/webservice/RegistrosLog.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"

VistaRegistroLog::VistaRegistroLog(std::span<unsigned char> registro, std::size_t tamanho) : registro_(registro) {
  // This is the only length check, so each offset and width in ESOCLOG and LOGREINF must stay
  // inside the record size given there.
  if (registro.size() != tamanho)
    throw plat::Exception("Registro de log com " + std::to_string(registro.size()) + " bytes; esperados " +
                          std::to_string(tamanho) + ".");
}

template <typename T>
T VistaRegistroLog::ler(CampoNumero<T> campo) const {
  return plat::readLE<T>(registro_.data() + campo.posicao);
}

template <typename T>
void VistaRegistroLog::gravar(CampoNumero<T> campo, T valor) {
  plat::writeLE<T>(registro_.data() + campo.posicao, valor);
}

std::string VistaRegistroLog::ler(CampoTexto campo) const {
  // The width limits the search, so a field filled to its last byte without a zero does not run
  // into the next one.
  const auto* inicio = reinterpret_cast<const char*>(registro_.data() + campo.posicao);
  return plat::cp1252::toUtf8(std::string_view(inicio, strnlen(inicio, campo.largura)));
}

void VistaRegistroLog::gravar(CampoTexto campo, std::string_view texto) {
  // The conversion comes before the cut, so the limit counts Windows-1252 bytes, one to a
  // character; cutting the UTF-8 text could split a character. Recibo, 50 wide, keeps at most 49.
  std::string bytes = plat::cp1252::fromUtf8(texto);
  bytes.resize(std::min(bytes.size(), campo.largura - 1));
  auto* destino = registro_.data() + campo.posicao;
  // Clearing the whole field first removes the tail of a longer earlier text and leaves the
  // closing zero.
  std::memset(destino, 0, campo.largura);
  std::memcpy(destino, bytes.data(), bytes.size());
}

namespace {

// Codigos2299 starts at 384 with 50 numbers of 4 bytes: index 49 gives 384 + 49 * 4 = 580, the
// last four bytes before HoraRecibo at 584. Index 50 throws instead of reaching that field.
std::size_t posicaoElemento(std::size_t posicao, std::size_t quantidade, std::size_t indice, std::size_t largura) {
  if (indice >= quantidade)
    throw plat::Exception("Elemento " + std::to_string(indice) + " fora da lista de " + std::to_string(quantidade) +
                          ".");
  return posicao + indice * largura;
}

}  // namespace

template <typename T>
T VistaRegistroLog::ler(CampoLista<T> campo, std::size_t indice) const {
  return plat::readLE<T>(registro_.data() + posicaoElemento(campo.posicao, campo.quantidade, indice, sizeof(T)));
}

template <typename T>
void VistaRegistroLog::gravar(CampoLista<T> campo, std::size_t indice, T valor) {
  plat::writeLE<T>(registro_.data() + posicaoElemento(campo.posicao, campo.quantidade, indice, sizeof(T)), valor);
}

// The field types of the two logs.
template uint8_t VistaRegistroLog::ler(CampoNumero<uint8_t>) const;
template uint16_t VistaRegistroLog::ler(CampoNumero<uint16_t>) const;
template uint32_t VistaRegistroLog::ler(CampoNumero<uint32_t>) const;
template int32_t VistaRegistroLog::ler(CampoNumero<int32_t>) const;
template double VistaRegistroLog::ler(CampoNumero<double>) const;
template void VistaRegistroLog::gravar(CampoNumero<uint8_t>, uint8_t);
template void VistaRegistroLog::gravar(CampoNumero<uint16_t>, uint16_t);
template void VistaRegistroLog::gravar(CampoNumero<uint32_t>, uint32_t);
template void VistaRegistroLog::gravar(CampoNumero<int32_t>, int32_t);
template void VistaRegistroLog::gravar(CampoNumero<double>, double);
template uint32_t VistaRegistroLog::ler(CampoLista<uint32_t>, std::size_t) const;
template void VistaRegistroLog::gravar(CampoLista<uint32_t>, std::size_t, uint32_t);
