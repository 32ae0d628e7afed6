/*
 * Searches the table behind QWDS by an index or by its key field and remembers the choice.
 * FormShow reads the stored choice with CarregaConf, fills the list and picks a line; a click on a
 * line updates IndiceEscolhido; BitBtn1Click runs the search and accepts the dialog; FormClose
 * stores the choice with SalvaConf. An empty index name stands for the key field, and DefineChave
 * gives loading and saving the same record key.
 */
#include "qwvcl/controls/Tbusca1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "qwvcl/controls/ApoioDialogos.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/IndiceAutomatico.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// ChaveID holds 49 characters: a longer key is stored and searched cut to
// them, so it is found again.
std::string cortada(const std::string& texto, std::size_t maximo) {
  // Counts and cuts in code points, not bytes, so an accented letter at the limit is never split.
  const std::u32string t = plat::utf8::decode(texto);
  return t.size() <= maximo ? texto : plat::utf8::encode(t.substr(0, maximo));
}

}  // namespace

Tbusca1::Tbusca1(QWidget* owner) : FormaDialogo(owner, "busca1", 311, 231) {
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(6, 27, 179, 108);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(6, 200, 281, 21);
  Label1 = rotulo("Campos p/&Busca", 7, 12, ListBox1);
  Label2 = rotulo("&Valor a Pesquisar", 8, 186, Edit1);
  CheckBox1 = new QCheckBox(QStringLiteral("Busca &Proximidade"), this);
  CheckBox1->setGeometry(7, 152, 121, 17);
  CheckBox1->setChecked(true);
  qwvcl::cores::aplicarCorTexto(*CheckBox1, kMarinho);
  BitBtn1 = new QPushButton(QStringLiteral("&Aplicar"), this);
  BitBtn1->setGeometry(213, 45, 76, 26);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("&Fechar"), this);
  BitBtn2->setGeometry(214, 89, 75, 26);
  // With auto-default on, this button would take Enter from BitBtn1 while it has the focus.
  BitBtn2->setAutoDefault(false);
  setWindowTitle(QStringLiteral("Busca"));
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // Exceptions must not pass into Qt's event loop, so what BitBtn1Click throws ends here and the
  // dialog stays open.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    try {
      BitBtn1Click();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  QWTable& t = TBOrdB;
  qwvcl::campoSimples(t, "Codigo", qwCodigoAutoInc).setAlteracao(false);
  // The 49 characters accepted here are the length DefineChave cuts to; the two have to change
  // together.
  qwvcl::campoSimples(t, "ChaveID", qwTexto).setTamanho(50).setTamanhoEntrada(49);
  qwvcl::campoSimples(t, "Indice", qwTexto).setTamanho(64).setTamanhoEntrada(63);
  qwvcl::campoSimples(t, "Espacos", qwTexto)
      .setTamanho(200)
      .setTamanhoEntrada(1)
      .setConsulta(false)
      .setConsultaPermite(false)
      .setRelatorio(false)
      .setRelatorioPermite(false);
  t.IndicesDef.Add().setNome("ChaveID").setCampos("ChaveID").setChave(false).setIDIndice(1);
  t.setArquivo("SVORDB");
  t.setNomeEstrutura("SVORDB");
  t.NomeOpcao = "Configura\u00e7\u00e3o Busca Registros";
  t.DiretorioTipo = tdPrincipal;
  t.Exclusao = true;
  t.PermiteConfAcesso = false;
  t.Loaded();
  t.setExclusivoUsuario(true);
  DSBOrd.SetTabela(&TBOrdB);
}

std::string Tbusca1::DefineChave() const {
  const QWTable* t = QWDS ? QWDS->getTabela() : nullptr;
  return t ? cortada(t->Name() + t->Owner(), 49) : std::string();
}

// With no record for the table, IndiceEscolhido keeps the value it had. The guard is built before
// Open, so it is unwound also when Open or the search throws.
void Tbusca1::CarregaConf() {
  FecharAoSair fecha{DSBOrd};
  DSBOrd.Open(true);
  if (DSBOrd.BuscaKeyBD("ChaveID", DefineChave(), true, false)) IndiceEscolhido = DSBOrd.GT("Indice");
}

void Tbusca1::SalvaConf() {
  FecharAoSair fecha{DSBOrd};
  DSBOrd.Open(false);
  const std::string chave = DefineChave();
  // Editing an existing record instead of inserting keeps a single record per key.
  if (DSBOrd.BuscaKeyBD("ChaveID", chave, true, false)) {
    DSBOrd.Edit();
  } else {
    DSBOrd.Insert();
  }
  DSBOrd.SV("ChaveID", chave);
  DSBOrd.SV("Indice", IndiceEscolhido);
  DSBOrd.Post();
}

void Tbusca1::FormShow() {
  // A failed load costs only the remembered choice: the error is shown and the list is still
  // filled.
  try {
    CarregaConf();
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
  carregarLayout();
  ListBox1->clear();
  int atual = -1, escolhido = -1;
  if (QWTable* t = QWDS ? QWDS->getTabela() : nullptr) {
    const std::string emVigor = qwvcl::indiceEmVigor(*QWDS);
    for (int i = 0; i < t->IndicesDef.Count(); ++i) {
      if (qwvcl::ehIndiceAutomatico(*t, t->IndicesDef[i])) continue;
      const std::string& nome = t->IndicesDef[i].getNome();
      ListBox1->addItem(QString::fromStdString(nome));
      // The row comes from the list's count, not from i, because automatic indexes are skipped.
      if (nome == emVigor) atual = ListBox1->count() - 1;
      if (nome == IndiceEscolhido) escolhido = ListBox1->count() - 1;
    }
    const std::string& chave = t->getCampoChave();
    if (!chave.empty()) {
      ListBox1->addItem(QString::fromStdString(chave));
      if (emVigor.empty()) atual = ListBox1->count() - 1;
      if (IndiceEscolhido == chave) escolhido = ListBox1->count() - 1;
    }
    // The key field is the last line: three indexes and a key give count 4, row 3. Three indexes
    // without a key give 3, one past the end, and the range check below falls back to row 0.
    if (IndiceEscolhido.empty()) escolhido = ListBox1->count() - (chave.empty() ? 0 : 1);
  }
  int linha = IndiceEscolhido == "-1" ? atual : escolhido;
  if (linha < 0) linha = 0;  // not found: the first line
  if (linha < ListBox1->count())
    ListBox1->setCurrentRow(linha);
  else if (ListBox1->count() > 0)
    ListBox1->setCurrentRow(0);
  Edit1->selectAll();
  Edit1->setFocus();
}

std::string Tbusca1::indiceDaLinha() const {
  const std::string texto = ListBox1->currentItem()->text().toStdString();
  const QWTable* t = QWDS ? QWDS->getTabela() : nullptr;
  return t && !t->getCampoChave().empty() && texto == t->getCampoChave() ? std::string() : texto;
}

void Tbusca1::ListBox1Click() {
  if (ListBox1->currentItem()) IndiceEscolhido = indiceDaLinha();
}

void Tbusca1::BitBtn1Click() {
  // Qt keeps the current item and the selection apart, so a current line may be unselected.
  // indiceDaLinha needs a current item.
  if (!ListBox1->currentItem() || !ListBox1->currentItem()->isSelected()) {
    ListBox1->setFocus();
    throw plat::Exception("Escolha um campo para busca");
  }
  const std::string indice = indiceDaLinha();
  const std::string valor = Edit1->text().toStdString();
  // The nearness search accepts the dialog without testing a result; the exact one accepts only on
  // a match and otherwise leaves the text selected for retyping.
  if (CheckBox1->isChecked()) {
    QWDS->BuscaProxBD(indice, valor, false);
    accept();
    return;
  }
  if (QWDS->BuscaKeyBD(indice, valor, true, false)) {
    accept();
    return;
  }
  Bip();
  ShowMensagem("Registro n\u00e3o encontrado");
  Edit1->selectAll();
  Edit1->setFocus();
}

void Tbusca1::FormClose() {
  try {
    SalvaConf();
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
  salvarLayout();
}
