/*
 * Asks how a report is to be produced (text or graphic mode, paper, margins, duplex) and then
 * prints it, previews it or opens it as PDF or CSV. FormShow loads the saved choices, corrects
 * them by what the report permits and runs the click handlers, which write the result into Report;
 * later clicks take the same route. Report must be set before the dialog is shown, and it outlives
 * the dialog. The progress adapters are lent to its opcoes and taken back by the destructor.
 */
#include "qwvcl/report/ui/PedeRel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/controls/SvcconfQt.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/ArquivoTemporario.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/ui/CampoNumerico.h"
#include "qwvcl/report/ui/MedidoresQt.h"

using relatorioui::campoNumerico;
using relatorioui::numero;

namespace {

// The widths are those of the paper box. At 151 it ends at x = 159, leaving room for the height
// and margin fields that start at 168. The reduction is in tenths of a millimetre, like the paper
// height.
constexpr int kLarguraPapel = 274, kLarguraDefinido = 151, kReducaoVertical = 635;

void desmarca(QAbstractButton* b) {
  // The mode buttons are unchecked one by one: an exclusive button refuses it.
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(true);
}

// setChecked() emits no clicked(), so the button's handler does not run from here.
void marca(QAbstractButton* b) { b->setChecked(true); }

// A Windows colour (0x00BBGGRR) as a Qt colour.
QColor corWindows(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// The button ids 0 and 1 serve as the item index, which TPedeRel1 compares with tpPadrao and
// tpDefinido.
GrupoPapel::GrupoPapel(QWidget* pai) : QGroupBox(QStringLiteral(" Papel "), pai) {
  Padrao = new QRadioButton(QString::fromUtf8("&Padr\u00e3o (210,0/279,4mm)"), this);
  Padrao->setGeometry(8, 16, 180, 20);
  Definido = new QRadioButton(QStringLiteral("&Definido"), this);
  Definido->setGeometry(8, 38, 120, 20);
  botoes = new QButtonGroup(this);
  botoes->addButton(Padrao, 0);
  botoes->addButton(Definido, 1);
  Padrao->setChecked(true);
}

// Gives -1 when neither button is checked.
int GrupoPapel::ItemIndex() const { return botoes->checkedId(); }

void GrupoPapel::SetItemIndex(int i) {
  if (QAbstractButton* b = botoes->button(i)) {
    b->setChecked(true);
  } else {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while an
    // index without a button, such as -1, clears the choice.
    botoes->setExclusive(false);
    for (QAbstractButton* x : botoes->buttons()) x->setChecked(false);
    botoes->setExclusive(true);
  }
}

TPedeRel1::TPedeRel1(QWidget* owner) : FormaDialogo(owner, "PedeRel1", 300, 330) {
  setWindowTitle(QString::fromUtf8("Relat\u00f3rio:"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  Label5 = new QLabel(QStringLiteral("Modo:"), this);
  Label5->setGeometry(8, 8, 60, 16);
  const char* modos[] = {"&Texto", "&Gr\u00e1fico Cores", "Gr\u00e1fico &Mono", "Gr\u00e1fico Lin&has"};
  QRadioButton** botoes[] = {&RadioButton1, &RadioButton2, &RadioButton3, &RadioButton4};
  void (TPedeRel1::*acoes[])() = {&TPedeRel1::RadioButton1Click, &TPedeRel1::RadioButton2Click,
                                  &TPedeRel1::RadioButton3Click, &TPedeRel1::RadioButton4Click};
  // The three tables run in parallel: entry i gives the caption, the member to fill and the click
  // handler. The buttons stand two to a row, so i = 3 lands at x = 148, y = 48.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(modos[i]), this);
    b->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
    b->setGeometry(8 + (i % 2) * 140, 26 + (i / 2) * 22, 136, 20);
    connect(b, &QRadioButton::clicked, this, seguro(acoes[i]));
    *botoes[i] = b;
  }

  RadioGroup2 = new GrupoPapel(this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  RadioGroup2->setGeometry(8, 76, kLarguraPapel, 66);
  // Emitted for user clicks, not for SetItemIndex(), so FormShow calls RadioGroup2Click itself.
  connect(RadioGroup2->botoes, &QButtonGroup::idClicked, this, seguro(&TPedeRel1::RadioGroup2Click));

  MaskEdit1 = campoNumerico(this, 4, 168, 92, 50);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  Label2 = rotulo("Alt&ura (0,1mm)", 168, 76, MaskEdit1);
  Label1 = new QLabel(QStringLiteral("Margens (0,1mm)"), this);
  Label1->setGeometry(168, 116, 120, 16);
  MaskEdit2 = campoNumerico(this, 3, 168, 148, 40);
  MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
  Label3 = rotulo("&Superior", 168, 132, MaskEdit2);
  MaskEdit3 = campoNumerico(this, 3, 228, 148, 40);
  MaskEdit3->setObjectName(QStringLiteral("MaskEdit3"));
  Label4 = rotulo("In&ferior", 228, 132, MaskEdit3);

  CheckBox1 = new QCheckBox(QStringLiteral("Fr&ente/Verso"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(8, 176, 280, 20);
  CheckBox2 = new QCheckBox(QString::fromUtf8("&Ajustar Resolu\u00e7\u00e3o/Visualiza\u00e7\u00e3o"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(8, 198, 280, 20);
  CheckBox4 = new QCheckBox(QString::fromUtf8("&Orienta\u00e7\u00e3o Vertical"), this);
  CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
  CheckBox4->setGeometry(8, 220, 280, 20);

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  for (const char* item : {"N\u00e3o", "PDF", "Excel"}) ComboBox1->addItem(QString::fromUtf8(item));
  ComboBox1->setGeometry(150, 246, 90, 21);
  Label6 = rotulo("Visua&lizar Diretamente:", 8, 248, ComboBox1);
  LBPDF = new QLabel(this);
  LBPDF->setGeometry(8, 272, 280, 16);
  LBPDF->hide();
  Gauge = new QProgressBar(this);
  Gauge->setGeometry(8, 272, 280, 14);
  Gauge->hide();
  // The adapters keep references to the two widgets, so they are made after them. The label serves
  // the PDF view and the bar the Excel view, which is why both can occupy the same strip of the
  // window.
  linhaPdf_ = std::make_unique<LinhaRotulo>(*LBPDF);
  medidor_ = std::make_unique<MedidorBarra>(*Gauge);

  BitBtn1 = new QPushButton(QStringLiteral("&Imprime"), this);
  BitBtn1->setGeometry(8, 296, 90, 27);
  connect(BitBtn1, &QPushButton::clicked, this, seguro(&TPedeRel1::BitBtn1Click));
  BitBtn2 = new QPushButton(QStringLiteral("&Visualiza"), this);
  BitBtn2->setGeometry(104, 296, 90, 27);
  connect(BitBtn2, &QPushButton::clicked, this, seguro(&TPedeRel1::BitBtn2Click));
  BitBtn3 = new QPushButton(QStringLiteral("Ca&ncela"), this);
  BitBtn3->setGeometry(200, 296, 90, 27);
  connect(BitBtn3, &QPushButton::clicked, this, seguro(&TPedeRel1::BitBtn3Click));

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Leaving one of these fields runs its Exit handler through eventFilter.
  for (QLineEdit* e : {MaskEdit1, MaskEdit2, MaskEdit3}) e->installEventFilter(this);
  PermiteLinhas = true;
  ComboBox1->setCurrentIndex(kNao);
  raise();
}

TPedeRel1::~TPedeRel1() {
  // The report outlives the dialog: it must keep nothing of it.
  if (Report) {
    // The comparison withdraws this dialog's own adapters alone; a pointer that someone else
    // placed in the options stays.
    if (Report->opcoes.LabelEvolucaoPdf == linhaPdf_.get()) Report->opcoes.LabelEvolucaoPdf = nullptr;
    if (Report->opcoes.gaugeProgresso == medidor_.get()) Report->opcoes.gaugeProgresso = nullptr;
  }
  Report = nullptr;
}

// Claims a free name by creating the file. User number 7 on the third try with "PDFTP" and "PDF"
// gets "PDFTP073.PDF": two digits at least for the user, then the try. The empty file stays on
// disk for the caller to fill. After 99 failed tries, whether the names are taken or the folder
// cannot be written, it throws.
std::string TPedeRel1::ArquivoTemporario(const std::string& pasta, const std::string& prefixo,
                                         const std::string& extensao) {
  // Trailing slashes go, since one is added when the name is built.
  std::string base = pasta;
  while (!base.empty() && base.back() == '/') base.pop_back();
  for (int i = 1; i <= 99; ++i) {
    char numero[32];
    std::snprintf(numero, sizeof numero, "%02d%d", static_cast<int>(VARIAVEISGLOBAIS::NumeroUsuario), i);
    const std::string nome = base + "/" + prefixo + numero + "." + extensao;
    QFile f(QString::fromStdString(nome));
    // NewOnly makes open() fail if the file exists, so checking and creating are one step and two
    // processes cannot both get the same name.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      f.close();
      return nome;
    }
  }
  throw plat::Exception("N\u00e3o foi poss\u00edvel definir arquivo tempor\u00e1rio para este procedimento.");
}

// A failure to save is shown as a warning and goes no further, so it cannot stop the dialog from
// closing or the report from running.
void TPedeRel1::salvar() {
  try {
    SalvaConfForm(*this, Report ? Report->Titulo() : std::string());
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
}

void TPedeRel1::FormClose() { salvar(); }

// The order matters: clear the modes, load the saved choices, cut them down to what the report
// permits, and then run the handlers that write them into the report. Running a handler earlier
// could write a choice that is not permitted.
void TPedeRel1::FormShow() {
  Timer1->start();
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) desmarca(b);
  const std::string nome = objectName().toStdString();
  if (!Report) throw plat::Exception("Form='" + nome + "' falta informar 'Report'.");
  try {
    // Uses the same title as salvar(). A failure here is a warning, and the dialog opens with the
    // values its controls already have.
    CarregaConfForm(*this, Report->Titulo());
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
  if (Report->Titulo().empty())
    mostrarAviso(plat::Exception("Form='" + nome + "' falta 'T\u00edtulo' do Relat\u00f3rio."));
  // When a list of FTP files comes with a page count per file, the choices are locked: no paper
  // change, no duplex, no text or line mode, and no printing from this dialog.
  travado_ = !Report->envioFTP.ListaArquivosFTP.empty() && Report->envioFTP.PaginasPorArquivoFTP != 0;

  if (Report->opcoes.LabelEvolucaoPdf) Report->opcoes.LabelEvolucaoPdf->escrever("");
  setWindowTitle(QString::fromUtf8("Relat\u00f3rio:") + QString::fromStdString(Report->Titulo()));
  QWPaper& papel = Report->Paper();
  RadioGroup2->setTitle(papel.Orientacao() == toVertical ? QStringLiteral(" Papel/Vertical ")
                                                         : QStringLiteral(" Papel/Horizontal "));

  // Vertical is offered for a horizontal paper 2794 or 2921 high that the user may not change, and
  // if PermiteVertical allows it. These are the heights from which aplicaVertical later takes
  // kReducaoVertical.
  const bool vertical = !Report->PermiteMudarPapel && PermiteVertical && papel.Orientacao() == toHorizontal &&
                        (papel.PaperHeight() == 2794 || papel.PaperHeight() == 2921);
  CheckBox4->setEnabled(vertical);
  if (!vertical) CheckBox4->setChecked(false);

  if (PermiteLinhas) {
    RadioButton4->setEnabled(true);
  } else {
    // A saved choice of line mode passes to mono before its button is disabled, so that a mode
    // stays selected.
    if (RadioButton4->isChecked()) marca(RadioButton3);
    RadioButton4->setEnabled(false);
    desmarca(RadioButton4);
  }

  const bool frenteVerso = Report->PrinterSettings.PermiteFrenteVerso() && !travado_;
  CheckBox1->setEnabled(frenteVerso);
  if (!frenteVerso) CheckBox1->setChecked(false);

  // With a free choice of paper the fields stay hidden until RadioGroup2Click, further down,
  // decides. Otherwise the report's own paper is selected and the group is disabled, so it merely
  // informs.
  if (Report->PermiteMudarPapel && !travado_) {
    RadioGroup2->setEnabled(true);
    camposPapel(false);
  } else {
    RadioGroup2->setEnabled(false);
    RadioGroup2->SetItemIndex(papel.PaperSize());
    camposPapel(papel.PaperSize() == tpDefinido);
  }

  // Line mode depends on the text-mode permission as well, so both fall back to mono here.
  if (!Report->PermiteModoTexto() || travado_) {
    if (RadioButton1->isChecked() || RadioButton4->isChecked()) marca(RadioButton3);
    desmarca(RadioButton1);
    desmarca(RadioButton4);
    RadioButton1->setEnabled(false);
    RadioButton4->setEnabled(false);
  } else {
    RadioButton1->setEnabled(true);
    // PermiteLinhas is tested again so that this branch does not undo the disabling done above.
    if (PermiteLinhas) RadioButton4->setEnabled(true);
  }

  // Each handler sets its mode only if its button is checked, so calling all four applies the
  // restored choice. RadioButton1Click also switches off the direct views when text is not chosen.
  RadioButton1Click();
  RadioButton2Click();
  RadioButton3Click();
  RadioButton4Click();
  // Mono is the default when no mode was restored.
  if (!RadioButton1->isChecked() && !RadioButton2->isChecked() && !RadioButton3->isChecked() &&
      !RadioButton4->isChecked())
    marca(RadioButton3);

  // Brings the paper fields and the report into agreement for the restored choice.
  RadioGroup2Click();
  BitBtn1->setFocus();
  // A locked report can just be previewed: focus moves to BitBtn2 before BitBtn1 is disabled, and
  // the list of direct views is held at kNao.
  if (travado_) {
    BitBtn2->setFocus();
    BitBtn1->setEnabled(false);
    ComboBox1->setEnabled(false);
    ComboBox1->setCurrentIndex(kNao);
  }
}

void TPedeRel1::RadioButton1Click() {
  if (RadioButton1->isChecked()) {
    // The permission is asked again at the click. If it is refused, text mode is switched off in
    // the report and mono is marked instead.
    if (Report->PermiteModoTexto()) {
      Report->SetModoTexto(true);
      Report->Colorido = false;
      Report->opcoes.sombreiaLinhas = false;
      desmarca(RadioButton2);
      desmarca(RadioButton3);
    } else {
      desmarca(RadioButton1);
      Report->SetModoTexto(false);
      marca(RadioButton3);
    }
    // Vertical orientation does not go with text mode; aplicaVertical enforces the same rule
    // before output.
    CheckBox4->setChecked(false);
  }
  if (!RadioButton1->isChecked()) {
    // Only a text report goes to the direct views; nothing enables the list
    // again before the next show.
    ComboBox1->setEnabled(false);
    ComboBox1->setCurrentIndex(kNao);
  }
}

// Colour and lines are never both true: colour mode passes (true, false), mono (false, false) and
// line mode (false, true).
void TPedeRel1::modoGrafico(bool colorido, bool linhas) {
  Report->SetModoTexto(false);
  Report->Colorido = colorido;
  Report->opcoes.sombreiaLinhas = linhas;
}

void TPedeRel1::RadioButton2Click() {
  // FormShow calls the handlers for every mode, so an unchecked button must change nothing.
  if (!RadioButton2->isChecked()) return;
  modoGrafico(true, false);
  desmarca(RadioButton1);
  desmarca(RadioButton3);
  ComboBox1->setEnabled(false);
  ComboBox1->setCurrentIndex(kNao);
}

void TPedeRel1::RadioButton3Click() {
  if (!RadioButton3->isChecked()) return;
  modoGrafico(false, false);
  desmarca(RadioButton1);
  desmarca(RadioButton2);
}

void TPedeRel1::RadioButton4Click() {
  if (!RadioButton4->isChecked()) return;
  modoGrafico(false, true);
  desmarca(RadioButton1);
  desmarca(RadioButton2);
  desmarca(RadioButton3);
}

// The box narrows as the fields appear, because they lie within the area it covers at full width.
void TPedeRel1::camposPapel(bool definido) {
  RadioGroup2->resize(definido ? kLarguraDefinido : kLarguraPapel, RadioGroup2->height());
  for (QWidget* w : std::initializer_list<QWidget*>{MaskEdit1, MaskEdit2, MaskEdit3, Label1, Label2, Label3, Label4})
    w->setVisible(definido);
}

// Data flows one of two ways for a defined paper. If the report lets its paper change, the fields
// are written into it; if not, its values are copied into the fields, which become read-only. With
// no item selected nothing changes.
void TPedeRel1::RadioGroup2Click() {
  QWPaper& papel = Report->Paper();
  if (RadioGroup2->ItemIndex() == tpPadrao) {
    camposPapel(false);
    papel.SetPaperSize(tpPadrao);
    return;
  }
  if (RadioGroup2->ItemIndex() != tpDefinido) return;
  camposPapel(true);
  const int altura = numero(MaskEdit1);
  // Values out of range are replaced before definePapel can pass them on: a height of 300 becomes
  // 2794 and a margin of 1000 becomes 0, while 999 is kept.
  if (altura < 500 || altura > 4000) MaskEdit1->setText(QStringLiteral("2794"));
  if (numero(MaskEdit2) >= 1000) MaskEdit2->setText(QStringLiteral("0"));
  if (numero(MaskEdit3) >= 1000) MaskEdit3->setText(QStringLiteral("0"));
  if (Report->PermiteMudarPapel) {
    papel.SetPaperSize(tpDefinido);
    definePapel();
    for (QLineEdit* e : {MaskEdit1, MaskEdit2, MaskEdit3}) {
      e->setEnabled(true);
      // An empty palette drops the field's own colours, so the inherited ones apply again.
      e->setPalette(QPalette());
    }
  } else {
    MaskEdit1->setText(QString::number(papel.PaperHeight()));
    MaskEdit2->setText(QString::number(papel.MargemTop()));
    MaskEdit3->setText(QString::number(papel.MargemBottom()));
    for (QLineEdit* e : {MaskEdit1, MaskEdit2, MaskEdit3}) {
      e->setEnabled(false);
      QPalette p = e->palette();
      // The colour is set for the Disabled group, the one Qt uses to draw these fields now.
      p.setColor(QPalette::Disabled, QPalette::Base, corWindows(vg.CorDesabilitado));
      e->setPalette(p);
    }
  }
}

void TPedeRel1::definePapel() {
  QWPaper& papel = Report->Paper();
  papel.SetPaperHeight(numero(MaskEdit1));
  papel.SetMargemTop(numero(MaskEdit2));
  papel.SetMargemBottom(numero(MaskEdit3));
}

// Heights are in tenths of a millimetre and must be multiples of 127, so the accepted values run
// from 508 (4 x 127) to 3937 (31 x 127). 2794 is 22 x 127 and passes; 2800 leaves 6 and is
// refused. The report is updated after both checks.
void TPedeRel1::MaskEdit1Exit() {
  const int altura = numero(MaskEdit1);
  if (altura < 500 || altura > 4000) {
    MaskEdit1->setFocus();
    throw plat::Exception("Altura no minimo 500 e no m\u00e1ximo 4000.");
  }
  if (altura % 127 != 0) {
    MaskEdit1->setFocus();
    throw plat::Exception("Altura informe m\u00faltiplos de 127.");
  }
  definePapel();
}

void TPedeRel1::MaskEdit2Exit() { definePapel(); }

void TPedeRel1::MaskEdit3Exit() { definePapel(); }

void TPedeRel1::CheckBox1Click() { Report->PrinterSettings.SetFrenteVerso(CheckBox1->isChecked()); }

// Turns the paper vertical just before printing or previewing. A height of 2794 becomes 2794 - 635
// = 2159, and ReducaoAltura records the 635 taken off; it is 0 when nothing was.
void TPedeRel1::aplicaVertical() {
  if (RadioButton1->isChecked()) CheckBox4->setChecked(false);
  QWPaper& papel = Report->Paper();
  if (CheckBox4->isChecked()) {
    papel.SetOrientacao(toVertical);
    papel.SetPaperSize(tpDefinido);
    papel.SetPaperHeight(papel.PaperHeight() - kReducaoVertical);
    papel.ReducaoAltura = kReducaoVertical;
  } else {
    papel.ReducaoAltura = 0;
  }
}

void TPedeRel1::BitBtn1Click() {
  QWReport* rep = Report;
  const bool frenteVerso = CheckBox1->isChecked();
  // The dialog closes before the report runs. The object must still exist afterwards, because
  // aplicaVertical reads its check boxes and Report.
  hide();
  accept();  // saves the settings
  rep->PrinterSettings.SetFrenteVerso(frenteVerso);
  aplicaVertical();
  rep->Print();
}

void TPedeRel1::BitBtn2Click() {
  const int direto = ComboBox1->currentIndex();
  // Checked before anything is saved or hidden, so a refusal leaves the dialog open as it was.
  if (direto == kExcel && !RadioButton1->isChecked())
    throw plat::Exception("Visualizar Diretamente em Excel somente para 'Modo' Texto.");
  salvar();
  // A plain preview closes the dialog first. The direct views keep it open, since its label or bar
  // shows their progress.
  if (direto <= kNao) {
    hide();
    accept();
  }
  // Taken after the dialog is hidden, to find the window to return to. The QPointer becomes null
  // if that window is destroyed during the preview, and restaura then does nothing.
  QPointer<QWidget> ativa = QApplication::activeWindow();
  auto restaura = [&] {
    if (direto > kNao) return;
    if (ativa && ativa != this) {
      ativa->show();
      ativa->raise();
      ativa->activateWindow();
    }
  };
  try {
    if (direto == kPDF) {
      visualizaPdf();
    } else if (direto == kExcel) {
      visualizaExcel();
    } else {
      Report->opcoes.ajustaResolucao = CheckBox2->isChecked();
      Report->PrinterSettings.SetFrenteVerso(CheckBox1->isChecked());
      aplicaVertical();
      Report->Preview();
    }
  } catch (...) {
    restaura();
    throw;
  }
  restaura();
}

void TPedeRel1::visualizaPdf() {
  Report->opcoes.preparoTela = true;
  // Lent before Prepare() so that the report can write its progress to the label; the destructor
  // withdraws it.
  Report->opcoes.LabelEvolucaoPdf = linhaPdf_.get();
  Report->Prepare();
  // A cancelled report creates no file, but the dialog is still accepted.
  if (!Report->Cancelado()) {
    const std::string nome = ArquivoTemporario(pastaTemporariaUsuario(), "PDFTP", "PDF");
    Report->SaveToFile(nome);
    try {
      plat::ui::openDocument(nome);
    } catch (const std::exception&) {
      // Replaces the cause with a message the user can act on. The file has been written by then,
      // and the dialog stays open because accept() is not reached.
      throw plat::Exception("N\u00e3o foi poss\u00edvel abrir programa (Adobe Reader) para visualiza\u00e7\u00e3o.");
    }
  }
  accept();
}

void TPedeRel1::visualizaExcel() {
  // All three buttons are off while the report is prepared, so a second run cannot be started from
  // them. fim, called on success and on failure alike, gives back BitBtn3 alone, now as "Fechar".
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->setEnabled(false);
  auto fim = [this] {
    BitBtn3->setText(QStringLiteral("Fechar"));
    BitBtn3->setEnabled(true);
    Gauge->hide();
    BitBtn3->setFocus();
  };
  try {
    Report->opcoes.preparoTela = true;
    Report->opcoes.diretoPlanilha = true;
    Report->opcoes.gaugeProgresso = medidor_.get();
    Report->Prepare();
    const std::string nome = ArquivoTemporario(pastaTemporariaUsuario(), "QWExcel", "CSV");
    Report->SaveToFile(nome);
    accept();
  } catch (...) {
    fim();
    throw;
  }
  fim();
}

void TPedeRel1::BitBtn3Click() {
  // The caption doubles as state: "Fechar" means visualizaExcel has finished. Changing the text
  // there requires the same change here.
  if (BitBtn3->text() == QStringLiteral("Fechar") && Report && Report->opcoes.planilhaAberta) {
    // The workbook was handed to the desktop's own program, which the
    // dialog cannot ask to quit: the report only lets it go.
    Report->opcoes.planilhaAberta = false;
    Report->opcoes.arquivoPlanilha.clear();
  }
  reject();
}

void TPedeRel1::Timer1Timer() {
  Timer1->stop();
  raise();
  activateWindow();
}

bool TPedeRel1::FormKeyDown(int& tecla, TShiftState shift) {
  return enterMudaCampo(tecla, shift) || FormaDialogo::FormKeyDown(tecla, shift);
}

// Without a Report the checks are skipped, because definePapel writes through it. Hidden or
// disabled fields are skipped too: a disabled one shows the report's own values, which are not the
// user's to correct. A refusal is shown here, since an exception must not pass through Qt's event
// delivery.
bool TPedeRel1::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::FocusOut && Report) {
    try {
      if (alvo == MaskEdit1 && MaskEdit1->isVisible() && MaskEdit1->isEnabled())
        MaskEdit1Exit();
      else if (alvo == MaskEdit2 && MaskEdit2->isVisible() && MaskEdit2->isEnabled())
        MaskEdit2Exit();
      else if (alvo == MaskEdit3 && MaskEdit3->isVisible() && MaskEdit3->isEnabled())
        MaskEdit3Exit();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  }
  return FormaDialogo::eventFilter(alvo, evento);
}
