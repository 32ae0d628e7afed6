/*
 * Lists the recorded backup copies and sends the chosen file down one of two restore paths. The
 * constructor reads the copies once into fCopias and fills the grid in the same order, so a grid
 * row number is also an index into fCopias. Both restore buttons first ask tarefaEmExecucao
 * whether work is under way. They then hand the file to abrirRestauracao, or to restaurarBanco,
 * which starts the restore tool and ends the server. The constructor gives the three std::function
 * members their defaults, and a caller may replace them before a button is clicked.
 */
#include "server/tasks/maintenance/ui/TfrmArquivosRestauracao.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/Figuras.h"
#include "server/core/EncerramentoServidor.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/TPersisteAgenda.h"
#include "server/tasks/maintenance/ui/TDPRestorStudio.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Ties the wait cursor to a scope, so it is taken back even when the database call inside the
// scope throws.
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

// Colours for rows whose file is no longer on disk; such rows stay listed but cannot be restored.
const QColor kTextoSemArquivo(75, 75, 75);
const QColor kFundoSemArquivo(238, 235, 200);

}  // namespace

TfrmArquivosRestauracao::TfrmArquivosRestauracao(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Cópias de Segurança"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(900, 420);
  gridArquivos = new QTableWidget(this);
  gridArquivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridArquivos->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridArquivos->setSelectionMode(QAbstractItemView::SingleSelection);
  gridArquivos->setColumnCount(7);
  gridArquivos->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Sistema"), QStringLiteral("Data"),
                                           QStringLiteral("Hora"), QStringLiteral("Código tarefa"),
                                           QStringLiteral("Descrição tarefa de geração"), QStringLiteral("Caminho")});
  // The task code is still filled in for each row, so the column indexes stay in step with the
  // header list.
  gridArquivos->setColumnHidden(4, true);
  const int caractere = gridArquivos->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Widths count characters of the digit "0"; zero leaves a column alone, here the hidden one.
  // With a digit 7 pixels wide, the date column gets 10 * 7 + 8 = 78 pixels.
  const int larguras[] = {8, 10, 10, 8, 0, 35, 50};  // a date is ten characters
  for (int c = 0; c < 7; ++c)
    if (larguras[c] > 0) gridArquivos->setColumnWidth(c, larguras[c] * caractere + 8);
  btnRestaurarOutroArquivo = new QPushButton(QStringLiteral("Restaurar outro Arquivo"), this);
  btnRestaurar = new QPushButton(QStringLiteral("&Restaurar"), this);
  btnCancelar = new QPushButton(QStringLiteral("&Fechar"), this);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnRestaurarOutroArquivo);
  botoes->addStretch();
  botoes->addWidget(btnRestaurar);
  botoes->addWidget(btnCancelar);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new QLabel(QStringLiteral("Arquivos para restauração:"), this));
  layout->addWidget(gridArquivos);
  layout->addLayout(botoes);

  // A cancelled dialog yields no value, which becomes the empty string that
  // btnRestaurarOutroArquivoClick takes as "nothing chosen".
  escolherArquivo = [] {
    return plat::ui::openFileName(
               {.title = "Abrir", .fileName = "", .filter = "QW Backup (QWB)|*.QWB;*.qwb", .defaultExtension = ""})
        .value_or("");
  };
  abrirRestauracao = [this](const std::string& sigla, const std::string& arquivo) {
    // The dialog lives only for this call. Its fields must be set before exec, because its timer
    // opens the archive soon after it is shown.
    TDPRestorStudio dialogo(this);
    dialogo.sigla = sigla;
    dialogo.grupoAtual = "INICIAL";
    dialogo.setArquivoRestaurar(arquivo);
    dialogo.exec();
  };
  pastaServidor = [] { return getPastaProgramaServidor(); };

  {
    CursorEspera espera;
    fCopias = restauracao::lerHistoricoBackup();
  }
  gridArquivos->setRowCount(static_cast<int>(fCopias.size()));
  for (int r = 0; r < static_cast<int>(fCopias.size()); ++r) {
    const auto& c = fCopias[static_cast<std::size_t>(r)];
    const QString valores[] = {QString::number(c.codigo),       q(c.sistema),   q(c.data),   q(c.hora),
                               QString::number(c.codigoTarefa), q(c.descricao), q(c.caminho)};
    // Looked up once per row and used only for the colours; the button and its handler ask the
    // disk again.
    const bool existe = restauracao::existeArquivoCopia(c.caminho);
    for (int col = 0; col < 7; ++col) {
      auto* item = new QTableWidgetItem(valores[col]);
      item->setForeground(existe ? QColor(Qt::black) : kTextoSemArquivo);
      item->setBackground(existe ? QColor(Qt::white) : kFundoSemArquivo);
      gridArquivos->setItem(r, col, item);
    }
  }
  // Selected before the signals are connected, so the slot does not run for this first row; the
  // explicit atualizarBotaoRestaurar call below sets the button instead.
  if (!fCopias.empty()) gridArquivos->selectRow(0);

  connect(gridArquivos, &QTableWidget::currentCellChanged, this, [this] { atualizarBotaoRestaurar(); });
  connect(gridArquivos, &QTableWidget::cellDoubleClicked, this, [this] {
    if (btnRestaurar->isEnabled()) btnRestaurarClick();
  });
  connect(btnRestaurar, &QPushButton::clicked, this, [this] { btnRestaurarClick(); });
  connect(btnRestaurarOutroArquivo, &QPushButton::clicked, this, [this] { btnRestaurarOutroArquivoClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  atualizarBotaoRestaurar();
  qwvcl::vestirBotoes(*this);
}

TfrmArquivosRestauracao::~TfrmArquivosRestauracao() = default;

// Returns a pointer into fCopias, valid while that vector is unchanged. With no current row, as in
// an empty grid, currentRow is -1 and the result is null.
const restauracao::TCopiaRegistrada* TfrmArquivosRestauracao::copiaAtual() const {
  const int linha = gridArquivos->currentRow();
  if (linha < 0 || linha >= static_cast<int>(fCopias.size())) return nullptr;
  return &fCopias[static_cast<std::size_t>(linha)];
}

void TfrmArquivosRestauracao::atualizarBotaoRestaurar() {
  const auto* copia = copiaAtual();
  btnRestaurar->setEnabled(copia != nullptr && restauracao::existeArquivoCopia(copia->caminho));
}

bool TfrmArquivosRestauracao::tarefaEmExecucao(const std::string& mensagem) {
  bool executando = false;
  {
    // The inner scope ends before the message is shown, so the operator does not answer it under a
    // wait cursor.
    CursorEspera espera;
    executando = TPersisteAgenda().existemAgendamentosInterrompidos();
  }
  if (executando)
    plat::ui::showMessage({.title = windowTitle().toStdString(), .text = mensagem, .icon = plat::ui::Icon::Warning});
  return executando;
}

void TfrmArquivosRestauracao::btnRestaurarClick() {
  const auto* copia = copiaAtual();
  // The file may have vanished since the button was last updated, and callers can reach this
  // method without the button, so both conditions are tested again.
  if (copia == nullptr || !restauracao::existeArquivoCopia(copia->caminho)) return;
  if (tarefaEmExecucao("No momento não é posível restaurar cópias de segurança pois existe uma tarefa em "
                       "execução.\nAguarde alguns instantes."))
    return;
  // The server's own copy is a database dump and skips the restore dialog, so the confirmation is
  // asked here, with No as the default.
  if (copia->sistema == "VORN") {
    const auto resposta =
        plat::ui::showMessage({.title = "Confirmação",
                               .text = "Confirma restauração da cópia do VORN realizada em '" + copia->data + " às " +
                                       copia->hora + "' do sistema '" + copia->sistema + "'?",
                               .icon = plat::ui::Icon::Question,
                               .buttons = plat::ui::Yes | plat::ui::No,
                               .defaultButton = plat::ui::No});
    if (resposta != plat::ui::No) restaurarBanco(copia->caminho);
    return;
  }
  abrirRestauracao(copia->sistema, copia->caminho);
}

void TfrmArquivosRestauracao::btnRestaurarOutroArquivoClick() {
  if (tarefaEmExecucao("No momento não é possível restaurar cópias de segurança pois existe uma tarefa em "
                       "execução.\nAguarde alguns instantes."))
    return;
  // The running-task check comes first, so the operator does not pick a file only to be turned
  // away.
  const std::string arquivo = escolherArquivo();
  if (arquivo.empty()) return;
  restauracao::TipoCopia tipo;
  try {
    // The kind comes from the file itself, since a picked file has no history record to name its
    // system. A file that cannot be examined ends in a warning and nothing is started.
    tipo = restauracao::tipoDaCopia(arquivo);
  } catch (const std::exception& e) {
    plat::ui::showMessage({.title = windowTitle().toStdString(), .text = e.what(), .icon = plat::ui::Icon::Warning});
    return;
  }
  switch (tipo) {
    // The system is passed empty because it is not known here; the restore dialog has only the
    // file to go by.
    case restauracao::TipoCopia::Arquivo: abrirRestauracao("", arquivo); break;
    case restauracao::TipoCopia::Banco: restaurarBanco(arquivo); break;
    case restauracao::TipoCopia::Invalida:
      plat::ui::showMessage({.title = windowTitle().toStdString(),
                             .text = "Arquivo de Cópia de Segurança inválido.",
                             .icon = plat::ui::Icon::Warning});
      break;
  }
}

void TfrmArquivosRestauracao::restaurarBanco(const std::string& caminho) {
  try {
    // If the tool fails to start, the error is shown and the method returns before
    // encerrarServidor, so the server keeps running.
    restauracao::iniciarRestauracaoBanco(pastaServidor(), caminho);
  } catch (const std::exception& e) {
    plat::ui::showMessage({.title = windowTitle().toStdString(), .text = e.what(), .icon = plat::ui::Icon::Error});
    return;
  }
  // The tool waits for the server's connections to close before it replaces
  // the database, and starts the server again afterwards: the server ends
  // now, without asking, since a "Não" would leave the tool waiting for it.
  encerrarServidor();
}
