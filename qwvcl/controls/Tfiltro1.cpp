/*
 * Edits a one-line expression and applies it to QWDS as a filter or as a highlight, as ModoFiltro
 * says. The text is typed in Memo1 or built up by double-clicking fields and operators, which
 * append to its end. BitBtn4Click brings an expression back from the TEsFilDest1 dialog and
 * BitBtn5Click hands the current one to it, both under the key from chaveNome. QWDS must be set
 * before BitBtn1Click, which uses it without a test.
 */
#include "qwvcl/controls/Tfiltro1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "qwvcl/controls/CampoExpressao.h"
#include "qwvcl/controls/TEsFilDest1.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWFiltro.h"
#include "qwvcl/recordengine/ValidaFiltro.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// ListBox2DblClick inserts the first three characters of a line, so each token is padded with
// spaces to that width and kept in ASCII, where three bytes are three characters.
const char* const kOperadores[] = {">   - Maior",          "<   - Menor",      "=   - Igual", ">=  - Maior ou igual",
                                   "<=  - Menor ou igual", "<>  - Diferente",  "E   - e",     "OU  - ou",
                                   "(   - Abre Grupo",     ")   - Fecha Grupo"};

std::size_t tamanho(const std::string& utf8) { return plat::utf8::length(utf8); }

}  // namespace

Tfiltro1::Tfiltro1(QWidget* owner) : FormaDialogo(owner, "filtro1", 382, 330) {
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(2, 135, 158, 186);
  ListBox2 = new QListWidget(this);
  ListBox2->setGeometry(166, 135, 211, 144);
  QFont courier(QStringLiteral("Courier New"));
  courier.setPixelSize(12);
  ListBox2->setFont(courier);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(2, 19, 375, 67);
  limitarExpressao(*Memo1);
  Label1 = rotulo("E&xpress\u00e3o", 4, 5, Memo1);
  Label2 = rotulo("Ca&mpos", 3, 121, ListBox1);
  Label3 = rotulo("&Operadores", 166, 121, ListBox2);
  auto botao = [this](const char* texto, int x, int y, int largura, const char* dica) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setGeometry(x, y, largura, 25);
    // Keeps Enter on BitBtn1, the default button, whichever button has the focus.
    b->setAutoDefault(false);
    if (dica) b->setToolTip(QString::fromUtf8(dica));
    return b;
  };
  BitBtn4 = botao("&Edi\u00e7\u00e3o", 3, 87, 75, nullptr);
  BitBtn5 = botao("&Incluir Atual", 82, 87, 95, nullptr);
  BitBtn1 = botao("&Aplicar", 167, 290, 68, "Aplica a Express\u00e3o como Filtro ou Destaque");
  BitBtn1->setDefault(true);
  BitBtn2 = botao("&Limpar", 238, 290, 68, "Limpa express\u00e3o");
  BitBtn3 = botao("&Fechar", 310, 290, 68, "Fecha Janela");
  connect(BitBtn1, &QPushButton::clicked, this, seguro(&Tfiltro1::BitBtn1Click));
  connect(BitBtn2, &QPushButton::clicked, this, seguro(&Tfiltro1::BitBtn2Click));
  connect(BitBtn4, &QPushButton::clicked, this, seguro(&Tfiltro1::BitBtn4Click));
  connect(BitBtn5, &QPushButton::clicked, this, seguro(&Tfiltro1::BitBtn5Click));
  connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* i) { ListBox1DblClick(ListBox1->row(i)); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* i) { ListBox2DblClick(ListBox2->row(i)); });
}

std::string Tfiltro1::expressao() const { return Memo1->toPlainText().toStdString(); }

void Tfiltro1::definirExpressao(const std::string& texto) {
  Memo1->setPlainText(QString::fromStdString(texto));
  // setPlainText leaves the caret at the start; typing has to go on after the text.
  caretNoFim(*Memo1);
}

// The suffix keeps the filters and highlights of one table apart: name "TB" and owner "form" give
// "TBformFILTRO" or "TBformDESTAQUE".
std::string Tfiltro1::chaveNome() const {
  const QWTable* t = QWDS ? QWDS->getTabela() : nullptr;
  return (t ? t->Name() + t->Owner() : std::string()) + (ModoFiltro ? "FILTRO" : "DESTAQUE");
}

void Tfiltro1::FormShow() {
  carregarLayout();
  ListBox1->clear();
  if (QWTable* t = QWDS ? QWDS->getTabela() : nullptr) {
    std::vector<std::string> nomes;
    for (int i = 0; i < t->CamposDef.Count(); ++i)
      if (t->CamposDef[i].getConsultaPermite()) nomes.push_back(t->CamposDef[i].getDisplayName());
    std::sort(nomes.begin(), nomes.end());
    for (const std::string& n : nomes) ListBox1->addItem(QString::fromStdString(n));
  }
  ListBox2->clear();
  for (const char* linha : kOperadores) {
    auto* item = new QListWidgetItem(QString::fromUtf8(linha), ListBox2);
    item->setSizeHint(QSize(0, 14));
  }
  // Cleared on each showing, so it is true only after BitBtn1Click has applied the expression.
  Aplicado = false;
  Memo1->setFocus();
}

// The limit of 249 leaves room for the joining space: 239 characters plus a name of 10 make 250 in
// all. A name that doesn't fit is dropped silently.
void Tfiltro1::ListBox1DblClick(int linha) {
  if (linha < 0 || linha >= ListBox1->count()) return;
  const std::string nome = ListBox1->item(linha)->text().toStdString();
  const std::string atual = expressao();
  if (atual.empty())
    definirExpressao(nome);
  else if (tamanho(nome) + tamanho(atual) <= 249)
    definirExpressao(atual + " " + nome);
}

void Tfiltro1::ListBox2DblClick(int linha) {
  if (linha < 0 || linha >= ListBox2->count()) return;
  const std::string atual = expressao();
  if (tamanho(atual) + 3 >= 250) return;
  const std::string token = ListBox2->item(linha)->text().toStdString().substr(0, 3);
  std::string nova = atual.empty() ? token : atual + " " + token;
  // A comparison is followed by a constant, so its quote is opened and the memo takes the focus
  // for the value: "Nome" and the equals line give "Nome =  '". The connectives and parentheses
  // get neither.
  const bool constante = token != "E  " && token != "OU " && token != "(  " && token != ")  ";
  if (constante) nova += "'";
  definirExpressao(nova);
  if (constante) Memo1->setFocus();
}

void Tfiltro1::BitBtn1Click() {
  const std::string texto = expressao();
  try {
    // The option is on only while the expression is set and is turned off on both paths. On
    // failure the rethrow skips accept(), so the dialog stays open with the text as typed.
    QWDS->SetOpcoesPorTexto(true);
    if (ModoFiltro)
      QWDS->SetFiltroExpr(texto);
    else
      QWDS->SetDestaqueExpr(texto);
  } catch (...) {
    QWDS->SetOpcoesPorTexto(false);
    Memo1->setFocus();
    throw;
  }
  QWDS->SetOpcoesPorTexto(false);
  Aplicado = true;
  accept();
}

void Tfiltro1::BitBtn2Click() {
  // Only the text goes; what QWDS has in force stays until BitBtn1Click.
  Memo1->clear();
  Memo1->setFocus();
}

void Tfiltro1::BitBtn4Click() {
  TEsFilDest1 edicao(parentWidget());
  edicao.TabelaFiltro = QWDS ? QWDS->getTabela() : nullptr;
  edicao.setWindowTitle(QStringLiteral("Edi\u00e7\u00e3o ") + windowTitle());
  edicao.ChaveNome = chaveNome();
  edicao.exec();
  // An empty choice leaves the memo's expression as it was.
  if (!edicao.ExpressaoEscolhida.empty()) definirExpressao(edicao.ExpressaoEscolhida);
  Memo1->setFocus();
}

void Tfiltro1::BitBtn5Click() {
  const std::string texto = expressao();
  if (texto.empty()) {
    Bip();
    return;
  }
  QWTable* t = QWDS ? QWDS->getTabela() : nullptr;
  // Code 1 is the valid result, also assumed when there is no table; other codes index ErrosFiltro
  // for the message.
  const int codigo = t ? ValidaFiltro(texto, *t, true) : 1;
  if (codigo != 1) {
    Memo1->setFocus();
    throw plat::Exception("'" + texto + "' :" + ErrosFiltro[codigo]);
  }
  TEsFilDest1 edicao(parentWidget());
  edicao.TabelaFiltro = t;
  edicao.setWindowTitle(QStringLiteral("Edi\u00e7\u00e3o ") + windowTitle());
  edicao.ChaveNome = chaveNome();
  // The dialog is driven through its own handlers, shown without exec(), so the user isn't asked
  // for anything. The blocker keeps the memo from signalling the text put in by code, and
  // Memo1Exit is then called directly; the order of these calls matters.
  edicao.show();
  edicao.BitBtn3Click();
  {
    QSignalBlocker quieto(edicao.Memo1);
    edicao.Memo1->setPlainText(QString::fromStdString(texto));
  }
  edicao.Memo1Exit();
  edicao.BitBtn1Click();
  Memo1->setFocus();
}

bool Tfiltro1::eventFilter(QObject* alvo, QEvent* evento) {
  if (FormaDialogo::eventFilter(alvo, evento)) return true;
  if (alvo == Memo1 && evento->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(evento)->key();
    // Swallowing the key keeps a line break out of the expression.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;  // one line only
  }
  // The event still goes on to the memo, which needs it to take the focus.
  if (alvo == Memo1 && evento->type() == QEvent::FocusIn) caretNoFim(*Memo1);
  return false;
}

void Tfiltro1::FormClose() { salvarLayout(); }
