#include "qwvcl/recordengine/QWVerificaDefinicao.h"

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/TextoDefinicao.h"

namespace {

// The field names the index editor offers: no memo or option fields, no
// repeated fields.
bool oferecidoEmIndice(const QWDefineCampos& c) {
  return c.getTipo() != qwHiperTexto && c.getTipo() != qwCaractere && c.getElementos() == 0;
}

}  // namespace

std::vector<QWRecusaDefinicao> QWVerificaDefinicao(QWTable& t) {
  std::vector<QWRecusaDefinicao> recusas;
  auto verificar = [&](const std::string& onde, auto&& f) {
    try {
      f();
    } catch (const plat::Exception& e) {
      recusas.push_back({onde, e.what()});
    }
  };
  const std::string& nome = t.Name();
  verificar(nome + ".Arquivo", [&] { t.verificarArquivo(t.getArquivo()); });
  verificar(nome + ".NomeEstrutura", [&] { t.verificarNomeEstrutura(t.getNomeEstrutura()); });
  verificar(nome + ".CampoChave", [&] { t.verificarCampoChave(t.getCampoChave()); });
  if (t.getNomeEstrutura().empty()) recusas.push_back({nome + ".NomeEstrutura", "Informe 'NomeEstrutura'"});

  // Every part of an index's field list must name an offered field: the
  // editor accepted a list whose last part matched, and the rebuild refuses
  // the missing ones only later, at run time.
  for (int i = 0; i < t.IndicesDef.Count(); ++i) {
    const QWDefineIndices& ind = t.IndicesDef[i];
    if (ind.getCampos().empty()) continue;
    const std::string onde = ind.GetNamePath() + ".Campos";
    auto partes = qwre::partesPontoVirgula(ind.getCampos());
    if (partes.size() > static_cast<std::size_t>(QWDefineIndices::MaxCampos)) {
      recusas.push_back({onde, "Muitos campos para Indice. No m\u00e1ximo 10"});
      continue;
    }
    for (const auto& parte : partes) {
      bool achou = false;
      for (int k = 0; k < t.CamposDef.Count() && !achou; ++k)
        achou = oferecidoEmIndice(t.CamposDef[k]) && t.CamposDef[k].getDisplayName() == parte;
      if (!achou) {
        recusas.push_back({onde, "Campo n\u00e3o encontrado nesta tabela."});
        break;
      }
    }
  }

  for (int k = 0; k < t.CamposDef.Count(); ++k) {
    const QWDefineCampos& c = t.CamposDef[k];
    if (!c.getLKCampo().empty() && c.getLKTabela() == nullptr) {
      recusas.push_back({c.GetNamePath() + ".LKTabela", "Falta LINK TabelaLK no campo '" + c.getDisplayName() + "'"});
      break;  // the editor stops at the first
    }
  }
  return recusas;
}
