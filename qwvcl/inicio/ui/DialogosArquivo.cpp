#include "qwvcl/inicio/ui/DialogosArquivo.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QTranslator>
#include <QTreeView>

namespace qwvcl::ui {

namespace {

struct Texto {
  const char* ingles;
  const char* portugues;
};

// What QAbstractFileIconProvider::type answers for what is not a file.
constexpr Texto kTiposSemArquivo[] = {
    {"Folder", "Pasta"},       {"File Folder", "Pasta"}, {"Drive", "Unidade"},
    {"Shortcut", "Atalho"},    {"Alias", "Atalho"},      {"Unknown", "Desconhecido"},
};

// Searched before Qt's own catalog (the last installed comes first); an
// empty answer lets the search go on.
class TiposDeArquivo : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* contexto, const char* texto, const char*, int) const override {
    if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0) return {};
    for (const Texto& t : kTiposSemArquivo)
      if (qstrcmp(texto, t.ingles) == 0) return QString::fromUtf8(t.portugues);
    return {};
  }
  bool isEmpty() const override { return false; }
};

// The Size (1) and Type (2) columns of a file dialog's detail view sized to
// their texts, whenever a dialog is shown.
class ColunasDosDialogos : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Show) {
      if (auto* dialogo = qobject_cast<QFileDialog*>(objeto)) {
        if (auto* vista = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"))) {
          for (const int coluna : {1, 2}) vista->header()->setSectionResizeMode(coluna, QHeaderView::ResizeToContents);
        }
      }
    }
    return QObject::eventFilter(objeto, evento);
  }
};

}  // namespace

void installFileDialogAdjustments() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Both owned by the application, as long as the dialogs may need them.
  QCoreApplication::installTranslator(new TiposDeArquivo(app));
  app->installEventFilter(new ColunasDosDialogos(app));
}

}  // namespace qwvcl::ui
