/*
 * Opens a lookup table's browse form for an edit and brings the chosen record's key back. Click
 * checks the edit's binding and hands over to abrirListaLK, which sets up the list's data source,
 * opens it, finds the starting row, shows the form and reads the chosen row. Table, index, dates
 * and folder must be set before the open; the filter and the search come after it.
 */
#include "qwvcl/controls/QWSpeedButton.h"

#include <QPainter>
#include <QPixmap>

#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Substr.h"

namespace {

// A magnifying glass: the button's own picture.
QIcon lupa() {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 2));
  g.drawEllipse(2, 2, 8, 8);
  g.drawLine(9, 9, 14, 14);
  return QIcon(p);
}

// Pads to two digits: 3 gives "03", 12 stays "12".
std::string doisDigitos(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

QWSpeedButton::QWSpeedButton(QWidget* pai) : QToolButton(pai) {
  setFixedHeight(21);
  setEnabled(false);
  setIcon(lupa());
  connect(this, &QToolButton::clicked, this, [this] {
    try {
      Click();
    } catch (const std::exception& e) {
      try {
        TraduzMensagens(e.what());
      } catch (const std::exception&) {
        // A final error is logged by TraduzMensagens; nothing may leave a
        // Qt event handler.
      }
    }
  });
}

void QWSpeedButton::Click() {
  QWEdit* edit = QWEditLK;
  if (!edit || !edit->QWDS || edit->QWDSCampo.empty() || edit->GetItemTB() == -1) return;
  QWDataSource& dsEdit = *edit->QWDS;
  QWDefineCampos& campo = dsEdit.getTabela()->CamposDef[edit->GetItemTB()];
  // Without a lookup table that is a QWTable there is nothing to list, so the click does nothing.
  if (!dynamic_cast<QWTable*>(campo.getLKTabela())) return;
  // The edit's text ends selected whatever happens.
  struct Depois {
    QWEdit& edit;
    ~Depois() { edit.selectAll(); }
  } depois{*edit};
  std::string texto;
  bool achouCampo = false;
  const bool transferiu =
      abrirListaLK(dsEdit, campo, edit->text().toStdString(), window(), MostrarLista, texto, achouCampo);
  update();
  if (!transferiu) return;
  // When the lookup table lacks the return field, the edit keeps its text but is still left and
  // entered again.
  if (achouCampo) edit->setText(QString::fromStdString(texto));
  edit->DoExit();
  edit->DoEnter();
}

bool abrirListaLK(QWDataSource& dsCampo, QWDefineCampos& campo, const std::string& chave, QWidget* dono,
                  const std::function<void(TLista&)>& mostrar, std::string& texto, bool& achouCampo) {
  achouCampo = false;
  auto* tabelaLK = dynamic_cast<QWTable*>(campo.getLKTabela());
  if (!tabelaLK) return false;
  auto lista = std::make_unique<TLista>(dono);
  // This data source is reached through the form, so the closer below must be declared after the
  // form: destruction runs in reverse, closing the files before the form is freed.
  QWDataSource& ds = lista->QWDS;
  // From here on the list's files are closed whatever happens.
  FecharAoSair fechar{ds};
  ds.SetTabela(tabelaLK);
  std::string indice = campo.getLKIndiceConsulta();
  if (indice.empty()) indice = tabelaLK->getIndiceConsulta();
  // An empty index name stands for the key field's own order.
  if (!indice.empty() && indice == tabelaLK->getCampoChave()) indice.clear();
  ds.SetIndiceNome(indice);
  ds.SetDiaNomeArq(campo.LKDia);
  ds.SetMesNomeArq(campo.LKMes);
  ds.SetAnoNomeArq(campo.LKAno);
  ds.SetDiretorioTipo(dsCampo.getDiretorioTipo());
  if (dsCampo.getDiretorioTipo() == tdsExplicito) {
    if (tabelaLK->DiretorioTipo == tdPrincipal)
      ds.SetDiretorioTipo(tdsTabela);
    else
      ds.SetPastaExplicita(dsCampo.GetDiretorio());
  }
  // The handler's folder replaces whichever one was chosen above, so it must be asked before the
  // open.
  if (campo.OnDiretorioLK) {
    std::string pasta;
    campo.OnDiretorioLK(pasta, &dsCampo);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta);
  }
  ds.Open(true);
  if (!campo.FiltroLK.empty()) {
    ds.SetFiltroExpr(campo.FiltroLK);
    ds.SetFiltrado(true);
  } else {
    ds.SetFiltrado(false);
  }
  ds.First();
  const int campoRetorno = tabelaLK->CamposDef.getPosicaoCampo(campo.getLKCampo());
  int inicio = -1;
  if (!chave.empty()) {
    // The key field's own index is searched as the key field (by record
    // number), as the list's order names it.
    std::string indiceChave = campo.getChaveLK();
    if (indiceChave == tabelaLK->getCampoChave()) indiceChave.clear();
    ds.BuscaProxBD(indiceChave, chave, false);
    // Positions count from 0 and record rows from 1, so position 4 is row 5; a position of -1
    // gives 0, which falls back to row 1 below.
    inicio = ds.PosicaoAtual() + 1;
  }
  std::string titulo = "Lista: " + tabelaLK->NomeOpcao;
  if (ds.getMesNomeArq() != 0) titulo += doisDigitos(ds.getMesNomeArq());
  if (ds.getAnoNomeArq() != 0) titulo += (ds.getMesNomeArq() != 0 ? "/" : "") + std::to_string(ds.getAnoNomeArq());
  lista->setWindowTitle(QString::fromStdString(titulo));
  QWGrid& grade = *lista->QWGrid1;
  // At least 2 rows, so row 1 exists even for an empty list: 0 records give 2 rows, 5 give 6.
  grade.SetRowCount(static_cast<int>(std::max<int64_t>(2, ds.CountReg() + 1)));
  grade.AjustaColunas(0);
  grade.SetRow(inicio != -1 && inicio != 0 && inicio < grade.RowCount() ? inicio : 1);
  if (mostrar)
    mostrar(*lista);
  else
    lista->exec();
  if (!lista->Transferiu || grade.Row() <= 0) return false;
  // Back from row to position: row 5 is position 4.
  ds.SetPosicaoAtual(grade.Row() - 1);
  ds.Open(true);
  // An empty list still has a row 1 that can be current, so the record count decides whether
  // anything was really chosen.
  if (ds.CountReg() <= 0) return false;
  if (campoRetorno >= 0) {
    ds.Refresh(false);
    texto = ds.GT(tabelaLK->CamposDef[campoRetorno].getDisplayName());
    achouCampo = true;
  }
  return true;
}
