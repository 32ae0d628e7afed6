/*
 * Holds a memo to one line of limited length by rewriting its text after each change that breaks
 * the rule.
 */
#include "qwvcl/controls/CampoExpressao.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>

void limitarExpressao(QPlainTextEdit& memo) {
  QObject::connect(&memo, &QPlainTextEdit::textChanged, &memo, [&memo] {
    QString t = memo.toPlainText();
    QString limpo = t;
    limpo.remove(QChar('\n')).remove(QChar('\r'));
    if (limpo.size() > kMaxExpressao) limpo.truncate(kMaxExpressao);
    if (limpo == t) return;
    // Without the blocker, setPlainText would emit textChanged and enter this handler again.
    QSignalBlocker quieto(&memo);
    memo.setPlainText(limpo);
    caretNoFim(memo);
  });
}

void caretNoFim(QPlainTextEdit& memo) {
  QTextCursor c = memo.textCursor();
  c.movePosition(QTextCursor::End);
  memo.setTextCursor(c);
}
