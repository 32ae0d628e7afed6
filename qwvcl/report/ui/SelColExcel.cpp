#include "qwvcl/report/ui/SelColExcel.h"
#include "qwvcl/recordengine/FecharAoSair.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/SvcconfQt.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"

namespace {

// ChaveID takes 39 characters: a longer key is stored and searched cut to
// them, so it is found again.
constexpr std::size_t kTamanhoChave = 39;

std::string cortada(const std::string& texto) {
  const std::u32string t = plat::utf8::decode(texto);
  return t.size() <= kTamanhoChave ? texto : plat::utf8::encode(t.substr(0, kTamanhoChave));
}

// Shows a failure of a layout load or save. A final error is not shown by
// ShowMensagem but raised, and nothing may leave a Qt event handler: it is
// logged instead.
void mostraSemParar(const std::string& texto) {
  try {
    ShowMensagem(texto);
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Error, e.what());
  }
}

// What the application does with an exception a click raised: the library's
// error box (TraduzMensagens), the dialog staying as it was.
void mostraErroDoClique(const std::string& texto) {
  try {
    TraduzMensagens(texto);
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Error, e.what());
  }
}

}  // namespace

TSelColExcel1::TSelColExcel1(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("SelColExcel1"));
  setWindowTitle(QString::fromUtf8("Configura\u00e7\u00e3o de Colunas para Exporta\u00e7\u00e3o"));
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPixelSize(11);
  setFont(fonte);
  setFixedSize(392, 246);

  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setGeometry(8, 8, 300, 197);
  QPalette p = CheckListBox1->palette();
  p.setColor(QPalette::Text, QColor(0, 0, 128));
  CheckListBox1->setPalette(p);
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { CheckListBox1ClickCheck(); });

  Panel2 = new QFrame(this);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setGeometry(316, 60, 68, 80);
  SpeedButton1 = new QToolButton(Panel2);
  SpeedButton1->setArrowType(Qt::UpArrow);
  SpeedButton1->setGeometry(18, 8, 32, 28);
  SpeedButton2 = new QToolButton(Panel2);
  SpeedButton2->setArrowType(Qt::DownArrow);
  SpeedButton2->setGeometry(18, 44, 32, 28);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { mover(-1); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { mover(1); });

  auto botao = [this](const char* texto, int x) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setGeometry(x, 213, 90, 25);
    b->setAutoDefault(false);
    return b;
  };
  BitBtn1 = botao("&Marcar Todos", 8);
  BitBtn2 = botao("&Limpar Sele\u00e7\u00e3o", 102);
  BitBtn3 = botao("&Cancelar", 196);
  BitBtn4 = botao("&Exportar", 294);
  BitBtn4->setDefault(true);
  // The row as designed, each button widened to its caption and picture at
  // the font in use; the window grows with the row.
  qwvcl::vestirBotoes(*this);
  if (const int largura = qwvcl::enfileirarBotoes({BitBtn1, BitBtn2, BitBtn3, BitBtn4}) + 8; largura > width()) {
    setFixedWidth(largura);
    Panel2->move(largura - 76, Panel2->y());
    CheckListBox1->resize(largura - 92, CheckListBox1->height());
  }
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    alterado = true;
    marcarTodos(true);
    BitBtn4->setEnabled(true);
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    alterado = true;
    marcarTodos(false);
    BitBtn4->setEnabled(false);
  });
  connect(BitBtn3, &QPushButton::clicked, this, [this] {
    confirmado = false;
    reject();
  });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

  QWTable& t = TBConfExcel;
  auto campo = [&](const char* nome, int tamanho, int entrada, const char* titulo) -> QWDefineCampos& {
    return t.CamposDef.Add()
        .setNome(nome)
        .setTipo(qwTexto)
        .setTamanho(tamanho)
        .setTamanhoEntrada(entrada)
        .setTitulo(titulo)
        .setRequerido(false)
        .setConsulta(false)
        .setConsultaPermite(false);
  };
  campo("ChaveID", 40, 39, "Chave Identifica\u00e7\u00e3o").setRelatorio(false).setRelatorioPermite(false);
  campo("Campo", 40, 39, "Campo").setRelatorio(false).setRelatorioPermite(false);
  campo("Espacos", 33, 1, "Espacos");
  t.IndicesDef.Add().setNome("ChaveID").setCampos("ChaveID").setChave(false).setIDIndice(1);
  t.setArquivo("SVXCEL");
  t.setNomeEstrutura("SVXCEL");
  t.NomeOpcao = "Configura\u00e7\u00e3o do Excel";
  t.DiretorioTipo = tdPrincipal;
  t.Exclusao = true;
  t.PermiteConfAcesso = false;
  t.Loaded();
  t.setExclusivoUsuario(true);
}

TSelColExcel1::~TSelColExcel1() = default;

int TSelColExcel1::ShowModal() {
  FormShow(true);
  return exec();
}

void TSelColExcel1::adicionar(const std::string& nome, bool marcado) {
  QSignalBlocker quieto(CheckListBox1);
  auto* item = new QListWidgetItem(QString::fromStdString(nome), CheckListBox1);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
}

bool TSelColExcel1::contem(const std::string& nome) const {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (plat::sameText(CheckListBox1->item(i)->text().toStdString(), nome)) return true;
  return false;
}

bool TSelColExcel1::algumMarcado() const {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked) return true;
  return false;
}

void TSelColExcel1::marcarTodos(bool marcado) {
  QSignalBlocker quieto(CheckListBox1);
  for (int i = 0; i < CheckListBox1->count(); ++i)
    CheckListBox1->item(i)->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
}

void TSelColExcel1::abrirEscolhaSalva(bool somenteLeitura) {
  DSExcel1.SetTabela(&TBConfExcel);
  DSExcel1.SetRangeIndice("ChaveID");
  DSExcel1.SetRangeStart(chave);
  DSExcel1.SetRangeEnd(chave);
  DSExcel1.SetRange(true);
  DSExcel1.Open(somenteLeitura);
  DSExcel1.First();
}

void TSelColExcel1::FormShow(bool comoEventoShow) {
  QWTable* tabela = dataSource ? dataSource->getTabela() : nullptr;
  if (!tabela) throw plat::Exception("Nenhuma tabela informada para exporta\u00e7\u00e3o.");
  chave = cortada(tabela->Name() + tabela->Owner());
  if (comoEventoShow) {
    try {
      CarregaConfForm(*this, "");
    } catch (const std::exception& e) {
      mostraSemParar(e.what());
    }
  }
  CheckListBox1->clear();
  QWDefCampos& campos = tabela->CamposDef;
  if (colunas) {
    FecharAoSair fecha{DSExcel1};
    abrirEscolhaSalva(true);
    if (DSExcel1.CountReg() > 0) {
      while (!DSExcel1.Eof()) {
        const int i = dataSource->CodCampoTabela(DSExcel1.GT("Campo"));
        if (i >= 0 && campos[i].getConsultaPermite()) adicionar(campos[i].getDisplayName(), true);
        DSExcel1.Next();
      }
      for (int i = 0; i < campos.Count(); ++i)
        if (campos[i].getConsultaPermite() && !contem(campos[i].getDisplayName()))
          adicionar(campos[i].getDisplayName(), false);
    } else {
      for (int i = 0; i < campos.Count(); ++i) {
        if (!campos[i].getConsultaPermite()) continue;
        const std::string nome = campos[i].getDisplayName();
        bool pedido = false;
        for (const std::string& c : *colunas) pedido = pedido || plat::sameText(c, nome);
        adicionar(nome, pedido);
      }
    }
  } else {
    for (int i = 0; i < campos.Count(); ++i)
      if (campos[i].getConsultaPermite()) adicionar(campos[i].getDisplayName(), campos[i].getConsulta());
  }
  if (CheckListBox1->count() > 0) CheckListBox1->setCurrentRow(0);
  CheckListBox1ClickCheck();
  alterado = false;
}

void TSelColExcel1::CheckListBox1ClickCheck() {
  alterado = true;
  BitBtn4->setEnabled(algumMarcado());
}

void TSelColExcel1::mover(int direcao) {
  alterado = true;
  const int atual = CheckListBox1->currentRow();
  const int destino = atual + direcao;
  if (atual < 0 || destino < 0 || destino >= CheckListBox1->count()) {
    Bip();
    return;
  }
  QSignalBlocker quieto(CheckListBox1);
  QListWidgetItem* item = CheckListBox1->takeItem(atual);
  CheckListBox1->insertItem(destino, item);
  CheckListBox1->setCurrentRow(destino);
}

void TSelColExcel1::obterColunas(std::vector<std::string>& lista) const {
  lista.clear();
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked)
      lista.push_back(CheckListBox1->item(i)->text().toStdString());
}

void TSelColExcel1::salvarSelecao(QListWidget* lista) {
  FecharAoSair fecha{DSExcel1};
  abrirEscolhaSalva(false);
  int64_t n = DSExcel1.CountReg();
  int64_t j = 0;
  for (int i = 0; i < lista->count(); ++i) {
    if (lista->item(i)->checkState() != Qt::Checked) continue;
    if (j < n) {
      DSExcel1.Edit();
    } else {
      DSExcel1.Insert();
    }
    DSExcel1.SV("ChaveID", 0, chave);
    DSExcel1.SV("Campo", 0, lista->item(i)->text().toStdString());
    DSExcel1.Post();
    DSExcel1.Next();
    ++j;
  }
  while (n > j) {
    DSExcel1.Last();
    DSExcel1.Delete(false);
    --n;
  }
}

void TSelColExcel1::BitBtn4Click() {
  // The failures of a click are shown and the dialog stays open, unconfirmed.
  try {
    if (!algumMarcado()) throw plat::Exception("Nenhuma coluna selecionada para exporta\u00e7\u00e3o.");
    if (alterado) salvarSelecao(CheckListBox1);
  } catch (const std::exception& e) {
    mostraErroDoClique(e.what());
    return;
  }
  confirmado = true;
  accept();
}

void TSelColExcel1::done(int resultado) {
  try {
    SalvaConfForm(*this, "");
  } catch (const std::exception& e) {
    mostraSemParar(e.what());
  }
  QDialog::done(resultado);
}

bool escolherColunasExcel(QWDataSource& dataSource, std::vector<std::string>* colunas,
                          std::vector<std::string>& escolhidas) {
  TSelColExcel1 dialogo;
  dialogo.dataSource = &dataSource;
  dialogo.colunas = colunas;
  dialogo.ShowModal();
  if (!dialogo.confirmado) return false;
  dialogo.obterColunas(escolhidas);
  return true;
}
