/*
 * Lets the user choose printer, copies and pages for a prepared report. FormShow reads the
 * report's mode and page count through RPrinter, which must be set before the first show, and
 * lists the printers that suit that mode. ComboBox1Change turns the chosen name into a catalogue
 * index and makes that printer current. BitBtn1Click checks everything again, writes the choices
 * to PrinterSettings and sets Imprimir, which pedir() returns once the dialog closes.
 */
#include "qwvcl/report/ui/PedePrint.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstring>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "qwvcl/report/CatalogoImpressoras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/ui/CampoNumerico.h"

using relatorioui::campoNumerico;
using relatorioui::numero;

TPedePrint1::TPedePrint1(QWidget* owner) : FormaDialogo(owner, "PedePrint1", 330, 232) {
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox1->setGeometry(8, 22, 314, 21);
  Label1 = rotulo("Impressor&a", 8, 6, ComboBox1);

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setGeometry(8, 50, 110, 62);
  RadioTotal = new QRadioButton(QString::fromUtf8("&Total"), RadioGroup1);
  RadioTotal->setGeometry(8, 12, 90, 20);
  RadioParcial = new QRadioButton(QString::fromUtf8("&Parcial"), RadioGroup1);
  RadioParcial->setGeometry(8, 34, 90, 20);
  RadioTotal->setChecked(true);
  auto* grupo = new QButtonGroup(RadioGroup1);
  grupo->addButton(RadioTotal, 0);
  grupo->addButton(RadioParcial, 1);
  // idClicked comes from user clicks and not from setChecked(), so FormShow calls RadioGroup1Click
  // itself after checking RadioTotal.
  connect(grupo, &QButtonGroup::idClicked, this, seguro(&TPedePrint1::RadioGroup1Click));

  MaskEdit2 = campoNumerico(this, 4, 130, 70, 50);
  Label3 = rotulo("P\u00e1&g.Inicial", 130, 54, MaskEdit2);
  MaskEdit3 = campoNumerico(this, 4, 190, 70, 50);
  Label4 = rotulo("P\u00e1g.&Final", 190, 54, MaskEdit3);

  Label5 = new QLabel(this);
  Label5->setGeometry(8, 118, 314, 16);

  MaskEdit1 = campoNumerico(this, 2, 8, 154, 40);
  Label2 = rotulo("C&\u00f3pias", 8, 138, MaskEdit1);
  ComboBox2 = new QComboBox(this);
  // The order matters: BitBtn1Click passes the item's index to SetAlternPage, and
  // prepararSegundaPassagem selects the even pages as index 2.
  for (const char* item :
       {"Normal", "Somente P\u00e1ginas \u00cdmpares", "Somente P\u00e1ginas Pares", "Alternar Margens"})
    ComboBox2->addItem(QString::fromUtf8(item));
  ComboBox2->setGeometry(60, 154, 262, 21);
  Label6 = rotulo("P\u00e1ginas A&lternadas", 60, 138, ComboBox2);

  BitBtn1 = new QPushButton(QString::fromUtf8("&Imprime"), this);
  BitBtn1->setGeometry(150, 196, 82, 27);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, seguro(&TPedePrint1::BitBtn1Click));
  BitBtn2 = new QPushButton(QString::fromUtf8("Ca&ncela"), this);
  BitBtn2->setGeometry(240, 196, 82, 27);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // The filter turns loss of focus into the MaskEdit...Exit checks.
  for (QLineEdit* e : {MaskEdit1, MaskEdit2, MaskEdit3}) e->installEventFilter(this);
  ComboBox2->setCurrentIndex(0);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  SegundaPassagem = false;
  raise();
}

TPedePrint1::~TPedePrint1() { RPrinter = nullptr; }

// FormShow clears Imprimir and BitBtn1Click sets it after its last check, so closing or cancelling
// the dialog gives false.
bool TPedePrint1::pedir() {
  exec();
  return Imprimir;
}

void TPedePrint1::prepararSegundaPassagem() {
  SegundaPassagem = true;
  ComboBox2->setCurrentIndex(2);
}

// Accented letters are dropped, not reduced to their base letter, because their UTF-8 bytes lie
// outside both ranges: "Genérico / Somente texto" becomes "GENRICOSOMENTETEXTO". Both sides of a
// comparison must therefore go through here.
std::string TPedePrint1::RetEsp(const std::string& texto) {
  const std::string maiusculo = QString::fromStdString(texto).toUpper().toStdString();
  std::string r;
  for (char c : maiusculo)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) r += c;
  return r;
}

// RetEsp leaves upper-case ASCII only: plain equality ignores case.
bool TPedePrint1::ehSomenteTexto(const std::string& tipo) { return RetEsp(tipo) == RetEsp(kSomenteTexto); }

namespace {

// A printer's kind: text-only by its name or its driver, else its driver.
std::string tipoImpressora(const Impressora& i) {
  // The device name needs just to contain the words, while the driver must match as a whole.
  // Spaces, slashes and case do not count there: "Generic / Text Only" also reduces to
  // "GENERICTEXTONLY".
  if (QString::fromStdString(i.dispositivo).toUpper().contains(QStringLiteral("TEXT ONLY")) ||
      TPedePrint1::RetEsp(i.driver) == TPedePrint1::RetEsp("Generic/Text only"))
    return TPedePrint1::kSomenteTexto;
  return i.driver;
}

}  // namespace

// With no current printer the result is empty, which ehSomenteTexto treats as not text-only.
std::string TPedePrint1::BuscaDrivePrint() {
  std::string tipo;
  if (const auto i = impressoraAtual()) tipo = tipoImpressora(*i);
  BitBtn1->setFocus();
  return tipo;
}

bool TPedePrint1::modoTexto() const { return RPrinter && RPrinter->header[209] != 0; }

int TPedePrint1::paginas() const { return RPrinter ? RPrinter->numPaginas : 0; }

void TPedePrint1::FormShow() {
  Timer1->start();
  Imprimir = false;
  // The second pass must keep the printer, copies and range of the first, so nothing below may
  // run.
  if (SegundaPassagem) return;
  // Loaded before the controls are filled, so that the values set below (one copy, whole report,
  // default printer) win over the stored ones.
  carregarLayout();
  if (!RPrinter) throw plat::Exception("Falta informar 'QWRPrinter' para '" + objectName().toStdString() + "'");
  // The title sits at byte 8 of the header in code page 1252; strnlen stops at 201 bytes if no
  // terminator comes earlier.
  const char* t = reinterpret_cast<const char*>(RPrinter->header + 8);
  setWindowTitle(QString::fromUtf8("Relat\u00f3rio:") +
                 QString::fromStdString(plat::cp1252::toUtf8(std::string(t, strnlen(t, 201)))));
  BitBtn1->setFocus();

  const bool frenteVerso = RPrinter->header[216] != 0;
  // With byte 217 set and byte 216 clear, the alternate-page list is held at item 0, "Normal".
  // Byte 216 is the one the summary shows as "Frente e Verso".
  if (RPrinter->header[217] != 0 && !frenteVerso) {
    ComboBox2->setEnabled(false);
    ComboBox2->setCurrentIndex(0);
  } else {
    ComboBox2->setEnabled(true);
  }

  {
    // Filling the list would otherwise emit currentIndexChanged, and each signal would run
    // ComboBox1Change with another reading of the printers. The single call after this block
    // replaces them.
    const QSignalBlocker quieto(ComboBox1);
    ComboBox1->clear();
    // One reading of the printers serves the whole list: each reading asks
    // the print system for every printer and its papers.
    const std::vector<Impressora> lista = catalogoImpressoras().impressoras();
    for (const Impressora& i : lista)
      if (ehSomenteTexto(tipoImpressora(i)) == modoTexto()) ComboBox1->addItem(QString::fromStdString(i.dispositivo));
    SetPrinterIndex(-1);
    int escolhido = -1;
    const int padrao = catalogoImpressoras().padrao();
    if (padrao >= 0 && padrao < static_cast<int>(lista.size())) {
      const Impressora& i = lista[static_cast<std::size_t>(padrao)];
      // MatchFixedString compares the whole text without regard to case. The default printer may
      // have been left out as unfit for the report's mode; findText then gives -1 and the first
      // item offered is taken. An empty list keeps -1.
      escolhido = ComboBox1->findText(QString::fromStdString(i.dispositivo), Qt::MatchFixedString);
    }
    if (escolhido < 0 && ComboBox1->count() > 0) escolhido = 0;
    ComboBox1->setCurrentIndex(escolhido);
  }
  ComboBox1Change();

  MaskEdit1->setText(QStringLiteral("1"));
  QString resumo = QString::number(paginas()) + QString::fromUtf8(" P\u00e1ginas");
  resumo += modoTexto() ? QStringLiteral("/Texto") : QString::fromUtf8("/Gr\u00e1fico");
  if (frenteVerso) resumo += QStringLiteral("/Frente e Verso");
  Label5->setText(resumo);
  RadioTotal->setChecked(true);
  RadioGroup1Click();
}

void TPedePrint1::FormClose() { salvarLayout(); }

// The list is filtered, so its index is not the catalogue's. If the catalogue holds a text-only
// printer at 0 and a graphic one at 1, a graphic report lists the second at 0, yet SetPrinterIndex
// needs 1. Hence the search by name; without a match the current printer stays as it was.
void TPedePrint1::ComboBox1Change() {
  if (ComboBox1->currentIndex() < 0) return;
  const QString item = ComboBox1->currentText();
  const std::vector<Impressora> lista = catalogoImpressoras().impressoras();
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (QString::fromStdString(lista[i].dispositivo).compare(item, Qt::CaseInsensitive) == 0) {
      SetPrinterIndex(static_cast<int>(i));
      return;
    }
}

// Shows the page fields for a partial report and repairs their values. With 10 pages, a first page
// of 12 becomes 1 and a last page of 0 becomes 10; a range of 8 to 3 becomes 8 to 8.
void TPedePrint1::RadioGroup1Click() {
  const bool parcial = RadioParcial->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{Label3, Label4, MaskEdit2, MaskEdit3}) w->setVisible(parcial);
  if (!parcial) return;
  const int n = paginas();
  if (numero(MaskEdit2) < 1 || numero(MaskEdit2) > n) MaskEdit2->setText(QStringLiteral("1"));
  if (numero(MaskEdit3) < 1 || numero(MaskEdit3) > n) MaskEdit3->setText(QString::number(n));
  if (numero(MaskEdit3) < numero(MaskEdit2)) MaskEdit3->setText(MaskEdit2->text());
}

void TPedePrint1::MaskEdit1Exit() {
  if (numero(MaskEdit1) == 0) MaskEdit1->setText(QStringLiteral("1"));
}

namespace {

// Focus goes back to the field before the throw, so the user is on the wrong value when the
// message appears.
void confereFaixa(QLineEdit* campo, int paginas) {
  const int n = numero(campo);
  if (n < 1 || n > paginas) {
    campo->setFocus();
    throw plat::Exception("Informe entre '1' e '" + std::to_string(paginas) + "'");
  }
}

}  // namespace

void TPedePrint1::MaskEdit2Exit() { confereFaixa(MaskEdit2, paginas()); }

void TPedePrint1::MaskEdit3Exit() { confereFaixa(MaskEdit3, paginas()); }

// All checks come before the first write, so a refused request leaves PrinterSettings and Imprimir
// untouched.
void TPedePrint1::BitBtn1Click() {
  const bool textoSomente = ehSomenteTexto(BuscaDrivePrint());
  if (modoTexto() && !textoSomente) {
    ComboBox1->setFocus();
    throw plat::Exception("Impressora selecionada n\u00e3o compat\u00edvel com modo do relat\u00f3rio.");
  }
  if (!modoTexto() && textoSomente) {
    ComboBox1->setFocus();
    throw plat::Exception("Impressora selecionada n\u00e3o compat\u00edvel como modo do relat\u00f3rio.");
  }
  const bool parcial = RadioParcial->isChecked();
  const int primeira = numero(MaskEdit2), ultima = numero(MaskEdit3), n = paginas();
  if (parcial) {
    const char* erro = nullptr;
    // Accepted ranges satisfy 1 <= first <= last <= n. With n = 10, 5 to 3 gives the first
    // message, 11 to 12 the second and 3 to 12 the third.
    if (ultima < primeira)
      erro = "P\u00e1ginas para relat\u00f3rio parcial inv\u00e1lidas.";
    else if (primeira < 1 || primeira > n)
      erro = "P\u00e1g.Inicial inv\u00e1lida";
    else if (ultima < 1 || ultima > n)
      erro = "P\u00e1g.Final inv\u00e1lida";
    if (erro) {
      RadioGroup1->setFocus();
      throw plat::Exception(erro);
    }
  }
  QWRPrint& ps = RPrinter->report()->PrinterSettings;
  ps.SetNumCopy(numero(MaskEdit1));
  ps.SetAlternPage(ComboBox2->currentIndex());
  if (parcial) {
    ps.SetLastPage(ultima);
    ps.SetFirstPage(primeira);
  } else {
    // 0 to 0 stands for the whole report; a partial range cannot produce it, since its first page
    // is at least 1.
    ps.SetFirstPage(0);
    ps.SetLastPage(0);
  }
  Imprimir = true;
  accept();
}

void TPedePrint1::Timer1Timer() {
  // The timer repeats by default, so stopping it here gives one activation per show, 100 ms after
  // FormShow starts it.
  Timer1->stop();
  raise();
  activateWindow();
}

// enterMudaCampo sees the key first; the base class gets it when that returns false.
bool TPedePrint1::FormKeyDown(int& tecla, TShiftState shift) {
  return enterMudaCampo(tecla, shift) || FormaDialogo::FormKeyDown(tecla, shift);
}

// The Exit checks report a bad value by throwing, and an exception must not travel through Qt's
// event delivery, so it is caught and shown here. The page fields are checked while visible, that
// is, for a partial report. The event itself still goes on to the base class.
bool TPedePrint1::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::FocusOut) {
    try {
      if (alvo == MaskEdit1)
        MaskEdit1Exit();
      else if (alvo == MaskEdit2 && MaskEdit2->isVisible())
        MaskEdit2Exit();
      else if (alvo == MaskEdit3 && MaskEdit3->isVisible())
        MaskEdit3Exit();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  }
  return FormaDialogo::eventFilter(alvo, evento);
}
