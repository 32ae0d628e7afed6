#pragma once
// One company's integration settings, read from the fiscal-books table
// CONFINT before the company's documents are converted; they switch parts of
// the NF-e conversion on and off. A plain value owned by the import task,
// overwritten per company.
#include <cstdint>
#include <string_view>

class TConfiguracoesInterligacao {
 public:
  bool getDesmembrarPorCfop() const { return DesmembrarPorCfop; }
  void setDesmembrarPorCfop(bool v) { DesmembrarPorCfop = v; }
  int16_t getImportarDetalhamentoItens() const { return ImportarDetalhamentoItens; }
  void setImportarDetalhamentoItens(int16_t v) { ImportarDetalhamentoItens = v; }
  bool getGerarRegistroC197() const { return GerarRegistroC197; }
  void setGerarRegistroC197(bool v) { GerarRegistroC197 = v; }
  bool getImportarCbnef() const { return ImportarCbnef; }
  void setImportarCbnef(bool v) { ImportarCbnef = v; }
  bool getDesconsiderarIcmsDesonerado() const { return DesconsiderarIcmsDesonerado; }
  void setDesconsiderarIcmsDesonerado(bool v) { DesconsiderarIcmsDesonerado = v; }
  bool getImportarDocumentoSemViculoProtutoFornecedor() const { return ImportarDocumentoSemViculoProtutoFornecedor; }
  void setImportarDocumentoSemViculoProtutoFornecedor(bool v) { ImportarDocumentoSemViculoProtutoFornecedor = v; }
  int32_t getCodigoConversaoIpi() const { return CodigoConversaoIpi; }
  void setCodigoConversaoIpi(int32_t v) { CodigoConversaoIpi = v; }
  int16_t getDestinoValorIpi() const { return DestinoValorIpi; }
  void setDestinoValorIpi(int16_t v) { DestinoValorIpi = v; }
  // 0 all documents, 1 entries only, 2 exits only, any other value none.
  int16_t getOperacao() const { return Operacao; }
  void setOperacao(int16_t v) { Operacao = v; }
  int32_t getCodigoConversaoNcmTabelas() const { return CodigoConversaoNcmTabelas; }
  void setCodigoConversaoNcmTabelas(int32_t v) { CodigoConversaoNcmTabelas = v; }
  bool getDesconsiderarInformacoesComplementares() const { return DesconsiderarInformacoesComplementares; }
  void setDesconsiderarInformacoesComplementares(bool v) { DesconsiderarInformacoesComplementares = v; }

  // Takes the eleven settings from a whole CONFINT record (303 bytes, the
  // engine's lead byte first). The bytes from 229 on lie inside the
  // definition's filler and are read by position; 229-230 and 238-239 are
  // unsigned little-endian 16-bit. A shorter record throws plat::Exception.
  void lerRegistro(std::string_view registro);

 private:
  bool DesmembrarPorCfop = false;
  int16_t ImportarDetalhamentoItens = 0;
  bool GerarRegistroC197 = false;
  bool ImportarCbnef = false;
  bool DesconsiderarIcmsDesonerado = false;
  bool ImportarDocumentoSemViculoProtutoFornecedor = false;
  int32_t CodigoConversaoIpi = 0;
  int16_t DestinoValorIpi = 0;
  int16_t Operacao = 0;
  int32_t CodigoConversaoNcmTabelas = 0;
  bool DesconsiderarInformacoesComplementares = false;
};
