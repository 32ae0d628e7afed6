/*
 * Shows the records of a table in a grid and lets the user search, filter, highlight, reorder and
 * transfer them. The buttons and the grid work on the same QWDS, so a change of filter, order or
 * range is followed by a reset of the grid's remembered row and by FormShowCom(false), which
 * refreshes the captions. On a full show, CarregaConf copies the stored column settings into the
 * table's field definitions; FormClose writes them back if the layout changed. Stored settings are
 * found by chaveTabela. Transferiu tells the caller whether a record was taken.
 */
#include "qwvcl/controls/TLista.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/files/File.h"
#include "qwvcl/controls/ApoioDialogos.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/IndiceAutomatico.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/SvcconfQt.h"
#include "qwvcl/controls/TConfLista1.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/controls/Tbusca1.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/controls/Tfiltro1.h"
#include "qwvcl/controls/Tordem1.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

constexpr uint32_t kInfoBk = 0x80000018;
constexpr uint32_t kMarrom = 0x00000080;
constexpr uint32_t kVermelho = 0x000000FF;

// SVCFILDE's record: the deleted flag at 1, NomeF (100 bytes) at 6,
// Expressao (350 bytes) at 106.
constexpr std::size_t kRegistroFiltro = 457;

// A field filled to its last byte has no terminator; the limit then ends the text, so reading
// never runs into the next field.
std::string textoZ(const unsigned char* p, std::size_t maximo) {
  const auto* fim = static_cast<const unsigned char*>(std::memchr(p, 0, maximo));
  return std::string(reinterpret_cast<const char*>(p), fim ? static_cast<std::size_t>(fim - p) : maximo);
}

}  // namespace

// Holds one column's settings per row: Chave names the list's table, ID the field, and Tamanho,
// Ordem and Ativo its width, position and visibility. CarregaConf and SalvaConf depend on these
// field names.
TabelaColunasLista::TabelaColunasLista() : QWTable("TB1", "Lista") {
  qwvcl::campoSimples(*this, "Codigo", qwCodigoAutoIncLong).setAlteracao(false);
  qwvcl::campoSimples(*this, "Chave", qwTexto).setTamanho(100).setTamanhoEntrada(99);
  qwvcl::campoSimples(*this, "ID", qwCodigoLong);
  qwvcl::campoSimples(*this, "Tamanho", qwCodigo);
  qwvcl::campoSimples(*this, "Ordem", qwCodigo);
  qwvcl::campoSimples(*this, "Ativo", qwCodigoChar);
  qwvcl::campoSimples(*this, "Espacos", qwTexto).setTamanho(20).setTamanhoEntrada(1);
  setArquivo("SVCLIS");
  setNomeEstrutura("SVCLIS");
  NomeOpcao = "Configura\u00e7\u00e3o de Listas";
  DiretorioTipo = tdPrincipal;
  Exclusao = true;
  PermiteConfAcesso = false;
  Loaded();
  setExclusivoUsuario(true);
}

TLista::TLista(QWidget* owner) : FormaDialogo(owner, "Lista", 481, 391) {
  setMinimumSize(200, 220);
  // Lifts the upper size limit so that the list can be enlarged and maximised.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->setSpacing(0);
  Panel1 = new QFrame(this);
  Panel4 = new QFrame(this);
  Panel4->setFixedHeight(44);
  Panel2 = new QFrame(this);
  Panel2->setFixedHeight(30);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel3 = new QFrame(this);
  Panel3->setFixedHeight(32);
  // Only the grid's panel has a stretch factor, so it takes the extra height while the three lower
  // panels keep theirs.
  coluna->addWidget(Panel1, 1);
  coluna->addWidget(Panel4);
  coluna->addWidget(Panel2);
  coluna->addWidget(Panel3);

  Label1 = new QLabel(Panel2);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAutoFillBackground(true);
  Label1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  qwvcl::cores::aplicarCorFundo(*Label1, kInfoBk);
  qwvcl::cores::aplicarCorTexto(*Label1, kMarrom);
  auto* l2 = new QVBoxLayout(Panel2);
  l2->setContentsMargins(1, 1, 1, 1);
  l2->addWidget(Label1);

  QWGrid1 = new QWGrid(Panel1);
  QWGrid1->setObjectName(QStringLiteral("QWGrid1"));
  // Grid and form share one cursor: moving, filtering or closing through QWDS also affects what
  // the grid reads next.
  QWGrid1->SetQWDS(&QWDS);
  QWGrid1->SetQWLK(true);
  QWGrid1->QWLKLabel = Label1;
  QWGrid1->SetColCount(1);
  QWGrid1->SetRowCount(2);
  QWGrid1->SetFixedCols(0);
  QWGrid1->setToolTip(QStringLiteral("Ctrl+K = Zebras   Ctrl+X = Excel"));
  QWGrid1->OnDrawGridCell = [this](int linha, int, uint32_t&, uint32_t& fundo, bool&, QWDataSource*, std::string&) {
    // Rows 1, 3, 5 and so on get the tinted background; the others keep the colour the grid passed
    // in.
    if (Zebras && linha % 2 == 1) fundo = kInfoBk;
  };
  Image1 = QImage(16, 16, QImage::Format_ARGB32);
  Image1.fill(Qt::darkGreen);

  auto rotuloEm = [this](int n, const char* texto, int x, int y, uint32_t cor) {
    auto* l = new QLabel(QString::fromUtf8(texto), Panel4);
    l->move(x, y);
    l->adjustSize();
    qwvcl::cores::aplicarCorTexto(*l, cor);
    Labels[static_cast<std::size_t>(n)] = l;
    return l;
  };
  // Alt+O and Alt+F belong to the form, not to a buddy: the captions show
  // no "&". Each value starts where its caption ends at the font in use.
  rotuloEm(2, "Ordem:", 1, 2, kMarinho)->setCursor(Qt::PointingHandCursor);
  rotuloEm(3, "Filtro:", 1, 15, kMarinho)->setCursor(Qt::PointingHandCursor);
  rotuloEm(4, "Destaque:", 1, 28, kMarinho);
  // The triples are value label, caption label and smallest x. A caption at x 1 that is 40 pixels
  // wide puts label 5 at 44, since 1 + 40 + 3 exceeds 36.
  for (auto [n, rotulo, x] : {std::tuple{5, 2, 36}, {6, 3, 27}, {7, 4, 51}}) {
    QLabel* legenda = Label(rotulo);
    QLabel* l = rotuloEm(n, "", std::max(x, legenda->x() + legenda->width() + 3), legenda->y(), kMarrom);
    l->setTextFormat(Qt::PlainText);
    l->resize(400, 13);
  }
  // Marks 9, 10 and 8 belong to the value labels 5, 6 and 7, in that order; AjustaLabelEspeciais
  // shows them when a text is cut off.
  for (auto [n, y] : {std::pair{9, 1}, {10, 15}, {8, 28}}) rotuloEm(n, "...", 106, y, kMarrom)->hide();
  Labels[11] = new QLabel(QStringLiteral("..."), Panel2);
  Labels[11]->move(4, 15);
  Labels[11]->setAutoFillBackground(true);
  qwvcl::cores::aplicarCorFundo(*Labels[11], kInfoBk);
  qwvcl::cores::aplicarCorTexto(*Labels[11], kMarrom);
  Labels[11]->hide();
  QWGrid1->QWLKLabelContinua = Labels[11];

  using qwvcl::Figura;
  struct Botao {
    int n, x;
    const char* dica;
    std::optional<Figura> figura;  // the detail switch shows its state as a letter
  };
  // The first number is the index by which the rest of the code finds the button, the second its x
  // position, so button 8 stands third in the row.
  for (const Botao& b : {Botao{1, 3, "Busca Registros", Figura::Buscar},
                         {2, 33, "Filtra Registros", Figura::Filtrar},
                         {8, 63, "Destaca Registros", Figura::Destacar},
                         {3, 93, "Define Ordem dos Registros", Figura::Ordenar},
                         {6, 123, "Habilita/Desabilita Detalhes.", std::nullopt},
                         {7, 153, "Informa\u00e7\u00f5es", Figura::Informacoes},
                         {9, 183, "Configura Colunas", Figura::Colunas},
                         {10, 213, "Define N\u00famero de Colunas Fixas", Figura::ColunasFixas},
                         {4, 243, "Transfere Registro", Figura::Transferir},
                         {5, 273, "Fecha Lista", Figura::Fechar}}) {
    auto* p = new QPushButton(Panel3);
    p->setGeometry(b.x, 4, 30, 25);
    // Keeps the dialog from giving Enter to one of these buttons; Enter on the grid is handled in
    // eventFilter.
    p->setAutoDefault(false);
    p->setProperty("Hint", QString::fromUtf8(b.dica));
    p->setToolTip(QString::fromUtf8(b.dica));
    p->setIconSize(QSize(16, 16));
    if (b.figura) qwvcl::vestirBotao(*p, *b.figura);
    BitBtns[static_cast<std::size_t>(b.n)] = p;
  }
  BitBtn(6)->setText(QStringLiteral("S"));
  qwvcl::cores::aplicarCorTexto(*BitBtn(6), kVermelho);
  SPRange = new QToolButton(Panel3);
  SPRange->setGeometry(314, 5, 139, 22);
  SPRange->setText(QStringLiteral("Todos os Registros"));
  SPRange->hide();

  connect(BitBtn(1), &QPushButton::clicked, this, seguro(&TLista::BitBtn1Click));
  connect(BitBtn(2), &QPushButton::clicked, this, seguro(&TLista::BitBtn2Click));
  connect(BitBtn(8), &QPushButton::clicked, this, seguro(&TLista::BitBtn8Click));
  connect(BitBtn(3), &QPushButton::clicked, this, seguro(&TLista::BitBtn3Click));
  connect(BitBtn(4), &QPushButton::clicked, this, seguro(&TLista::BitBtn4Click));
  // Closing this way leaves Transferiu as FormShowCom set it, false.
  connect(BitBtn(5), &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn(6), &QPushButton::clicked, this, seguro(&TLista::BitBtn6Click));
  connect(BitBtn(7), &QPushButton::clicked, this, seguro(&TLista::BitBtn7Click));
  connect(BitBtn(9), &QPushButton::clicked, this, seguro(&TLista::BitBtn9Click));
  connect(BitBtn(10), &QPushButton::clicked, this, seguro(&TLista::BitBtn10Click));
  connect(SPRange, &QToolButton::clicked, this, seguro(&TLista::SPRangeClick));

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  for (QWidget* w : std::initializer_list<QWidget*>{QWGrid1, Label1, Label(2), Label(3), Label(5), Label(6), Label(7),
                                                    Label(8), Label(9), Label(10)})
    w->installEventFilter(this);
  // Mouse events of a scroll area arrive at its viewport and key events at the grid itself, so
  // both need the filter.
  QWGrid1->viewport()->installEventFilter(this);
  resize(481, 391);
}

// Defined where TMensagem is a complete type, which deleting the open message window requires.
TLista::~TLista() = default;

// Name and owner are joined without a separator, and the result is empty without a table. Stored
// column rows and saved filters are matched against this text, so changing its form would make
// existing ones unreachable.
std::string TLista::chaveTabela() const {
  const QWTable* t = QWDS.getTabela();
  return t ? t->Name() + t->Owner() : std::string();
}

void TLista::travar(bool travado) {
  QWGrid1->setEnabled(!travado);
  Panel3->setEnabled(!travado);
}

// With comSender true this is a full show that also loads the stored settings; with false it only
// refreshes the state after a change of filter, order, highlight or range, so that unsaved column
// changes are not overwritten.
void TLista::FormShowCom(bool comSender) {
  // These three values are what SPRangeClick puts back when the range is switched on again.
  RangeIndiceInicial = QWDS.getRangeIndice();
  RangeStartInicial = QWDS.getRangeStart();
  RangeEndInicial = QWDS.getRangeEnd();
  // Once shown, the button stays visible with the range off, since it is also the way to turn it
  // back on.
  if (SPRange->isHidden() && QWDS.getRange()) SPRange->show();
  // Grid and buttons stay disabled until Timer1Timer, about 100 ms after the timer starts, so keys
  // and clicks arriving meanwhile do not reach them.
  travar(true);
  if (comSender) {
    // The two loads fail independently: an error in the column settings is shown as a notice, the
    // window settings are still loaded and the list opens.
    try {
      CarregaConf();
    } catch (const std::exception& e) {
      mostrarAviso(e);
    }
    try {
      CarregaConfForm(*this, chaveTabela());
    } catch (const std::exception& e) {
      mostrarAviso(e);
    }
  }
  // In marking mode button 4 ends the selection instead of taking one record, so its hints change
  // to say so.
  if (QWGrid1->Marcacao) {
    BitBtn(5)->setProperty("Cancel", false);
    BitBtn(4)->setProperty("Hint", QString::fromUtf8("Encerra Sele\u00e7\u00e3o"));
    BitBtn(4)->setToolTip(QString::fromUtf8("Encerra Sele\u00e7\u00e3o"));
    QWGrid1->ImagemMarcacao = &Image1;
  }
  QWTable* t = QWDS.getTabela();
  BitBtn(2)->setEnabled(t && t->PermiteFiltroVisual);
  BitBtn(8)->setEnabled(t && t->PermiteDestaqueVisual);
  QWGrid1->RecalculaColunas = true;
  // No row has the number -1, so the remembered row cannot match and the grid has to read again.
  QWGrid1->UltimaLinhaLida = -1;
  QWGrid1->viewport()->update();
  Transferiu = false;
  // The caption shows the index in force, else the key field, and stays blank when there is
  // neither.
  std::string ordem = qwvcl::indiceEmVigor(QWDS);
  if (ordem.empty() && t) ordem = t->getCampoChave();
  Label(5)->setText(QString::fromStdString(ordem));
  Label(6)->setText(QWDS.getFiltrado() ? QString::fromStdString(QWDS.getFiltroExpr()) : QString());
  Label(7)->setText(QWDS.GetDestacado() ? QString::fromStdString(QWDS.GetDestaqueExpr()) : QString());
  // Has to follow the three setText calls, because it measures the texts just set.
  AjustaLabelEspeciais();
  BitBtn(6)->setText(QWGrid1->QWLK() ? QStringLiteral("S") : QStringLiteral("N"));
  Timer1->start();
}

void TLista::Timer1Timer() {
  Timer1->stop();
  travar(false);
  QWGrid1->setFocus();
}

// Shows a "..." mark when a value is wider than its label. A 450 pixel text in a 400 pixel label
// of a 481 pixel window gets its mark at x 461; a text that fits hides it.
void TLista::AjustaLabelEspeciais() {
  for (auto [linha, marca] : {std::pair{5, 9}, {6, 10}, {7, 8}}) {
    QLabel* l = Label(linha);
    const bool larga = QFontMetrics(l->font()).horizontalAdvance(l->text()) > l->width();
    if (larga) Label(marca)->move(width() - 20, Label(marca)->y());
    Label(marca)->setVisible(larga);
  }
}

void TLista::resizeEvent(QResizeEvent* e) {
  FormaDialogo::resizeEvent(e);
  if (height() < 220) resize(width(), 220);
  QWGrid1->AjustaTamanho();
  QWGrid1->viewport()->update();
  // Room to the right edge, less the width of the "..." mark.
  for (int n : {5, 6, 7}) Label(n)->resize(std::max(0, width() - Label(n)->x() - 9), 13);
  // The marks depend on the label widths, so they are recomputed only after the labels have their
  // new size.
  AjustaLabelEspeciais();
  QWGrid1->AtualizaQWLKLabelContinua();
}

void TLista::BitBtn4Click() {
  // Stopped first, so that the timer cannot fire during the transfer.
  if (QWGrid1->TimerBusca()) QWGrid1->TimerBusca()->stop();
  QWDS.Open(true);
  // With no records the dialog is still accepted at the end, but Transferiu stays false; callers
  // must test Transferiu and not just the dialog's result.
  if (QWDS.CountReg() != 0) Transferiu = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors are stacked, so the wait cursor has to be removed on the error path too
  // before the exception goes on.
  try {
    if (QWGrid1->Marcacao && Transferiu && EncerraSelecao) EncerraSelecao();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  QWGrid1->FechaDB();
  accept();
}

void TLista::BitBtn1Click() {
  QWGrid1->FechaDB();
  Tbusca1 busca(this);
  busca.setWindowTitle(QStringLiteral("Busca:") + windowTitle());
  busca.QWDS = QWGrid1->QWDS();
  // The search options are kept in members and handed back after exec, so the next search starts
  // from the last one.
  busca.CheckBox1->setChecked(BuscaProximidade);
  busca.Edit1->setText(QString::fromStdString(BuscaValor));
  busca.IndiceEscolhido = BuscaIndice;
  busca.exec();
  BuscaProximidade = busca.CheckBox1->isChecked();
  BuscaValor = busca.Edit1->text().toStdString();
  BuscaIndice = busca.IndiceEscolhido;
  QWGrid1->UltimaLinhaLida = -1;
  // The found record is the one a transfer takes.
  const int linha = QWDS.PosicaoAtual() + 1;
  if (linha >= 1 && linha < QWGrid1->RowCount()) QWGrid1->SetRow(linha);
  QWGrid1->FechaDB();
  QWGrid1->setFocus();
}

// Shared by the filter dialog and the cycling through saved filters. The expression is set before
// the filter is switched on, and an empty one ends with the filter off, which is how a filter is
// removed.
void TLista::aplicarFiltro(const std::string& expressao) {
  QWGrid1->UltimaLinhaLida = -1;
  QWGrid1->UltimoIndice = "-1";
  QWDS.SetOpcoesPorTexto(true);
  QWDS.SetFiltroExpr(expressao);
  QWDS.SetFiltrado(true);
  if (expressao.empty()) QWDS.SetFiltrado(false);
  FormShowCom(false);
  QWDS.Open(true);
  QWGrid1->viewport()->update();
  // The filtered set may be shorter than the old row number, so the grid goes back to the first
  // record.
  QWGrid1->SetRow(1);
  QWGrid1->FechaDB();
}

void TLista::BitBtn2Click() {
  QWGrid1->FechaDB();
  Tfiltro1 f(parentWidget());
  f.setWindowTitle(QStringLiteral("Filtro: ") + windowTitle());
  f.QWDS = QWGrid1->QWDS();
  f.Memo1->setPlainText(QString::fromStdString(QWDS.getFiltroExpr()));
  // Tfiltro1 serves both filter and highlight; this flag tells it which of the two it is editing.
  f.ModoFiltro = true;
  f.exec();
  if (f.Aplicado) aplicarFiltro(f.expressao());
  QWGrid1->setFocus();
}

// Highlighting leaves the set of records as it is, so unlike aplicarFiltro this does not go back
// to row 1.
void TLista::BitBtn8Click() {
  QWGrid1->FechaDB();
  Tfiltro1 f(parentWidget());
  f.setWindowTitle(QStringLiteral("Destaque: ") + windowTitle());
  f.QWDS = QWGrid1->QWDS();
  f.Memo1->setPlainText(QString::fromStdString(QWDS.GetDestaqueExpr()));
  f.ModoFiltro = false;
  f.exec();
  if (f.Aplicado) {
    const std::string e = f.expressao();
    QWDS.SetOpcoesPorTexto(true);
    QWDS.SetDestaqueExpr(e);
    QWDS.SetDestacado(true);
    if (e.empty()) QWDS.SetDestacado(false);
    FormShowCom(false);
    QWGrid1->viewport()->update();
  }
  QWGrid1->setFocus();
}

// Runs after either way of changing the order, even if the order dialog changed nothing, and
// starts again at row 1.
void TLista::depoisDeOrdem() {
  QWDS.Open(true);
  QWGrid1->FechaDB();
  QWGrid1->UltimaLinhaLida = -1;
  QWGrid1->SetRow(1);
  QWGrid1->viewport()->update();
  FormShowCom(false);
  QWGrid1->setFocus();
}

void TLista::BitBtn3Click() {
  QWDS.Open(true);
  QWGrid1->FechaDB();
  {
    // The inner block destroys the order dialog before the list is refreshed.
    Tordem1 o(parentWidget());
    o.QWDS = QWGrid1->QWDS();
    o.setWindowTitle(QStringLiteral("Ordem:") + windowTitle());
    o.exec();
  }
  depoisDeOrdem();
}

void TLista::Label2Click() {
  QWDS.Open(true);
  QWGrid1->FechaDB();
  if (QWTable* t = QWDS.getTabela()) {
    std::vector<std::string> indices;
    // Indexes that ehIndiceAutomatico recognises are left out of the cycle.
    for (int i = 0; i < t->IndicesDef.Count(); ++i)
      if (!qwvcl::ehIndiceAutomatico(*t, t->IndicesDef[i])) indices.push_back(t->IndicesDef[i].getNome());
    const int n = static_cast<int>(indices.size());
    if (n > 0) {
      // ProximaOrdem runs from 0 to n, where n means no named index. With two indexes the clicks
      // give the first, the second, none; the counter is then 3, exceeds 2 and returns to 0.
      // Without indexes the order stays unchanged.
      if (ProximaOrdem > n) ProximaOrdem = 0;
      QWDS.SetIndiceNome(ProximaOrdem == n ? std::string() : indices[static_cast<std::size_t>(ProximaOrdem)]);
      ++ProximaOrdem;
    }
  }
  depoisDeOrdem();
}

void TLista::Label3Click() {
  std::vector<std::string> filtros;
  {
    // The block closes the file before a filter is applied. If it cannot be opened, the click just
    // returns the focus to the grid.
    plat::File arquivo;
    if (arquivo.open(vg.DiretorioPrincipal + "SVCFILDE.QD", plat::FileAccess::Read, plat::FileShare::DenyNone) !=
        plat::OpenStatus::Ok) {
      QWGrid1->setFocus();
      return;
    }
    const std::string procurada = chaveTabela() + "FILTRO";
    std::vector<unsigned char> r(kRegistroFiltro);
    // A short read ends the loop, so an incomplete record at the end of the file is ignored.
    while (arquivo.read(r.data(), r.size()) == static_cast<int64_t>(r.size())) {
      if (r[1] != 0) continue;
      if (textoZ(&r[6], 100) == procurada) filtros.push_back(textoZ(&r[106], 350));
    }
  }
  if (!filtros.empty()) {
    // The empty entry at the end switches the filter off. Two saved filters give three steps:
    // first, second, no filter; then the counter reaches 3 and wraps to 0.
    filtros.emplace_back();
    if (ProximoFiltro >= static_cast<int>(filtros.size())) ProximoFiltro = 0;
    // The file holds Windows-1252 text; the engine takes UTF-8.
    aplicarFiltro(plat::cp1252::toUtf8(filtros[static_cast<std::size_t>(ProximoFiltro)]));
    // Advanced only after the filter was applied, so an exception leaves the same filter next in
    // turn.
    ++ProximoFiltro;
  }
  QWGrid1->setFocus();
}

void TLista::BitBtn9Click() {
  QWTable* t = QWDS.getTabela();
  if (t && !t->PermiteConfColunas)
    throw plat::Exception("Acesso a Op\u00e7\u00e3o est\u00e1 bloqueado no Cadastro de Senhas.");
  TConfLista1 c(parentWidget());
  c.QWTable1 = t;
  c.ModoRelatorio = false;
  c.setWindowTitle(QStringLiteral("Configura ") + windowTitle());
  c.exec();
  // SalvaConf writes nothing at closing unless this flag is set, so an applied configuration has
  // to raise it.
  if (c.Aplicado) QWGrid1->LayoutAlterado = true;
  QWGrid1->RecalculaColunas = true;
  QWGrid1->viewport()->update();
  QWGrid1->setFocus();
}

// Moves the number of fixed columns one step per click, up to a limit and back. Without marking
// and with 6 columns, m is 0 and b is min(3, 5) = 3, so growing from 0 gives 1, 2, 3 and then 2,
// 1, 0. In marking mode one column always stays fixed by these steps. The limit of ColCount - 1
// leaves a column free to scroll.
void TLista::BitBtn10Click() {
  const int m = QWGrid1->Marcacao ? 1 : 0;
  const int b = std::min(m + 3, QWGrid1->ColCount() - 1);
  int fixas = QWGrid1->FixedCols();
  if (FixasCrescendo && fixas < b) {
    ++fixas;
    if (fixas == b) FixasCrescendo = false;
  } else if (fixas > m) {
    --fixas;
    if (fixas == m) FixasCrescendo = true;
  }
  QWGrid1->SetFixedCols(fixas);
}

void TLista::BitBtn6Click() {
  QWGrid1->SetQWLK(!QWGrid1->QWLK());
  BitBtn(6)->setText(QWGrid1->QWLK() ? QStringLiteral("S") : QStringLiteral("N"));
  QWGrid1->setFocus();
}

std::string TLista::TextoInformacoes() {
  QWDS.Open(true);
  // Closes the data source when the method ends, also by an exception; the counts below need it
  // open.
  FecharAoSair fecha{QWDS};
  const std::string arquivo = QWDS.MontaNomeArq();
  const QFileInfo info(QString::fromStdString(arquivo));
  // A missing file is reported with size 0 and an empty date, since an invalid date formats to an
  // empty string.
  const std::string tamanho = std::to_string(info.exists() ? info.size() : 0);
  const std::string data = info.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
  const QWTable* t = QWDS.getTabela();
  auto linha = [](const std::string& rotulo, const std::string& valor) { return rotulo + valor + "\r\n"; };
  // Row 0 is the heading, so the row number is shown as it is and the total is one less than
  // RowCount; columns count from 0 and need the + 1.
  return linha("-Linha Atual: ", std::to_string(QWGrid1->Row())) +
         linha("-Coluna Atual: ", std::to_string(QWGrid1->Col() + 1)) +
         linha("-Total de Linhas: ", std::to_string(QWGrid1->RowCount() - 1)) +
         linha("-Total de Colunas: ", std::to_string(QWGrid1->ColCount())) + linha("-Arquivo: ", arquivo) +
         linha("-Tamanho: ", tamanho + " Bytes") + linha("-Data-Hora: ", data) +
         linha("-N\u00famero de Campos: ", std::to_string(t ? t->CamposDef.Count() : 0)) +
         linha("-Tamanho de Registro: ", std::to_string(QWDS.getTamanhoRegistro()) + " Bytes") +
         linha("-Quantidade de Registros Ativos: ", std::to_string(QWDS.CountReg())) +
         linha("-Quantidade Total de Registros: ", std::to_string(QWDS.CountRegTotal())) +
         linha("-Quantidade de Registros Excluidos: ", std::to_string(QWDS.CountRegExcluidos()));
}

void TLista::BitBtn7Click() {
  std::string texto;
  try {
    texto = TextoInformacoes();
  } catch (...) {
    QWGrid1->FechaDB();
    QWGrid1->setFocus();
    throw;
  }
  // Closed before the message appears, so the data is not held open while the user reads.
  QWGrid1->FechaDB();
  ShowMensagemBox(texto, windowTitle().toStdString() + "/Informa\u00e7\u00f5es", mb::IconInformation);
  QWGrid1->setFocus();
}

// Switches between the linked records and the whole table. The button's caption names what the
// next click will show, not the present state.
void TLista::SPRangeClick() {
  if (QWDS.getRange()) {
    QWDS.SetRange(false);
    QWDS.First();
    QWGrid1->viewport()->update();
    SPRange->setText(QStringLiteral("Somente Registros Vinculados"));
  } else if (!RangeStartInicial.empty()) {
    QWDS.SetRangeIndice(RangeIndiceInicial);
    QWDS.SetRangeStart(RangeStartInicial);
    QWDS.SetRangeEnd(RangeEndInicial);
    QWDS.SetRange(true);
    QWDS.First();
    QWGrid1->viewport()->update();
    SPRange->setText(QStringLiteral(" Todos os Registros"));
  }
  QWGrid1->UltimaLinhaLida = -1;
  QWGrid1->UltimoIndice = "-1";
  FormShowCom(false);
  QWDS.Open(true);
  QWGrid1->viewport()->update();
  QWGrid1->SetRow(1);
  QWGrid1->FechaDB();
}

// Applies the stored width, order and visibility to the table's field definitions, then resolves
// clashes at order 0. The changes go into the table itself, not into a copy owned by the list.
void TLista::CarregaConf() {
  QWTable* t = QWDS.getTabela();
  if (!t) return;
  QWDefCampos& campos = t->CamposDef;
  const std::string chave = chaveTabela();
  {
    FecharAoSair fecha{DS1};
    DS1.SetTabela(&TB1);
    DS1.Open(false);
    // Rows of the key, compared in code: the key never becomes a filter text.
    if (DS1.CountReg() > 0) {
      for (DS1.First(); !DS1.Eof(); DS1.Next()) {
        if (DS1.GT("Chave") != chave) continue;
        const int id = static_cast<int>(DS1.GV("ID").inteiro());
        QWDefineCampos* c = nullptr;
        for (int i = 0; i < campos.Count() && !c; ++i)
          if (campos[i].ID() == id) c = &campos[i];
        // Rows of fields that no longer exist or may not appear in the list are passed over.
        if (!c || !c->getConsultaPermite()) continue;
        const int ativo = static_cast<int>(DS1.GV("Ativo").inteiro());
        const int ordem = static_cast<int>(DS1.GV("Ordem").inteiro());
        const int tamanho = static_cast<int>(DS1.GV("Tamanho").inteiro());
        // The three values are checked one by one: in a table of 12 fields, a row with Ativo 2,
        // Ordem 40 and Tamanho 80 changes only the width.
        if (ativo == 0 || ativo == 1) c->setConsulta(ativo == 1);
        if (ordem >= 0 && ordem < campos.Count()) c->setConsOrdem({ordem});
        if (tamanho >= 0) c->LarguraColunaLista = static_cast<int16_t>(tamanho);
      }
    }
  }
  // Two fields with list order 0: the later ones take the lowest free order.
  bool zeroVisto = false;
  // The first permitted field with order 0 keeps it. With orders 0, 0, 2 the second field finds 0
  // taken and 1 free and becomes 1. Repeated orders other than 0 are left as they are.
  for (int i = 0; i < campos.Count(); ++i) {
    if (!campos[i].getConsultaPermite() || campos[i].getConsOrdem().Ordem != 0) continue;
    if (!zeroVisto) {
      zeroVisto = true;
      continue;
    }
    for (int j = 0; j < campos.Count(); ++j) {
      bool usado = false;
      for (int k = 0; k < campos.Count() && !usado; ++k)
        usado = campos[k].getConsultaPermite() && campos[k].getConsOrdem().Ordem == j;
      if (!usado) {
        campos[i].setConsOrdem({j});
        break;
      }
    }
  }
}

// Updates the stored rows of this table in one pass, then inserts rows for permitted fields that
// had none. Does nothing unless the layout was marked as changed.
void TLista::SalvaConf() {
  QWTable* t = QWDS.getTabela();
  if (!t || !QWGrid1->LayoutAlterado) return;
  QWDefCampos& campos = t->CamposDef;
  const std::string chave = chaveTabela();
  // Marks the fields that already have a stored row, so that the second loop does not add a
  // duplicate.
  std::vector<bool> escrito(static_cast<std::size_t>(campos.Count()), false);
  FecharAoSair fecha{DS1};
  DS1.SetTabela(&TB1);
  DS1.Open(false);
  auto gravar = [&](QWDefineCampos& c) {
    DS1.SV("Tamanho", static_cast<int>(c.LarguraColunaLista));
    DS1.SV("Ordem", c.getConsOrdem().Ordem);
    DS1.SV("Ativo", c.getConsulta() ? 1 : 0);
  };
  if (DS1.CountReg() > 0) {
    for (DS1.First(); !DS1.Eof(); DS1.Next()) {
      if (DS1.GT("Chave") != chave) continue;
      const int id = static_cast<int>(DS1.GV("ID").inteiro());
      for (int i = 0; i < campos.Count(); ++i) {
        if (campos[i].ID() != id) continue;
        escrito[static_cast<std::size_t>(i)] = true;
        DS1.Edit();
        gravar(campos[i]);
        DS1.Post();
        break;
      }
    }
  }
  // Inserting waits until the scan is over, so the new rows are not visited by it.
  for (int i = 0; i < campos.Count(); ++i) {
    if (escrito[static_cast<std::size_t>(i)] || !campos[i].getConsultaPermite()) continue;
    DS1.Insert();
    DS1.SV("Chave", chave);
    DS1.SV("ID", campos[i].ID());
    gravar(campos[i]);
    DS1.Post();
  }
}

void TLista::FormClose() {
  if (QWGrid1->TimerBusca()) QWGrid1->TimerBusca()->stop();
  QWGrid1->FechaDB();
  // The saves are guarded separately: a failure of one is shown as a notice, does not stop the
  // other and does not keep the list from closing.
  try {
    SalvaConf();
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
  try {
    SalvaConfForm(*this, chaveTabela());
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
}

bool TLista::FormKeyDown(int& tecla, TShiftState shift) {
  if (FormaDialogo::FormKeyDown(tecla, shift)) return true;
  // The comparison is exact, so Alt together with Shift or Ctrl is not taken.
  if (shift != ssAlt) return false;
  // The codes are the letter O in upper and lower case; those further down are F.
  if (tecla == 79 || tecla == 111) {
    Label2Click();
    return true;
  }
  if (tecla == 70 || tecla == 102) {
    Label3Click();
    return true;
  }
  return false;
}

// Replacing the pointer destroys a message window still open, so at most one exists. It is shown
// without blocking, because eventFilter closes it when the mouse button is released.
void TLista::abrirMensagem(const std::string& sufixo, const QString& texto) {
  MensagemAberta = std::make_unique<qwvcl::TMensagem>();
  MensagemAberta->setWindowTitle(windowTitle() + QString::fromStdString(sufixo));
  MensagemAberta->Label1->setText(texto);
  MensagemAberta->show();
}

bool TLista::eventFilter(QObject* alvo, QEvent* evento) {
  const QEvent::Type tipo = evento->type();
  if (alvo == QWGrid1 && tipo == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    // The form sees the key first; only what it does not consume is tried against the keys below.
    if (FormaDialogo::eventFilter(alvo, evento)) return true;
    // Exceptions must not pass through Qt's event dispatch, so they are shown here and the key
    // counts as handled.
    try {
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Enter is consumed even when button 4 is disabled, so it goes no further.
        if (BitBtn(4)->isEnabled()) BitBtn4Click();
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        reject();
        return true;
      }
      if (k->key() == Qt::Key_K && k->modifiers() == Qt::ControlModifier) {
        Zebras = !Zebras;
        QWGrid1->viewport()->update();
        return true;
      }
    } catch (const std::exception& e) {
      mostrarErro(e);
      return true;
    }
    return false;
  }
  if (alvo == QWGrid1->viewport() && tipo == QEvent::MouseButtonDblClick) {
    // In marking mode a double click is swallowed without transferring, so it cannot end the
    // selection by accident.
    if (!QWGrid1->Marcacao && BitBtn(4)->isEnabled()) {
      try {
        BitBtn4Click();
      } catch (const std::exception& e) {
        mostrarErro(e);
      }
    }
    return true;
  }
  if (tipo == QEvent::MouseButtonPress) {
    if (alvo == Label(2)) Label2Click();
    if (alvo == Label(3)) Label3Click();
    for (auto [linha, marca, sufixo] : {std::tuple{5, 9, "/Ordem"}, {6, 10, "/Filtro"}, {7, 8, "/Destaque"}}) {
      QLabel* l = Label(linha);
      if (alvo != l && alvo != Label(marca)) continue;
      // The same test that shows the "..." mark, so a press opens the full text only when it is
      // cut off.
      if (!l->text().isEmpty() && QFontMetrics(l->font()).horizontalAdvance(l->text()) > l->width())
        abrirMensagem(sufixo, l->text());
    }
    if (alvo == Label1 && !Label1->text().isEmpty()) {
      // A temporary label with the same font and wrapping tells the height the text needs. If that
      // is 39 pixels and Label1 has 26, the full text opens.
      QLabel medida(Label1->parentWidget());
      medida.setFont(Label1->font());
      medida.setWordWrap(true);
      medida.setText(Label1->text());
      const int necessaria = medida.heightForWidth(Label1->width());
      if (Label1->height() < necessaria) abrirMensagem("/HiperTexto", Label1->text());
    }
  }
  // Qt sends the release to the widget that was pressed, so the filter sees it and the full text
  // stays open only while the button is held.
  if (tipo == QEvent::MouseButtonRelease && MensagemAberta) MensagemAberta.reset();
  return FormaDialogo::eventFilter(alvo, evento);
}
