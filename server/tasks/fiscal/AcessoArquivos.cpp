/*
 * Reads desktop files and record images for the import. The field readers share definicaoCampo,
 * which turns a field name into a definition whose offset lies inside the given image; byteCampo
 * and textoCampo then decode the bytes found there. The data source overload feeds that same path
 * with a copy of the current record.
 */
#include "server/tasks/fiscal/AcessoArquivos.h"

#include <ctime>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/QWTable.h"

std::string bufferRegistro(const QWDataSource& ds) {
  const auto& b = ds.BufferRegistro();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::string lerArquivoCompartilhado(const std::string& caminhoLocal, const std::string& nome) {
  plat::File f;
  if (f.open(caminhoLocal, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    throw plat::Exception(f.errorText());
  const int64_t tamanho = f.size();
  std::string bytes(tamanho > 0 ? static_cast<std::size_t>(tamanho) : 0, '\0');
  // A file that shrinks after size() gives fewer bytes than tamanho and throws, instead of
  // returning text padded with NULs.
  if (tamanho < 0 || f.readAt(bytes.data(), bytes.size(), 0) != tamanho)
    throw plat::Exception("N\u00e3o foi poss\u00edvel ler o arquivo " + nome + ".");
  return bytes;
}

int64_t idadeArquivo(const std::string& arquivo) {
  timespec t{};
  if (!plat::lastWriteTime(arquivo, t)) return -1;
  // 5 s and 250000000 ns give 5250.
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {
QWDefineCampos* definicaoCampo(QWTable& tabela, std::string_view registro, const std::string& nome) {
  const int pos = tabela.CodCampoTabela(nome);
  if (pos < 0 || registro.empty()) return nullptr;
  tabela.getTamanhoRegistro();  // computes the offsets
  QWDefineCampos& c = tabela.CamposDef[pos];
  // Leaves at least one byte at the offset, which byteCampo reads without a further check.
  if (static_cast<std::size_t>(c.Offset) >= registro.size()) return nullptr;
  return &c;
}
}  // namespace

int byteCampo(QWTable& tabela, std::string_view registro, const std::string& nome) {
  QWDefineCampos* c = definicaoCampo(tabela, registro, nome);
  // The cast keeps the sign: a byte 0xFF gives -1, not 255.
  return c ? static_cast<int8_t>(registro[static_cast<std::size_t>(c->Offset)]) : 0;
}

std::string textoCampo(QWTable& tabela, std::string_view registro, const std::string& nome) {
  QWDefineCampos* c = definicaoCampo(tabela, registro, nome);
  if (c == nullptr) return {};
  std::string_view campo =
      registro.substr(static_cast<std::size_t>(c->Offset), static_cast<std::size_t>(c->getTamanhoNoRegistro()));
  // Cut before converting, so leftovers after the NUL never reach the text; without a NUL, find
  // gives npos and the whole field is kept.
  return plat::trim(plat::cp1252::toUtf8(campo.substr(0, campo.find('\0'))));
}

int byteCampo(QWDataSource& ds, const std::string& nome) {
  // The temporary copy of the buffer lives until the call returns, so the view on it stays valid.
  return ds.getTabela() != nullptr ? byteCampo(*ds.getTabela(), bufferRegistro(ds), nome) : 0;
}

void abrirNaPasta(QWDataSource& ds, QWTable& tabela, const std::string& pasta, bool somenteLeitura) {
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta);
  if (!somenteLeitura) ds.SetValidarCampos(false);
  ds.Open(somenteLeitura);
}
