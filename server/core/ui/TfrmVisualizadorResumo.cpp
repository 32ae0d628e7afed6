/*
 * Shows one version's system, number and summary in a fixed-size window. The constructor lays
 * everything out and puts a placeholder in the text box; the caller then fills in the values
 * through the setters before exec, in whatever order, as each setter writes to its own widget.
 */
#include "server/core/ui/TfrmVisualizadorResumo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "platform/base/Utf8.h"
#include "qwvcl/controls/Figuras.h"

TfrmVisualizadorResumo::TfrmVisualizadorResumo(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Resumo");
  setFixedSize(480, 360);
  auto* sistema = new QLabel("Sistema:", this);
  sistema->setGeometry(8, 8, 60, 18);
  lbSiglaSistema = new QLabel(this);
  lbSiglaSistema->setGeometry(70, 8, 150, 18);
  auto* versao = new QLabel("Versão:", this);
  versao->setGeometry(240, 8, 60, 18);
  lbVersao = new QLabel(this);
  lbVersao->setGeometry(300, 8, 150, 18);
  // A caption wider than its place at the font in use pushes its value right.
  for (auto [legenda, valor] : {std::pair{sistema, lbSiglaSistema}, {versao, lbVersao}}) {
    // right() is the last pixel inside the caption, x + width - 1. The first caption ends at 8 +
    // 60 - 1 = 67, so its value stays at 70; were the caption 75 wide, it would end at 82 and push
    // the value to 85.
    legenda->resize(std::max(legenda->width(), legenda->sizeHint().width()), legenda->height());
    valor->move(std::max(valor->x(), legenda->geometry().right() + 3), valor->y());
  }
  mResumo = new QPlainTextEdit(this);
  mResumo->setReadOnly(true);
  mResumo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mResumo->setGeometry(8, 32, 464, 286);
  mResumo->setPlainText("Nenhum resumo para ser exibido.");
  btnFechar = new QPushButton("&Fechar", this);
  btnFechar->setGeometry(392, 326, 80, 26);
  connect(btnFechar, &QPushButton::clicked, this, &QDialog::accept);
  qwvcl::vestirBotoes(*this);
}

TfrmVisualizadorResumo::~TfrmVisualizadorResumo() = default;

void TfrmVisualizadorResumo::setVersao(const std::string& versao) { lbVersao->setText(QString::fromStdString(versao)); }

void TfrmVisualizadorResumo::setResumo(const std::string& resumo) {
  if (!resumo.empty()) mResumo->setPlainText(QString::fromStdString(resumo));
}

void TfrmVisualizadorResumo::setSistema(const std::string& sigla) {
  lbSiglaSistema->setText(QString::fromStdString(plat::utf8::upper(sigla)));
}
