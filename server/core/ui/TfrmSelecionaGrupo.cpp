/*
 * Finds the work-group folder to use and asks the operator only when there is a choice.
 * definirGrupoTrabalho builds the path from a given name or passes the parent folder to
 * listarGrupos, which treats no group, one group and several apart. For several it reads the saved
 * order, fills the list and runs the dialog, and done leaves the answer in grupoSelecionado.
 * fListaGruposPorData keeps the groups found, so btOrdemClick can refill the list in the other
 * order without searching the folder again.
 */
#include "server/core/ui/TfrmSelecionaGrupo.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "qwvcl/controls/Figuras.h"
#include "server/core/TGruposTrabalho.h"

TfrmSelecionaGrupo::TfrmSelecionaGrupo(QWidget* owner) : QDialog(owner) {
  setWindowTitle("SELECIONE O GRUPO DE TRABALHO");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumSize(300, 125);
  setMaximumSize(500, 500);
  resize(300, 125);
  lbListaBases = new QListWidget(this);
  lbListaBases->setSortingEnabled(true);
  btOrdem = new QPushButton("&Ordem='Alfabética'", this);
  btConfirma = new QPushButton("&Confirma", this);
  btConfirma->setDefault(true);
  connect(btOrdem, &QPushButton::clicked, this, [this] { btOrdemClick(); });
  connect(btConfirma, &QPushButton::clicked, this, [this] { btConfirmaClick(); });
  lbListaBases->setFocus();
  qwvcl::vestirBotoes(*this);
}

TfrmSelecionaGrupo::~TfrmSelecionaGrupo() = default;

void TfrmSelecionaGrupo::showEvent(QShowEvent* event) {
  // Measured at show time, when the list is complete, whether preencherLista or a caller filled
  // it.
  ajustarTamanho();
  btOrdem->setVisible(permitirOrdem && TGruposTrabalho::ordemPermitida());
  QDialog::showEvent(event);
  lbListaBases->setFocus();
}

void TfrmSelecionaGrupo::done(int result) {
  // Whatever way the dialog closes, the selected item is the answer.
  QListWidgetItem* item = lbListaBases->currentItem();
  // This holds for Escape too: preencherLista makes the first row current, so closing an untouched
  // list answers that first group. The name is empty only without a current item or with an empty
  // text.
  grupoSelecionado = item != nullptr ? item->text().toStdString() : std::string();
  QDialog::done(result);
}

void TfrmSelecionaGrupo::ajustarTamanho() {
  const QFontMetrics fm(font());
  int largura = 0;
  for (int i = 0; i < lbListaBases->count(); ++i) {
    largura = std::max(largura, fm.horizontalAdvance(lbListaBases->item(i)->text()));
  }
  // 13 pixels a row plus 73: 10 groups give a height of 203. The limits set in the constructor
  // still apply, so 40 groups (593) stop at 500 and the list scrolls.
  resize(largura + 5, lbListaBases->count() * 13 + 73);
}

void TfrmSelecionaGrupo::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The list follows the window on every side; the buttons stay at the bottom.
  const int botoes = 30;
  lbListaBases->setGeometry(0, 0, width(), height() - botoes);
  // Each button at least as wide as its caption at the font in use.
  btOrdem->setGeometry(4, height() - botoes + 3, std::max(120, qwvcl::larguraParaLegenda(*btOrdem)), 24);
  const int confirma = std::max(80, qwvcl::larguraParaLegenda(*btConfirma));
  btConfirma->setGeometry(width() - 4 - confirma, height() - botoes + 3, confirma, 24);
}

void TfrmSelecionaGrupo::preencherLista() {
  // Set before the items go in: with sorting left on, QListWidget would rearrange them as they are
  // added and the date order would be lost.
  lbListaBases->setSortingEnabled(ordemAlfabetica);
  lbListaBases->clear();
  for (const auto& nome : TGruposTrabalho::itens(fListaGruposPorData, ordemAlfabetica)) {
    lbListaBases->addItem(QString::fromStdString(nome.substr(0, 300)));
  }
  if (ordemAlfabetica) lbListaBases->sortItems();
  if (lbListaBases->count() > 0) lbListaBases->setCurrentRow(0);
  btOrdem->setText(ordemAlfabetica ? "&Ordem='Alfabética'" : "&Ordem='Data'");
}

void TfrmSelecionaGrupo::lerGravarOrdem(bool gravar) {
  if (gravar) {
    TGruposTrabalho::gravarOrdemAlfabetica(ordemAlfabetica);
  } else {
    ordemAlfabetica = TGruposTrabalho::lerOrdemAlfabetica(ordemAlfabetica);
  }
}

void TfrmSelecionaGrupo::btOrdemClick() {
  ordemAlfabetica = !ordemAlfabetica;
  preencherLista();
  lbListaBases->setFocus();
}

void TfrmSelecionaGrupo::btConfirmaClick() { accept(); }

std::string TfrmSelecionaGrupo::listarGrupos(const std::string& pasta) {
  lbListaBases->clear();
  fListaGruposPorData = TGruposTrabalho::listarPorData(pasta);
  if (fListaGruposPorData.empty()) return TGruposTrabalho::criarInicial(pasta);
  if (fListaGruposPorData.size() == 1) {
    return TGruposTrabalho::caminhoGrupo(pasta, TGruposTrabalho::itens(fListaGruposPorData, true).front());
  }
  lerGravarOrdem(false);
  preencherLista();
  exec();
  // isHidden keeps what showEvent set on the button itself. isVisible would be false here in
  // either case, because the dialog has already closed.
  if (!btOrdem->isHidden()) lerGravarOrdem(true);
  return TGruposTrabalho::caminhoGrupo(pasta, grupoSelecionado);
}

std::string definirGrupoTrabalho(const std::string& pasta, const std::string& grupo, bool usarGrupo) {
  const std::string pai = TGruposTrabalho::pastaPai(pasta);
  if (usarGrupo) return TGruposTrabalho::caminhoGrupo(pai, grupo);
  TfrmSelecionaGrupo dialogo;
  // Must come before listarGrupos, since showEvent reads it while the dialog opens.
  dialogo.permitirOrdem = true;
  return dialogo.listarGrupos(pai);
}
