#pragma once
// One company's registry data as the synchronisation task carries it from the
// system it reads to the systems it writes. A new record has empty texts and
// zero numbers; dates are the record engine's date numbers (yyyymmdd).
#include <cstdint>
#include <optional>
#include <string>

#include "server/sync/SistemaCadastro.h"

struct TDados {
  std::optional<SistemaCadastro> SistemaOrigem;  // none until a source or the initial run reads it
  std::string Grupo;
  int CodigoEmpresa = 0;
  std::string InscricaoFederal;
  std::string InscricaoEstadual;
  std::string InscricaoMunicipal;
  std::string Nome;
  std::string NomeExtenso;
  std::string NomeFantasia;
  std::string Logradouro;
  std::string Endereco;
  std::string Numero;
  std::string Complemento;
  std::string Bairro;
  std::string Cep;
  std::string CodigoIbge;
  std::string CodigoFederal;
  std::string Cidade;
  std::string Estado;
  std::string Telefone;
  std::string Email;
  std::string Web;
  uint32_t DataBaixa = 0;
  std::string MotivoBaixa;
  uint32_t DataAlteracaoNome = 0;
  uint32_t DataAlteracaoEndereco = 0;
  uint32_t DataAlteracaoOrgaoRegistro = 0;
  std::string InscricaoOrgaoRegistro;
  std::string TipoOrgaoRegistro;
  std::string ChancelaOrgaoRegistro;
  std::string ProtocoloOrgaoRegistro;
};
