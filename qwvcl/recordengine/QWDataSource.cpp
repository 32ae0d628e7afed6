// The data source object: construction, state, current index, file-name
// inputs and the filter and highlight switches.
#include "qwvcl/recordengine/QWDataSource.h"

#include <mutex>

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWFiltro.h"
#include "qwvcl/recordengine/QWRegistroEdicao.h"

namespace {
// One flag for the whole process, shared by every data source whatever its thread.
std::once_flag exclusoesPendentesFeitas;
}

QWDataSource::QWDataSource(std::string nome, std::string dono) : nome_(std::move(nome)), dono_(std::move(dono)) {
  // Files whose deletion failed in an earlier run are tried again once per
  // process, as soon as there is a user and a work group to name the list.
  if (vg.NumeroUsuario != 0 && !vg.DiretorioPrincipal.empty()) {
    // The condition is tested before the flag, so data sources built before the log-in do not use
    // up the one run. Another thread constructing meanwhile waits here for it to end. Should the
    // block throw, the flag stays unset and the next construction tries again.
    std::call_once(exclusoesPendentesFeitas, [] {
      QWExclusoesPendentes::carregar();
      QWExclusoesPendentes::excluirPendentes();
      QWExclusoesPendentes::GravaTSDel();
    });
  }
}

QWDataSource::~QWDataSource() = default;

// The result starts with a space, so messages append it directly: " 'Clientes' : 'FormA'", or "
// 'Clientes'" alone when there is no owner.
std::string QWDataSource::GetNameCompForm() const {
  if (dono_.empty()) return " '" + nome_ + "'";
  return " '" + nome_ + "' : '" + dono_ + "'";
}

// `daTabela` selects which of the table's events to fire. The data source's own handler runs
// first; an exception from it keeps the table's from running. The table is looked at only
// afterwards, as that handler may have changed it.
void QWDataSource::dispararEvento(const QWNotifyEvent& meu, QWNotifyEvent QWTable::*daTabela) {
  if (meu) meu(this);
  if (tabela_ && tabela_->*daTabela) (tabela_->*daTabela)(this);
}

void QWDataSource::exigirTabela() const {
  if (!tabela_) throw plat::Exception("QWErroFinal" + nome_ + " : Tabela n\u00e3o informada");
}

void QWDataSource::SetState(Estados novo) {
  // An insert asked to become an edit stays an insert, so code that calls for qwEdit before
  // changing a field does not lose the fact that the record is new.
  if (novo == estado_ || (novo == qwEdit && estado_ == qwInsert)) return;
  // Memo texts and their read and changed marks belong to the record being left. They go before
  // the handlers below run, which therefore find none of them in browse.
  if (novo == qwBrowse) {
    for (auto& t : textosMemo) t.clear();
    for (auto& t : textosMemoLidos) t.clear();
    memoAlterado.fill(false);
    memoLido.fill(false);
  }
  Estados anterior = estado_;
  // Set ahead of the handlers, so that one asking for the state gets the new one; the catch puts
  // the former state back when one of them fails.
  estado_ = novo;
  estadoMudou = true;
  try {
    if (OnStateChange) OnStateChange(this, novo);
    if (ganchoEstado) ganchoEstado(this, novo);
    if (ganchoEstadoGrade) ganchoEstadoGrade(this, novo);
  } catch (const std::exception& e) {
    estado_ = anterior;
    throw plat::Exception("Erro on SetState. " + GetNameCompForm() + " " + e.what());
  }
}

// With no table the name is stored unchecked and the position stays -1. With one, an unknown name
// throws before the name held is replaced.
void QWDataSource::SetIndiceNome(const std::string& nome) {
  if (nome == indiceNome_) return;
  if (nome.empty()) {
    indiceNome_.clear();
    indiceAtual_ = -1;
    return;
  }
  indiceAtual_ = -1;
  if (tabela_) {
    int pos = tabela_->CodIndiceTabela(nome);
    if (pos < 0)
      throw plat::Exception("QWErroFinalIndiceNome = '" + nome + "', n\u00e3o encontrado em " + GetNameCompForm());
    indiceAtual_ = pos;
  }
  indiceNome_ = nome;
  forcarAtualizacaoRegistros();
}

int QWDataSource::CodCampoTabela(const std::string& nome) const { return tabela_ ? tabela_->CodCampoTabela(nome) : -1; }

void QWDataSource::limparBuffer() {
  std::fill(bufferRegistro.begin(), bufferRegistro.end(), 0);
  // Tables with marks carry an asterisk in the first and last byte of the record: a 10-byte buffer
  // gets them at 0 and 9, with zeros from 1 to 8.
  if (tabela_ && tabela_->PossuiMarcas && !bufferRegistro.empty()) {
    bufferRegistro.front() = '*';
    bufferRegistro.back() = '*';
  }
}

// ---- Date parts of the file names --------------------------------------------

void QWDataSource::SetDiaNomeArq(int dia) {
  if (dia > 31 || dia < 0)
    throw plat::Exception("'" + std::to_string(dia) +
                          "' n\u00e3o \u00e9 dia v\u00e1lido para composi\u00e7\u00e3o do nome de "
                          "arquivo em " +
                          GetNameCompForm());
  diaNomeArq_ = dia;
}

void QWDataSource::SetMesNomeArq(int mes) {
  // Month 13 is accepted: the desktop programs keep a thirteenth payroll month.
  if (mes > 13 || mes < 0)
    throw plat::Exception("'" + std::to_string(mes) +
                          "' n\u00e3o \u00e9 m\u00eas v\u00e1lido para composi\u00e7\u00e3o do nome "
                          "de arquivo em " +
                          GetNameCompForm());
  mesNomeArq_ = mes;
}

void QWDataSource::SetAnoNomeArq(int ano) {
  // Zero passes as well as 1900 to 2100, just as the day and month setters take zero.
  if (ano != 0 && (ano < 1900 || ano > 2100))
    throw plat::Exception("'" + std::to_string(ano) +
                          "' n\u00e3o \u00e9 ano v\u00e1lido para composi\u00e7\u00e3o do nome de "
                          "arquivo em " +
                          GetNameCompForm());
  anoNomeArq_ = ano;
}

// ---- Filter and highlight --------------------------------------------------------

namespace {
// Without a table there are no fields to check against, so any text passes. ValidaFiltro answers 1
// for a valid expression; other codes pick the message.
void validarExpressao(QWTable* tabela, const std::string& texto, bool opcoesPorTexto) {
  if (!tabela) return;
  int codigo = linguagemFiltro().ValidaFiltro(texto, *tabela, opcoesPorTexto);
  if (codigo != 1) {
    // Keeps the index inside the messages used: 5 gives message 5, while 12 or -1 gives message 0.
    if (codigo < 0 || codigo > 8) codigo = 0;
    throw plat::Exception("'" + texto + "' :" + ErrosFiltro[codigo]);
  }
}
}  // namespace

// Checks and stores the text only; the expression in use is prepared in SetFiltrado, which must be
// called again for a new text to take effect.
void QWDataSource::SetFiltroExpr(const std::string& texto) {
  if (texto == filtroExpr_) return;
  validarExpressao(tabela_, texto, opcoesPorTexto);
  filtroExpr_ = texto;
}

void QWDataSource::SetFiltrado(bool ligado) {
  forcarAtualizacaoRegistros();
  filtrado_ = ligado;
  expressoes_[tfdFiltro].reset();
  // Remembered here because the switch itself is cleared below: it holds for one preparation, and
  // callers set it anew before the next.
  opcoesPorTextoPreparadas_[tfdFiltro] = opcoesPorTexto;
  if (ligado) expressoes_[tfdFiltro] = linguagemFiltro().PreparaFiltro(*this, filtroExpr_, opcoesPorTexto);
  ExpressaoFixa = false;
  opcoesPorTexto = false;
}

// Reading has a side effect: while no expression is set, the table's fixed one is taken over and
// both option switches are turned on for it.
std::string QWDataSource::GetDestaqueExpr() {
  if (tabela_ && !tabela_->getDestaqueFixo().empty() && destaqueExpr_.empty()) {
    opcoesPorTexto = true;
    ExpressaoFixa = true;
    destaqueExpr_ = tabela_->getDestaqueFixo();
  }
  return destaqueExpr_;
}

void QWDataSource::SetDestaqueExpr(const std::string& texto) {
  std::string t = texto;
  if (tabela_ && t.empty() && !tabela_->getDestaqueFixo().empty()) {
    t = tabela_->getDestaqueFixo();
    // Must precede the check below, which reads the fixed expression according to this switch.
    opcoesPorTexto = true;
    ExpressaoFixa = true;
  }
  validarExpressao(tabela_, t, opcoesPorTexto);
  destaqueExpr_ = t;
}

bool QWDataSource::GetDestacado() {
  // The first read turns a fixed highlight on, preparing its expression, without anyone having
  // called the setter.
  if (tabela_ && !tabela_->getDestaqueFixo().empty() && !destacadoLigado_) SetDestacado(true);
  return destacadoLigado_;
}

void QWDataSource::SetDestacado(bool ligado) {
  // A table with a fixed highlight always shows it.
  if (tabela_ && !tabela_->getDestaqueFixo().empty()) ligado = true;
  destacadoLigado_ = ligado;
  expressoes_[tfdDestaque].reset();
  if (ligado) {
    // Fetched before the next line reads `opcoesPorTexto`, since GetDestaqueExpr may turn that
    // switch on.
    std::string expressao = GetDestaqueExpr();
    opcoesPorTextoPreparadas_[tfdDestaque] = opcoesPorTexto;
    expressoes_[tfdDestaque] = linguagemFiltro().PreparaFiltro(*this, expressao, opcoesPorTexto);
  }
  ExpressaoFixa = false;
  opcoesPorTexto = false;
}

// ---- Key range -----------------------------------------------------------------------

void QWDataSource::SetRangeStart(const std::string& texto) {
  rangeInicio = texto;
  forcarAtualizacaoRegistros();
}

void QWDataSource::SetRangeEnd(const std::string& texto) {
  rangeFim = texto;
  forcarAtualizacaoRegistros();
}

void QWDataSource::SetRangeIndice(const std::string& texto) {
  if (tabela_) {
    bool achou = false;
    for (int i = 0; i < tabela_->IndicesDef.Count(); ++i)
      if (tabela_->IndicesDef[i].getDisplayName() == texto) achou = true;
    // An empty name is accepted and clears the choice; any other must equal a display name
    // exactly, case included. Without a table nothing is checked.
    if (!achou && !texto.empty())
      throw plat::Exception("QWErroFinalRangeIndice='" + texto + "' n\u00e3o encontrado em " + GetNameCompForm());
  }
  rangeIndice = texto;
  forcarAtualizacaoRegistros();
}

void QWDataSource::SetRange(bool ligado) {
  forcarAtualizacaoRegistros();
  // Separate from the limits: the setters above store theirs whether the range is on or off.
  rangeAtivo = ligado;
}
