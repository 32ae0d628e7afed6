/*
 * Builds the restore dialog and keeps its two check lists in step with the archive in copia. Focus
 * on the origin box returns to the first stage and drops the archive; the derived class opens one
 * and fills the company list. Selecting a company reads its files from copia, and each tick is
 * written straight back, so the marks outlive a change of company. While code itself edits the
 * lists, fAtualizandoListas is raised so that the signal handlers do not take the edits for the
 * user's.
 */
#include "server/tasks/maintenance/ui/TDPRestor1.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/controls/Figuras.h"
#include "server/tasks/maintenance/RestauracaoCopias.h"
#include "server/tasks/maintenance/TQWBStudio.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The company list in the desktop's order: letters without regard to case,
// and signs before digits and letters, so the general data ("_DADOS…")
// comes first.
std::vector<std::string> ordenarEmpresas(std::vector<std::string> itens) {
  // Each byte becomes two: its class (0 for signs, 1 for digits and letters) and the byte in upper
  // case. In plain byte order '_' (0x5F) would come after 'D' (0x44); here "_D" starts with 0 and
  // "D" with 1, so "_D" wins.
  const auto chave = [](const std::string& texto) {
    std::string k;
    for (unsigned char c : texto) {
      // Bytes from 0x80 up count as letters, so that accented characters in UTF-8 are not sorted
      // among the signs.
      const bool alfanumerico = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
      k += alfanumerico ? '\x01' : '\x00';
      k += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return k;
  };
  // Texts that differ only in case have equal keys and keep the order in which they arrived.
  std::stable_sort(itens.begin(), itens.end(),
                   [&](const std::string& a, const std::string& b) { return chave(a) < chave(b); });
  return itens;
}

// Shows the wait cursor for the life of the object, so an early return or an exception also
// restores it.
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TDPVrfErr1::TDPVrfErr1(QWidget* owner) : QDialog(owner) {
  resize(560, 320);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListBox1 = new QListWidget(this);
  btnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnImprimir);
  botoes->addWidget(btnFechar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addWidget(ListBox1);
  layout->addLayout(botoes);
  // The notice uses only the memo, which the caller fills before showing the window.
  ListBox1->hide();
  Memo1->show();
  // Printing the advice is not offered on this system.
  btnImprimir->setEnabled(false);
  connect(btnFechar, &QPushButton::clicked, this, &QDialog::accept);
  qwvcl::vestirBotoes(*this);
}

TDPVrfErr1::~TDPVrfErr1() = default;

TDPRestor1::TDPRestor1(QWidget* owner) : QDialog(owner) {
  // One remembered file row per company code from 0 to 999; -1 means none yet, and is also the row
  // that selects nothing.
  arquivoSelecionado.fill(-1);
  setWindowTitle(QStringLiteral("Restaurar Cópia de Segurança"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  gbOrigem = new QGroupBox(QStringLiteral(" Selecionar Origem "), this);
  cbOrigem = new QComboBox(gbOrigem);
  cbOrigem->setEditable(true);
  cbOrigem->setMinimumWidth(380);
  btProcurar = new QPushButton(QStringLiteral("..."), gbOrigem);
  btnAbrir = new QPushButton(QStringLiteral("&Abrir"), gbOrigem);
  lbSelecionaArquivos = new QLabel(gbOrigem);
  auto* rotuloArquivo = new QLabel(QStringLiteral("A&rquivo:"), gbOrigem);
  rotuloArquivo->setBuddy(cbOrigem);
  auto* origem = new QGridLayout(gbOrigem);
  origem->addWidget(rotuloArquivo, 0, 0);
  origem->addWidget(cbOrigem, 0, 1);
  origem->addWidget(btProcurar, 0, 2);
  origem->addWidget(btnAbrir, 0, 3);
  origem->addWidget(lbSelecionaArquivos, 1, 0, 1, 4);

  gbArquivos = new QGroupBox(QStringLiteral(" Selecionar Arquivos "), this);
  clbEmpresas = new QListWidget(gbArquivos);
  clbArquivos = new QListWidget(gbArquivos);
  lbDetalhes = new QLabel(gbArquivos);
  SpeedButton2 = new QToolButton(gbArquivos);
  SpeedButton2->setText(QStringLiteral("+"));
  SpeedButton2->setToolTip(QStringLiteral("Selecionar todos"));
  SpeedButton1 = new QToolButton(gbArquivos);
  SpeedButton1->setText(QStringLiteral("-"));
  SpeedButton1->setToolTip(QStringLiteral("Limpar toda a seleção"));
  // The buttons act on the list that has the focus: clicking them must not
  // take it away.
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton2->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setEnabled(false);
  SpeedButton2->setEnabled(false);
  lbDetalhes->hide();
  auto* rotuloEmpresas = new QLabel(QStringLiteral("E&mpresas"), gbArquivos);
  rotuloEmpresas->setBuddy(clbEmpresas);
  auto* rotuloArquivos = new QLabel(QStringLiteral("Ar&quivos"), gbArquivos);
  rotuloArquivos->setBuddy(clbArquivos);
  auto* arquivos = new QGridLayout(gbArquivos);
  arquivos->addWidget(rotuloEmpresas, 0, 0);
  arquivos->addWidget(rotuloArquivos, 0, 1);
  arquivos->addWidget(clbEmpresas, 1, 0);
  arquivos->addWidget(clbArquivos, 1, 1);
  auto* botoesLista = new QHBoxLayout;
  botoesLista->addWidget(lbDetalhes, 1);
  botoesLista->addWidget(SpeedButton2);
  botoesLista->addWidget(SpeedButton1);
  arquivos->addLayout(botoesLista, 2, 0, 1, 2);

  gbDestino = new QGroupBox(QStringLiteral(" Selecionar Destino  "), this);
  edNovoGrupo = new QLineEdit(gbDestino);
  edNovoCodigo = new QLineEdit(gbDestino);
  edNovoCodigo->setMaxLength(3);
  // An empty code is accepted, and three digits keep it within the 0..999 range of the company
  // codes.
  edNovoCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
  btExecutar = new QPushButton(QStringLiteral("&Executar"), gbDestino);
  btFechar = new QPushButton(QStringLiteral("&Fechar"), gbDestino);
  auto* rotuloGrupo = new QLabel(QStringLiteral("No&vo Grupo de Trabalho"), gbDestino);
  rotuloGrupo->setBuddy(edNovoGrupo);
  auto* rotuloCodigo = new QLabel(QStringLiteral("N&ovo Código de Empresa"), gbDestino);
  rotuloCodigo->setBuddy(edNovoCodigo);
  auto* destino = new QGridLayout(gbDestino);
  destino->addWidget(rotuloGrupo, 0, 0);
  destino->addWidget(edNovoGrupo, 0, 1);
  destino->addWidget(rotuloCodigo, 1, 0);
  destino->addWidget(edNovoCodigo, 1, 1);
  destino->addWidget(btExecutar, 0, 3);
  destino->addWidget(btFechar, 1, 3);

  auto* layout = new QVBoxLayout(this);
  // The window takes its layout's size and cannot be resized by hand, so it grows and shrinks with
  // the boxes shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(gbOrigem);
  layout->addWidget(gbArquivos);
  layout->addWidget(gbDestino);
  mostrarCaixas(false);

  // The click methods are pure virtual here; the lambdas call them only on a click, when the
  // derived object is complete.
  connect(btnAbrir, &QPushButton::clicked, this, [this] { btnAbrirClick(); });
  connect(btExecutar, &QPushButton::clicked, this, [this] { btExecutarClick(); });
  connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
  // This signal also comes from keyboard moves and from setCurrentRow in code, hence the flag.
  connect(clbEmpresas, &QListWidget::currentRowChanged, this, [this](int) {
    if (!fAtualizandoListas) clbEmpresasClick();
  });
  connect(clbArquivos, &QListWidget::currentRowChanged, this, [this](int) {
    if (!fAtualizandoListas) clbArquivosClick();
  });
  connect(clbEmpresas, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!fAtualizandoListas) empresaMarcada(item);
  });
  connect(clbArquivos, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!fAtualizandoListas) arquivoMarcado(item);
  });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { marcarTodos(true); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { marcarTodos(false); });
  // The lists and the origin box report focus changes only through events, which eventFilter()
  // picks up.
  cbOrigem->installEventFilter(this);
  clbEmpresas->installEventFilter(this);
  clbArquivos->installEventFilter(this);
  qwvcl::vestirBotoes(*this);
}

TDPRestor1::~TDPRestor1() = default;

// Only watches the focus: the event goes on to the base class, so the widgets still handle it
// themselves.
bool TDPRestor1::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::FocusIn) {
    if (objeto == cbOrigem) {
      // Any return to the origin box closes the archive, including when mostrarErro() moves the
      // focus there.
      cbOrigemEnter();
    } else if (objeto == clbEmpresas || objeto == clbArquivos) {
      SpeedButton1->setEnabled(true);
      SpeedButton2->setEnabled(true);
      lbDetalhes->show();
      auto* lista = static_cast<QListWidget*>(objeto);
      // A list entered for the first time gets its first row, and the change signal then loads
      // what belongs to it.
      if (lista->currentRow() < 0 && lista->count() > 0) lista->setCurrentRow(0);
      if (lista == clbEmpresas && clbEmpresas->currentItem()) lbDetalhes->setText(clbEmpresas->currentItem()->text());
      // Called directly because a row that was already current sends no signal, and the detail
      // text was cleared when the focus left.
      if (lista == clbArquivos) clbArquivosClick();
    }
  } else if (evento->type() == QEvent::FocusOut) {
    if (objeto == cbOrigem) {
      cbOrigemExit();
    } else if (objeto == clbEmpresas || objeto == clbArquivos) {
      // The speed buttons take no focus, so pressing one does not lead here and disable it.
      SpeedButton1->setEnabled(false);
      SpeedButton2->setEnabled(false);
      lbDetalhes->clear();
      lbDetalhes->hide();
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void TDPRestor1::mostrarErro(const std::string& mensagem, QWidget* foco) {
  plat::ui::showMessage({.title = windowTitle().toStdString(), .text = mensagem, .icon = plat::ui::Icon::Warning});
  if (foco != nullptr) foco->setFocus();
}

void TDPRestor1::cbOrigemEnter() {
  lbSelecionaArquivos->clear();
  mostrarCaixas(false);
  esvaziarListas();
  // The handlers test copia first, so from here on leftover positions in listaPosicoes are not
  // used.
  copia.reset();
}

void TDPRestor1::cbOrigemExit() {
  // The folder stays empty until an archive has been opened, and there is then nowhere to write
  // the list.
  if (pastaAtual.empty()) return;
  std::vector<std::string> itens;
  for (int i = 0; i < cbOrigem->count(); ++i) itens.push_back(cbOrigem->itemText(i).toStdString());
  try {
    restauracao::gravarOrigensRecentes(pastaAtual, cbOrigem->currentText().toStdString(), itens);
  } catch (const std::exception& e) {
    // The recent origins are a convenience: failing to write them is logged and does not disturb
    // the focus change.
    plat::ui::log(plat::ui::LogLevel::Warning, e.what());
  }
}

void TDPRestor1::mostrarCaixas(bool visiveis) {
  gbArquivos->setVisible(visiveis);
  gbDestino->setVisible(visiveis);
  adjustSize();
}

void TDPRestor1::esvaziarListas() {
  // Clearing a list moves its current row, which would otherwise run the click handlers halfway
  // through.
  fAtualizandoListas = true;
  clbEmpresas->clear();
  clbArquivos->clear();
  fAtualizandoListas = false;
}

void TDPRestor1::carregarListaEmpresas(const std::vector<std::string>& itens) {
  esvaziarListas();
  // The flag is a plain bool and esvaziarListas() has just lowered it, so it is raised again
  // before items are added.
  fAtualizandoListas = true;
  for (const auto& texto : ordenarEmpresas(itens)) {
    // Constructed with the list as parent, the item is already in it, and the list owns it;
    // setting its check state therefore sends itemChanged.
    auto* item = new QListWidgetItem(q(texto), clbEmpresas);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  fAtualizandoListas = false;
}

int32_t TDPRestor1::codigoEmpresaSelecionada() const {
  const QListWidgetItem* item = clbEmpresas->currentItem();
  const int32_t codigo = item ? restauracao::codigoDoItem(item->text().toStdString()) : -1;
  // Without a current item the code is -1 and raises too. The range keeps the code a valid index
  // into arquivoSelecionado.
  if (codigo < 0 || codigo > 999) throw plat::Exception("QWErroFinalCódigo de empresa não encontrado na lista(2).");
  return codigo;
}

void TDPRestor1::clbEmpresasClick() {
  if (!copia || clbEmpresas->currentItem() == nullptr) return;
  const int32_t codigo = codigoEmpresaSelecionada();
  // The three lists run in parallel: name, position and mark i describe the same file, which is
  // also row i of clbArquivos.
  copia->obterListasEmpresa(codigo, listaNomes, listaPosicoes, listaMarcas);
  fAtualizandoListas = true;
  clbArquivos->clear();
  for (std::size_t i = 0; i < listaNomes.size(); ++i) {
    auto* item = new QListWidgetItem(q(listaNomes[i]), clbArquivos);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(listaMarcas[i] == "1" ? Qt::Checked : Qt::Unchecked);
  }
  // Restored while the flag is still up, so clbArquivosClick() does not run and the label shows
  // the company, not the file.
  clbArquivos->setCurrentRow(arquivoSelecionado[static_cast<std::size_t>(codigo)]);
  fAtualizandoListas = false;
  // The positions stay for the detail text of a file.
  listaNomes.clear();
  listaMarcas.clear();
  lbDetalhes->setText(clbEmpresas->currentItem()->text());
}

void TDPRestor1::clbArquivosClick() {
  const int indice = clbArquivos->currentRow();
  if (!copia || indice < 0 || clbEmpresas->currentItem() == nullptr) return;
  // Remembered per company, so that coming back to the company selects the same file again.
  arquivoSelecionado[static_cast<std::size_t>(codigoEmpresaSelecionada())] = indice;
  if (static_cast<std::size_t>(indice) >= listaPosicoes.size()) return;
  // Positions are kept as text and read as 64-bit, so offsets beyond 2 GB fit.
  const int64_t posicao = std::stoll(listaPosicoes[static_cast<std::size_t>(indice)]);
  lbDetalhes->setText(q(copia->descreverArquivo(posicao, clbArquivos->item(indice)->text().toStdString())));
}

void TDPRestor1::arquivoMarcado(QListWidgetItem* item) {
  if (!copia || clbEmpresas->currentItem() == nullptr) return;
  const bool marcado = item->checkState() == Qt::Checked;
  if (marcado) {
    // Ticking a file also ticks its company, while unticking one leaves the company alone. Without
    // the flag, empresaMarcada() would answer and mark all the company's files.
    fAtualizandoListas = true;
    clbEmpresas->currentItem()->setCheckState(Qt::Checked);
    fAtualizandoListas = false;
  }
  // The row serves as the file's index in the archive's list, so clbArquivos must keep the order
  // in which it was filled.
  copia->marcarArquivo(codigoEmpresaSelecionada(), clbArquivos->row(item), marcado);
}

void TDPRestor1::empresaMarcada(QListWidgetItem* item) {
  if (!copia) return;
  const bool marcado = item->checkState() == Qt::Checked;
  const int32_t codigo = restauracao::codigoDoItem(item->text().toStdString());
  if (codigo < 0 || codigo > 999) throw plat::Exception("QWErroFinalCódigo de empresa não encontrado na lista(2).");
  copia->marcarArquivosEmpresa(codigo, marcado);
  // A company can be ticked without being the current one; its marks are then in copia, but the
  // files on screen belong to another company.
  if (item != clbEmpresas->currentItem()) return;
  fAtualizandoListas = true;
  for (int i = 0; i < clbArquivos->count(); ++i)
    clbArquivos->item(i)->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
  fAtualizandoListas = false;
}

void TDPRestor1::marcarTodos(bool marcar) {
  if (!copia) return;
  CursorEspera espera;
  const Qt::CheckState estado = marcar ? Qt::Checked : Qt::Unchecked;
  // The focus chooses the scope: in the company list all companies change, otherwise only the
  // files of the selected one.
  if (focusWidget() == clbEmpresas) {
    fAtualizandoListas = true;
    for (int i = 0; i < clbEmpresas->count(); ++i) {
      QListWidgetItem* item = clbEmpresas->item(i);
      item->setCheckState(estado);
      const int32_t codigo = restauracao::codigoDoItem(item->text().toStdString());
      // An item whose code is out of range is passed over here, so one such item does not stop the
      // rest.
      if (codigo >= 0 && codigo <= 999) copia->marcarArquivosEmpresa(codigo, marcar);
    }
    fAtualizandoListas = false;
  }
  // Reached in both cases: after a change to all companies, the files on screen still have to
  // follow.
  if (clbEmpresas->currentItem() == nullptr) return;
  fAtualizandoListas = true;
  for (int i = 0; i < clbArquivos->count(); ++i) clbArquivos->item(i)->setCheckState(estado);
  fAtualizandoListas = false;
  // For the company list this repeats a mark already set; for the file list it is the step that
  // stores the change.
  copia->marcarArquivosEmpresa(codigoEmpresaSelecionada(), marcar);
}
