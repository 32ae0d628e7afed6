/*
 * Turns a box described by mb flags into a plat::ui request, and the button pressed back into an
 * mb::Id value. ShowMensagemBox splits the flags through caixaDasFlags and iconeDasFlags and
 * translates the answer with resposta; ShowMensagem puts the final-error test in front of it. The
 * only state is the program-wide choice for final errors, which is stored here but not acted on.
 */
#include "qwvcl/util/MiscelanMensagens.h"

#include <atomic>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"

namespace {

// Atomic, so any thread may read the choice without a lock.
std::atomic<TratamentoErroFinal> g_tratamento{TratamentoErroFinal::FalharOperacao};

struct Caixa {
  std::vector<plat::ui::Button> botoes;  // in the order the flags' default index counts
  bool tentarContinuar = false;          // Retry and Ignore stand for Try again and Continue
};

Caixa caixaDasFlags(int flags) {
  using namespace plat::ui;
  switch (flags & 0x0F) {
    case mb::OkCancel: return {{Ok, Cancel}};
    case mb::AbortRetryIgnore: return {{Abort, Retry, Ignore}};
    case mb::YesNoCancel: return {{Yes, No, Cancel}};
    case mb::YesNo: return {{Yes, No}};
    case mb::RetryCancel: return {{Retry, Cancel}};
    case mb::CancelTryContinue: return {{Cancel, Retry, Ignore}, true};
    default: return {{Ok}};
  }
}

plat::ui::Icon iconeDasFlags(int flags) {
  switch (flags & 0xF0) {
    case mb::IconError: return plat::ui::Icon::Error;
    case mb::IconQuestion: return plat::ui::Icon::Question;
    case mb::IconWarning: return plat::ui::Icon::Warning;
    case mb::IconInformation: return plat::ui::Icon::Information;
    default: return plat::ui::Icon::None;
  }
}

// One button can have two answers: Retry gives 4 in a Retry/Cancel box but 10 when tentarContinuar
// is set.
int resposta(plat::ui::Button botao, bool tentarContinuar) {
  using namespace plat::ui;
  switch (botao) {
    case Ok: return mb::IdOk;
    case Cancel: return mb::IdCancel;
    case Abort: return mb::IdAbort;
    case Retry: return tentarContinuar ? mb::IdTryAgain : mb::IdRetry;
    case Ignore: return tentarContinuar ? mb::IdContinue : mb::IdIgnore;
    case Yes: return mb::IdYes;
    case No: return mb::IdNo;
    case Close: return mb::IdClose;
    default: return mb::IdCancel;  // closed without a button
  }
}

}  // namespace

void setTratamentoErroFinal(TratamentoErroFinal tratamento) { g_tratamento = tratamento; }

TratamentoErroFinal tratamentoErroFinal() { return g_tratamento; }

bool ehErroFinal(const std::string& texto) {
  static constexpr char prefixo[] = "QWERROFINAL";
  // sizeof counts the closing NUL, hence the - 1: the prefix has 11 letters.
  if (texto.size() < sizeof prefixo - 1) return false;
  for (std::size_t i = 0; i < sizeof prefixo - 1; ++i) {
    char c = texto[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefixo[i]) return false;
  }
  return true;
}

void ShowMensagem(const std::string& texto) {
  if (ehErroFinal(texto)) throw plat::Exception(texto);
  // An empty title lets the dialog handler put the application's own.
  ShowMensagemBox(texto, std::string(), mb::Ok);
}

// For example, 0x134 splits into 4 (Yes and No), 0x30 (warning icon) and index 1, which makes No
// the default.
int ShowMensagemBox(const std::string& texto, const std::string& titulo, int flags) {
  const Caixa caixa = caixaDasFlags(flags);
  plat::ui::MessageRequest pedido;
  pedido.title = titulo;
  pedido.text = texto;
  pedido.icon = iconeDasFlags(flags);
  pedido.buttons = 0;
  for (plat::ui::Button b : caixa.botoes) pedido.buttons |= b;
  const std::size_t padrao = static_cast<std::size_t>((flags >> 8) & 0x03);
  // An index past the last button, such as 2 in a Yes/No box, falls back to the first.
  pedido.defaultButton = caixa.botoes[padrao < caixa.botoes.size() ? padrao : 0];
  return resposta(plat::ui::showMessage(pedido), caixa.tentarContinuar);
}

void Bip() {
  // The old sound pair was a plain beep followed by the OK box's system sound;
  // only the plain beep exists here.
  plat::ui::beep();
}
