/*
 * Lets a test choose a record table at run time by a module letter and the member's name, over one
 * instance of each data module. The same name under "C" and "S" gives two different QWTable
 * objects, so a record written through one module can be read back through the other. The
 * reference returned points into this struct and is valid only as long as the struct lives.
 */
#pragma once
// The data modules of this folder under test, and their tables by name.
#include <string>

#include "platform/base/Exception.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/sync/TDMSenhas.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"

struct ModulosTeste {
  TTabelasCadastroEmpresas cadastro;
  TDMSincronizacaoCadastroEmpresas sincronizacao;

  // modulo: "C" the registry module, "S" the synchronisation module.
  QWTable& tabela(const std::string& modulo, const std::string& nome) {
    // Left as written: the formatter stair-steps a list of macro calls.
    // clang-format off
#define VORN_TABELA(m, t) \
  if (nome == #t) return m.t;
    // #t turns the member's name into the text compared, so the match is exact, case included. A
    // name that this module's list lacks falls out of the branch to the throw, as an unknown
    // letter does: "C" with "TBFiliais" ends in "sem tabela C TBFiliais".
    if (modulo == "C") {
      VORN_TABELA(cadastro, TBEmpresasATQW) VORN_TABELA(cadastro, TBEmpresasDPQW)
      VORN_TABELA(cadastro, TBEmpresasEFQW) VORN_TABELA(cadastro, TBEmpresasSCQW)
      VORN_TABELA(cadastro, TBEmpresasGEQW) VORN_TABELA(cadastro, TBMunicipDPQW)
      VORN_TABELA(cadastro, TBMunicEFQW) VORN_TABELA(cadastro, TBMunicGEQW)
      VORN_TABELA(cadastro, TBEstados) VORN_TABELA(cadastro, TBInfeSoc)
      VORN_TABELA(cadastro, TBContribuinteReinf) VORN_TABELA(cadastro, TBContabEFQW)
    } else if (modulo == "S") {
      // A table added to the module can be named by a test only once it is listed here too.
      VORN_TABELA(sincronizacao, TBEmpresasATQW) VORN_TABELA(sincronizacao, TBEmpresasDPQW)
      VORN_TABELA(sincronizacao, TBEmpresasEFQW) VORN_TABELA(sincronizacao, TBEmpresasSCQW)
      VORN_TABELA(sincronizacao, TBEmpresasGEQW) VORN_TABELA(sincronizacao, TBClientesGEQW)
      VORN_TABELA(sincronizacao, TBEmpRANomDPQW) VORN_TABELA(sincronizacao, TBEmpRAEndDPQW)
      VORN_TABELA(sincronizacao, TBEmpRAOrgDPQW) VORN_TABELA(sincronizacao, TBEmpRANomSCQW)
      VORN_TABELA(sincronizacao, TBEmpRAEndSCQW) VORN_TABELA(sincronizacao, TBEmpRAOrgSCQW)
      VORN_TABELA(sincronizacao, TBEmpRANomEFQW) VORN_TABELA(sincronizacao, TBEmpRAEndEFQW)
      VORN_TABELA(sincronizacao, TBEmpRAInscEFQW) VORN_TABELA(sincronizacao, TBFiliais)
      VORN_TABELA(sincronizacao, TBAltrContrSocNome) VORN_TABELA(sincronizacao, TBEnderecosCtrSoc)
      VORN_TABELA(sincronizacao, TBAltOrgRegGEQW) VORN_TABELA(sincronizacao, TBEstados)
      VORN_TABELA(sincronizacao, TBMunic) VORN_TABELA(sincronizacao, TBCheck)
    }
#undef VORN_TABELA
    // clang-format on
    throw plat::Exception("sem tabela " + modulo + " " + nome);
  }
};
