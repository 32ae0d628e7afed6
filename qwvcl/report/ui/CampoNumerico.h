#pragma once
// The masked number fields of the report dialogs.
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace relatorioui {

// A field of up to `digitos` digits (blanks allowed, as a mask leaves them).
inline QLineEdit* campoNumerico(QWidget* pai, int digitos, int x, int y, int largura) {
  auto* e = new QLineEdit(pai);
  e->setMaxLength(digitos);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,%1}").arg(digitos)), e));
  e->setGeometry(x, y, largura, 21);
  return e;
}

// The field's number; empty or not a number is 0.
inline int numero(const QLineEdit* e) {
  bool ok = false;
  const int n = e->text().trimmed().toInt(&ok);
  return ok ? n : 0;
}

}  // namespace relatorioui
