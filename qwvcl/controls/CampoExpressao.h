#pragma once
// The one-line expression box of the filter dialogs: a memo that holds at
// most 349 characters (the stored expression's size) and no line breaks.
class QPlainTextEdit;

inline constexpr int kMaxExpressao = 349;

// Cuts what is typed or pasted beyond the limit and drops line breaks.
void limitarExpressao(QPlainTextEdit& memo);
// Entering the box puts the caret at its end.
void caretNoFim(QPlainTextEdit& memo);
