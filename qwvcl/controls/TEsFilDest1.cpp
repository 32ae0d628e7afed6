/*
 * Lets the user pick, write, add and delete the saved expressions of one key, through list lines
 * that carry expression and record code together. CarregaLista builds the lines from the table;
 * saving and deleting cut the code back out of the current line and look the record up again, so
 * no record position is kept between actions. DS1 is open for one action at a time and
 * FecharAoSair closes it when the block ends. Leaving the box saves its text, while a transfer
 * reads the list line, so the save has to come first.
 */
#include "qwvcl/controls/TEsFilDest1.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <charconv>

#include "platform/base/Exception.h"
#include "qwvcl/controls/ApoioDialogos.h"
#include "qwvcl/controls/CampoExpressao.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWFiltro.h"
#include "qwvcl/recordengine/ValidaFiltro.h"

namespace {

// CarregaLista writes this layout and expressaoDaLinha cuts it off: 300 blanks plus 5 digits. A
// change to one needs the other.
constexpr std::size_t kCauda = 305;  // the blanks and the code after the expression

// A window switch or a pop-up taking the focus is no exit.
bool saidaDeJanela(Qt::FocusReason r) { return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason; }

}  // namespace

TabelaFiltrosSalvos::TabelaFiltrosSalvos() : QWTable("TB1", "EsFilDest1") {
  qwvcl::campoSimples(*this, "Codigo", qwCodigoAutoIncLong).setAlteracao(false);
  qwvcl::campoSimples(*this, "NomeF", qwTexto).setTamanho(100).setTamanhoEntrada(99);
  qwvcl::campoSimples(*this, "Expressao", qwTexto).setTamanho(350).setTamanhoEntrada(349);
  setArquivo("SVCFILDE");
  setNomeEstrutura("SVCFILDE");
  NomeOpcao = "Filtros e Destaques";
  DiretorioTipo = tdPrincipal;
  Exclusao = true;
  PermiteConfAcesso = false;
  Loaded();
}

TEsFilDest1::TEsFilDest1(QWidget* owner) : FormaDialogo(owner, "EsFilDest1", 427, 268) {
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(0, 0, 427, 174);
  ListBox1->setUniformItemSizes(true);
  // The blanks push the code far past the right edge, and without this bar the user is not offered
  // a way to scroll to it.
  ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(0, 176, 427, 62);
  limitarExpressao(*Memo1);
  auto botao = [this](const char* texto, int x) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setGeometry(x, 241, 75, 25);
    // Enter must not press a button by default; eventFilter decides what it does in the list and
    // in the box.
    b->setAutoDefault(false);
    return b;
  };
  BitBtn3 = botao("&Incluir", 39);
  BitBtn4 = botao("&Eliminar", 129);
  BitBtn1 = botao("&Transferir", 220);
  BitBtn2 = botao("Ca&ncelar", 310);
  connect(BitBtn3, &QPushButton::clicked, this, seguro(&TEsFilDest1::BitBtn3Click));
  connect(BitBtn4, &QPushButton::clicked, this, seguro(&TEsFilDest1::BitBtn4Click));
  connect(BitBtn1, &QPushButton::clicked, this, seguro(&TEsFilDest1::BitBtn1Click));
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // A click on the line already current gives no row change and the arrow keys give no click, so
  // both signals refresh the box.
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, seguro(&TEsFilDest1::BitBtn1Click));
  DS1.SetTabela(&TB1);
}

// Cuts from the end, so blanks inside the expression do no harm: "A=1", 300 blanks and "00042"
// make 308 bytes, and 308 - 305 leaves "A=1". A line shorter than the tail gives an empty
// expression.
std::string TEsFilDest1::expressaoDaLinha(const std::string& linha) {
  const std::string e = linha.size() >= kCauda ? linha.substr(0, linha.size() - kCauda) : std::string();
  return e == "*" ? std::string() : e;
}

// Reads the last five bytes: "00042" gives 42. A shorter line, or a tail that does not start with
// a number, gives -1.
int TEsFilDest1::codigoDaLinha(const std::string& linha) {
  int n = -1;
  if (linha.size() >= 5) std::from_chars(linha.data() + linha.size() - 5, linha.data() + linha.size(), n);
  return n;
}

void TEsFilDest1::FormShow() {
  try {
    carregarLayout();
    // CarregaLista puts Brancos into each line, so it must be filled before that call.
    Brancos.assign(300, ' ');
    CodigoAtual.clear();
    ExpressaoEscolhida.clear();
    Memo1->setEnabled(false);
    BitBtn1->setEnabled(false);
    BitBtn4->setEnabled(false);
    CarregaLista();
    if (ListBox1->count() > 0)
      ListBox1->setFocus();
    else
      BitBtn3->setFocus();
  } catch (...) {
    reject();
    throw;
  }
}

void TEsFilDest1::CarregaLista() {
  const int lembrada = ListBox1->currentRow();
  {
    // Without this, clearing and reselecting would run ListBox1Click on a half-built list; the
    // call at the end refreshes the box once.
    QSignalBlocker quieto(ListBox1);
    ListBox1->clear();
    FecharAoSair fecha{DS1};
    DS1.Open(true);
    // The entries of the key, compared byte for byte in code: the key is
    // never made part of a filter text.
    if (DS1.CountReg() > 0) {
      for (DS1.First(); !DS1.Eof(); DS1.Next()) {
        if (DS1.GT("NomeF") == ChaveNome) {
          const std::string e = DS1.GT("Expressao");
          std::string codigo = std::to_string(DS1.GV("Codigo").inteiro());
          if (codigo.size() < 5) codigo.insert(0, 5 - codigo.size(), '0');
          auto* item = new QListWidgetItem(QString::fromStdString((e.empty() ? "*" : e) + Brancos + codigo), ListBox1);
          item->setSizeHint(QSize(0, 17));
        }
      }
    }
    // Keeps the cursor near its old place: after deleting the last of five lines, remembered row 4
    // becomes min(4, 3) = 3.
    if (lembrada >= 0 && ListBox1->count() > 0) ListBox1->setCurrentRow(std::min(lembrada, ListBox1->count() - 1));
  }
  Memo1->clear();
  ListBox1Click();
}

void TEsFilDest1::ListBox1Click() {
  QListWidgetItem* item = ListBox1->currentItem();
  const bool linha = item != nullptr;
  QSignalBlocker quieto(Memo1);
  Memo1->setPlainText(linha ? QString::fromStdString(expressaoDaLinha(item->text().toStdString())) : QString());
  Memo1->setEnabled(linha);
  BitBtn1->setEnabled(linha);
  BitBtn4->setEnabled(linha);
}

// The first pass counts the matches and notes the record, the second walks back to it. A code
// found twice is refused like a missing one, so no record is changed on a guess.
bool TEsFilDest1::posicionarCodigo(int codigo) {
  int achados = 0;
  int32_t registro = -1;
  if (DS1.CountReg() > 0) {
    for (DS1.First(); !DS1.Eof(); DS1.Next()) {
      if (DS1.GV("Codigo").inteiro() == codigo) {
        ++achados;
        registro = DS1.RegistroAtual();
      }
    }
  }
  if (achados != 1) return false;
  DS1.First();
  while (DS1.RegistroAtual() != registro) DS1.Next();
  return true;
}

// True says that a line was selected, not that acao ran: if the record has gone, acao is skipped
// and the caller's reload drops the line.
bool TEsFilDest1::noSelecionado(const std::function<void()>& acao) {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return false;
  const int n = codigoDaLinha(item->text().toStdString());
  CodigoAtual = std::to_string(n);
  FecharAoSair fecha{DS1};
  DS1.Open(false);
  if (posicionarCodigo(n)) acao();
  return true;
}

void TEsFilDest1::Memo1Exit() {
  const std::string expressao = Memo1->toPlainText().toStdString();
  // Without a TabelaFiltro the text is accepted unchecked. 1 means accepted; another result is the
  // index of its message in ErrosFiltro.
  const int codigo = TabelaFiltro ? ValidaFiltro(expressao, *TabelaFiltro, true) : 1;
  if (codigo != 1) {
    Memo1->setFocus();
    throw plat::Exception("'" + expressao + "' :" + ErrosFiltro[codigo]);
  }
  const bool selecionado = noSelecionado([&] {
    DS1.Edit();
    DS1.SV("Expressao", expressao);
    DS1.Post();
  });
  if (selecionado) CarregaLista();
}

void TEsFilDest1::BitBtn3Click() {
  {
    FecharAoSair fecha{DS1};
    DS1.Open(false);
    DS1.Insert();
    DS1.SV("NomeF", ChaveNome);
    DS1.Post();
  }
  CarregaLista();
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(ListBox1->count() - 1);
  // The row change may already have done this, but not if that row was current before.
  ListBox1Click();
  Memo1->setFocus();
}

void TEsFilDest1::BitBtn4Click() {
  if (!noSelecionado([&] { DS1.Delete(true); })) return;
  CarregaLista();
  ListBox1->setFocus();
}

void TEsFilDest1::BitBtn1Click() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  // Taken from the list line, not from Memo1, so it is the expression as last loaded from the
  // table.
  ExpressaoEscolhida = expressaoDaLinha(item->text().toStdString());
  accept();
}

bool TEsFilDest1::eventFilter(QObject* alvo, QEvent* evento) {
  if (FormaDialogo::eventFilter(alvo, evento)) return true;
  if (evento->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(evento)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      if (alvo == Memo1) return true;  // one line only
      if (alvo == ListBox1 && ListBox1->currentItem()) {
        try {
          BitBtn1Click();
        } catch (const std::exception& e) {
          mostrarErro(e);
        }
        return true;
      }
    }
  }
  if (alvo == Memo1 && evento->type() == QEvent::FocusIn) caretNoFim(*Memo1);
  // Runs before the event goes on, with the list still on the entry the text belongs to. Focus
  // lost while the dialog is not visible writes nothing.
  if (alvo == Memo1 && evento->type() == QEvent::FocusOut && isVisible() &&
      !saidaDeJanela(static_cast<QFocusEvent*>(evento)->reason())) {
    try {
      Memo1Exit();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  }
  if (alvo == ListBox1 && evento->type() == QEvent::FocusOut && !ListBox1->currentItem()) Memo1->setEnabled(false);
  return false;
}

void TEsFilDest1::FormClose() {
  {
    // Keeps the emptied list from running ListBox1Click while the dialog closes.
    QSignalBlocker quieto(ListBox1);
    ListBox1->clear();
  }
  salvarLayout();
}
