/*
 * Carries one settings row between the generic property mapping and the code that uses it. The
 * same type serves several row shapes, and no member tells which one an object holds: the fields
 * that a shape does not use just stay empty or zero. The code that fills or reads a row must
 * therefore know its shape from the context.
 */
#pragma once
// One row of the synchronisation settings: a work group of a system with its
// mark, a company (by CNPJ) with its base and code in each of the five
// systems, or a candidate (system, base, code). The marks are the texts
// "TRUE" and "FALSE".
#include <string>

#include "server/model/TClasseBase.h"

// No setter checks one field against another, so the caller keeps each base in step with its
// company code.
class TSincronizacao : public TClasseBase {
 public:
  TSincronizacao() = default;

  // Lets generic code holding a base reference obtain this class's table.
  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  const std::string& getSistema() const { return fSistema; }
  void setSistema(const std::string& v) { fSistema = v; }
  const std::string& getBase() const { return fBase; }
  void setBase(const std::string& v) { fBase = v; }
  // A text, not a bool: compare it with "TRUE" or "FALSE". A new object holds the empty string,
  // which is neither.
  const std::string& getSincronizar() const { return fSincronizar; }
  void setSincronizar(const std::string& v) { fSincronizar = v; }
  const std::string& getCnpj() const { return fCnpj; }
  void setCnpj(const std::string& v) { fCnpj = v; }
  const std::string& getBaseEF() const { return fBaseEF; }
  void setBaseEF(const std::string& v) { fBaseEF = v; }
  int32_t getCodEmpresaEF() const { return fCodEmpresaEF; }
  void setCodEmpresaEF(int32_t v) { fCodEmpresaEF = v; }
  const std::string& getBaseDP() const { return fBaseDP; }
  void setBaseDP(const std::string& v) { fBaseDP = v; }
  int32_t getCodEmpresaDP() const { return fCodEmpresaDP; }
  void setCodEmpresaDP(int32_t v) { fCodEmpresaDP = v; }
  const std::string& getBaseSC() const { return fBaseSC; }
  void setBaseSC(const std::string& v) { fBaseSC = v; }
  int32_t getCodEmpresaSC() const { return fCodEmpresaSC; }
  void setCodEmpresaSC(int32_t v) { fCodEmpresaSC = v; }
  const std::string& getBaseAT() const { return fBaseAT; }
  void setBaseAT(const std::string& v) { fBaseAT = v; }
  int32_t getCodEmpresaAT() const { return fCodEmpresaAT; }
  void setCodEmpresaAT(int32_t v) { fCodEmpresaAT = v; }
  const std::string& getBaseGE() const { return fBaseGE; }
  void setBaseGE(const std::string& v) { fBaseGE = v; }
  int32_t getCodEmpresaGE() const { return fCodEmpresaGE; }
  void setCodEmpresaGE(int32_t v) { fCodEmpresaGE = v; }
  // Separate from the five suffixed codes; setting one does not change the others.
  int32_t getCodEmpresa() const { return fCodEmpresa; }
  void setCodEmpresa(int32_t v) { fCodEmpresa = v; }
  const std::string& getSincronizacaoInicial() const { return fSincronizacaoInicial; }
  void setSincronizacaoInicial(const std::string& v) { fSincronizacaoInicial = v; }

 private:
  // Texts start empty and codes start at zero, so a company absent from a system can be left with
  // its pair untouched.
  std::string fSistema;
  std::string fBase;
  std::string fSincronizar;
  std::string fCnpj;
  std::string fBaseEF;
  int32_t fCodEmpresaEF = 0;
  std::string fBaseDP;
  int32_t fCodEmpresaDP = 0;
  std::string fBaseSC;
  int32_t fCodEmpresaSC = 0;
  std::string fBaseAT;
  int32_t fCodEmpresaAT = 0;
  std::string fBaseGE;
  int32_t fCodEmpresaGE = 0;
  int32_t fCodEmpresa = 0;
  std::string fSincronizacaoInicial;
};
