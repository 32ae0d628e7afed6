#pragma once
// EFQW company records written through the engine, for the tests of the
// tasks that read a work group's or a company's EMPRESAS file.
#include <filesystem>
#include <functional>
#include <string>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"

// Adds one record per call of `preencher` to the EMPRESAS file of `pasta`.
inline void gravarEmpresasEfqw(const std::filesystem::path& pasta, int quantidade,
                               const std::function<void(QWDataSource&, int)>& preencher) {
  QWTable estados{"E"}, municipios{"M"}, contabilistas{"C"}, empresas{"X"};
  definirTBEstados(estados);
  definirTBMunicEFQW(municipios, estados);
  definirTBContabEFQW(contabilistas);
  definirTBEmpresasEFQW(empresas, municipios, contabilistas);
  QWDataSource ds("DSEmpresasTeste");
  ds.SetTabela(&empresas);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta.string() + "/");
  ds.SetValidarCampos(false);
  ds.Open(false);
  for (int i = 0; i < quantidade; ++i) {
    ds.Insert();
    preencher(ds, i);
    ds.Post();
  }
  ds.Close();
}
