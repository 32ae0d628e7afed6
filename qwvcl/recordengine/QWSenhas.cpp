/*
 * Looks up the first user whose unpacked name contains "Master" and derives that user's password
 * from the stored number. buscarMaster() has the registered function define a private table, opens
 * a data source on it and walks the records. Names are unpacked through a text of '0' and '1',
 * because the 6-bit length shifts the characters off byte boundaries.
 */
#include "qwvcl/recordengine/QWSenhas.h"

#include <atomic>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

namespace {
std::atomic<QWSenhas::Definicao> definicaoSenhas{nullptr};
}

void QWSenhas::registrarDefinicao(Definicao definicao) { definicaoSenhas = definicao; }

std::string QWSenhas::MontaBits(uint8_t byte) {
  std::string b(8, '0');
  for (int i = 0; i < 8; ++i)
    if (byte & (0x80 >> i)) b[static_cast<std::size_t>(i)] = '1';
  return b;
}

// Positions past the end of the text count as 0. The bits "000011" read from 0 with 6 bits give 3.
uint8_t QWSenhas::MontaByte(const std::string& bits, std::size_t inicio, int quantos) {
  unsigned v = 0;
  for (int i = 0; i < quantos; ++i) {
    const std::size_t p = inicio + static_cast<std::size_t>(i);
    v = (v << 1) | (p < bits.size() && bits[p] == '1' ? 1u : 0u);
  }
  return static_cast<uint8_t>(v);
}

std::string QWSenhas::decodificarNome(const uint8_t* bytes, std::size_t n) {
  std::string bits;
  for (std::size_t i = 0; i < n && i < 40; ++i) bits += MontaBits(bytes[i]);
  std::size_t tamanho = MontaByte(bits, 0, 6);
  if (tamanho > 40) tamanho = 40;
  std::string nome;
  // Character 0 takes bits 6 to 13, character 1 bits 14 to 21. The loop stops before a character
  // that is not there in full: 40 bytes are 320 bits, room for 39 characters after the length.
  for (std::size_t i = 0; i < tamanho && 6 + (i + 1) * 8 <= bits.size(); ++i)
    nome += static_cast<char>(MontaByte(bits, 6 + i * 8, 8));
  return nome;
}

std::string QWSenhas::senhaDoNumero(const std::string& numero) {
  const auto constante = plat::toInt64(plat::secrets::require("senha_master_constante"));
  const int64_t n = plat::toInt64(plat::trim(numero)).value_or(0);
  // 32-bit arithmetic, as the stored numbers were made.
  const auto r = static_cast<int32_t>(static_cast<uint32_t>(constante.value_or(0)) - static_cast<uint32_t>(n));
  return std::to_string(r);
}

bool QWSenhas::buscarMaster(std::string& nome, std::string& senha) {
  const Definicao definir = definicaoSenhas.load();
  if (!definir) return false;
  // Data sources fill their table's definition as they prepare it: one
  // shared table would be written by every thread that asks at once.
  auto tabela = std::make_unique<QWTable>("TBSenhas");
  definir(*tabela);
  QWDataSource ds("DSSen");
  ds.SetTabela(tabela.get());
  ds.SetValidarCampos(false);
  // Locals are destroyed in reverse order: this one first, then ds, then tabela, so the data
  // source never outlives its table.
  FecharAoSair fecha{ds};
  ds.Open(true);
  const int campoNome = ds.CodCampoTabela("Nome");
  const int campoSenha = ds.CodCampoTabela("Senha");
  if (campoNome < 0 || campoSenha < 0) return false;
  QWDefineCampos& defNome = tabela->CamposDef[campoNome];
  for (ds.First(); ds.RegistroAtual() >= 0; ds.Next()) {
    const std::string decodificado = decodificarNome(ds.BufferRegistro().data() + defNome.Offset,
                                                     static_cast<std::size_t>(defNome.getTamanhoTotal()));
    if (decodificado.find("Master") != std::string::npos) {
      nome = plat::cp1252::toUtf8(decodificado);
      senha = senhaDoNumero(ds.GV(campoSenha, 0).texto());
      return true;
    }
    if (ds.Eof()) break;
  }
  return false;
}
