#pragma once
// Replacement of a fragment inside a text, and the library's display of an
// error message: the English texts of the runtime's and the database layer's
// exceptions put into Portuguese, final errors recognised.

#include <string>
#include <string_view>

// Replaces the first occurrence of fragmento in texto, matched exactly (case
// included), by substituto. False, and texto untouched, when the text or the
// fragment is empty or the fragment does not occur. Keeps no state; any
// thread. Works on bytes, so it serves UTF-8 and Windows-1252 lines alike.
bool SubStr(std::string& texto, std::string_view fragmento, std::string_view substituto);

// The words of an error message as the user sees them.
struct MensagemTraduzida {
  std::string texto;   // translated, without the final-error prefix, with the closing notice when final
  bool final = false;  // the program cannot go on after it
};

// The translation alone, without showing anything: the ordered table of
// fragments, then the removal of every "QWErroFinal" (each one marks the
// error as final), then the closing notice for a final error.
MensagemTraduzida traduzirMensagem(const std::string& mensagem);

// Translates the message and shows it (warning sound, then an error box
// titled "MENSAGEM"), except the silent marker "ABORT_SILENT", which shows
// nothing. A final error then follows the program's choice (MiscelanMensagens.h):
// asks the program to end, or is logged and raised as a plat::Exception with
// its translated text. Main thread only when boxes are real.
void TraduzMensagens(const std::string& mensagem);
