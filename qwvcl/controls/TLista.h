#pragma once
// The library's modal browse window over a data source's view: the user
// pages through the records in a QWGrid, searches, orders, filters and
// highlights them, chooses and freezes columns, shades alternate rows, reads
// facts about the data file, switches a key range off and on and may
// transfer the current record back to the caller.
//
// The caller's protocol: set up QWDS (table, index, date parts, folder, Open
// read-only, filter, highlight, key range, position), the caption, the
// grid's RowCount (CountReg + 1, at least 2), AjustaColunas and Row; for a
// view without transfer disable BitBtn4. exec(); when Transferiu and the
// grid's Row > 0 the chosen record is at view position Row - 1.
//
// Per user and browsed table (the table component's name followed by its
// owner's) the column configuration lives in SVCLIS (136-byte records, no
// indexes) and the window layout in the form layout store. Saved filters
// are read from the shared SVCFILDE.QD. The data files stay closed while the
// form waits for the user. GUI thread only.
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

class QFrame;
class QPushButton;
class QTimer;
class QToolButton;
class QWGrid;

namespace qwvcl {
class TMensagem;
}

// The table of SVCLIS.
class TabelaColunasLista : public QWTable {
 public:
  TabelaColunasLista();
};

class TLista : public FormaDialogo {
 public:
  explicit TLista(QWidget* owner = nullptr);
  ~TLista() override;

  QFrame* Panel1;
  QFrame* Panel2;
  QFrame* Panel3;
  QFrame* Panel4;
  QLabel* Label1;  // detail line
  QWGrid* QWGrid1;
  std::array<QLabel*, 12> Labels{};        // Labels[2] … Labels[11] = Label2 … Label11
  std::array<QPushButton*, 11> BitBtns{};  // BitBtns[1] … BitBtns[10] = BitBtn1 … BitBtn10
  QToolButton* SPRange;
  QWDataSource QWDS{"QWDS", "Lista"};
  TabelaColunasLista TB1;
  QWDataSource DS1{"DS1", "Lista"};
  QImage Image1;
  QTimer* Timer1;

  QLabel* Label(int n) const { return Labels[static_cast<std::size_t>(n)]; }
  QPushButton* BitBtn(int n) const { return BitBtns[static_cast<std::size_t>(n)]; }

  std::unique_ptr<qwvcl::TMensagem> MensagemAberta;
  std::string BuscaIndice = "-1";
  bool BuscaProximidade = false;
  std::string BuscaValor;
  bool FixasCrescendo = true;
  int ProximaOrdem = 0;
  int ProximoFiltro = 0;
  bool Zebras = false;
  std::string RangeIndiceInicial, RangeStartInicial, RangeEndInicial;
  bool Transferiu = false;
  std::function<void()> EncerraSelecao;  // optional

  // The show's work; comSender loads the column configuration and layout.
  void FormShowCom(bool comSender);
  void Timer1Timer();
  void BitBtn1Click();  // search
  void BitBtn2Click();  // filter
  void BitBtn8Click();  // highlight
  void BitBtn3Click();  // order
  void BitBtn4Click();  // transfer
  void BitBtn6Click();  // detail line
  // The information box's text (twelve lines ended by CR LF).
  std::string TextoInformacoes();
  void BitBtn7Click();
  void BitBtn9Click();   // columns; raises without permission
  void BitBtn10Click();  // frozen columns
  void Label2Click();    // next order
  void Label3Click();    // next saved filter
  void SPRangeClick();
  void CarregaConf();
  void SalvaConf();
  void AjustaLabelEspeciais();
  // The key of the browsed table.
  std::string chaveTabela() const;

 protected:
  void FormShow() override { FormShowCom(true); }
  void FormClose() override;
  bool FormKeyDown(int& tecla, TShiftState shift) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void travar(bool travado);
  void aplicarFiltro(const std::string& expressao);
  void depoisDeOrdem();
  void abrirMensagem(const std::string& sufixo, const QString& texto);
};
