#pragma once
// One ICMS adjustment of an item, collected while the items are written and
// written as a C197 record after the document's observations.
#include <string>

class TRegistroC197 {
 public:
  const std::string& getCodigoProduto() const { return CodigoProduto; }
  void setCodigoProduto(const std::string& v) { CodigoProduto = v; }
  double getValor() const { return Valor; }
  void setValor(double v) { Valor = v; }
  double getBase() const { return Base; }
  void setBase(double v) { Base = v; }
  double getAliquota() const { return Aliquota; }
  void setAliquota(double v) { Aliquota = v; }
  // The credit the supplier stated, kept beside the one booked.
  double getValorCreditoSimplesNacinal() const { return ValorCreditoSimplesNacinal; }
  void setValorCreditoSimplesNacinal(double v) { ValorCreditoSimplesNacinal = v; }

 private:
  std::string CodigoProduto;
  double Valor = 0;
  double Base = 0;
  double Aliquota = 0;
  double ValorCreditoSimplesNacinal = 0;
};
