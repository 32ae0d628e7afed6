/*
 * Decodes one company's settings from the raw bytes of a CONFINT record into the members by fixed
 * position, after a length check that keeps the reads inside the buffer.
 */
#include "server/tasks/fiscal/TConfiguracoesInterligacao.h"

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"

namespace {
constexpr std::size_t kTamanhoRegistro = 303;
}

void TConfiguracoesInterligacao::lerRegistro(std::string_view registro) {
  if (registro.size() < kTamanhoRegistro)
    throw plat::Exception("Registro de CONFINT incompleto: " + std::to_string(registro.size()) + " bytes");
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(registro[i]); };
  // Flags tested against 0 accept any other byte, while those tested against 1 do not: a 2 turns
  // this one on but leaves GerarRegistroC197 off.
  DesmembrarPorCfop = byte(226) != 0;
  ImportarDetalhamentoItens = byte(227);
  ImportarDocumentoSemViculoProtutoFornecedor = byte(228) == 1;
  CodigoConversaoIpi = plat::readLE<uint16_t>(registro.data() + 229);
  DestinoValorIpi = byte(231);
  Operacao = byte(232);
  GerarRegistroC197 = byte(233) == 1;
  ImportarCbnef = byte(234) == 1;
  DesconsiderarIcmsDesonerado = byte(237) == 1;
  CodigoConversaoNcmTabelas = plat::readLE<uint16_t>(registro.data() + 238);
  DesconsiderarInformacoesComplementares = byte(240) != 0;
}
