/*
 * Holds the settings of one data table, checks them as they are set, and derives from them the
 * file name and the record layout. While the table is loading, base name, structure name and key
 * field are stored unchecked; Loaded() ends that state. Tables with an owner also stand in a
 * shared list under a mutex, which the name checks walk to find duplicates. The record size is
 * kept once calculated, and the same calculation gives the fields their offsets.
 */
#include "qwvcl/recordengine/QWTable.h"

#include "qwvcl/recordengine/QWEstruturas.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/recordengine/QWFiltro.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// Tables that have an owner, in creation order: the checks for a base name or
// structure name already used walk them as the designer walked the program's
// data modules.
struct RegistroTabelas {
  std::mutex mutex;
  std::vector<QWTable*> tabelas;
};
RegistroTabelas& registro() {
  static RegistroTabelas r;
  return r;
}

[[noreturn]] void erro(const std::string& texto) { throw plat::Exception(texto); }

// The result includes the dot. A dot before the last separator belongs to a folder: "a.b\c" has no
// extension, "a\c.QD" gives ".QD".
std::string extensaoDe(const std::string& nome) {
  auto barra = nome.find_last_of("\\/:");
  auto ponto = nome.rfind('.');
  if (ponto == std::string::npos || (barra != std::string::npos && ponto < barra)) return {};
  return nome.substr(ponto);
}

std::string trocarExtensao(const std::string& nome, const std::string& extensao) {
  auto ext = extensaoDe(nome);
  return nome.substr(0, nome.size() - ext.size()) + extensao;
}

}  // namespace

QWTable::QWTable(std::string name, std::string owner)
    : CamposDef(*this), IndicesDef(*this), nome_(std::move(name)), dono_(std::move(owner)) {
  if (!dono_.empty()) {
    auto& r = registro();
    std::lock_guard lock(r.mutex);
    r.tabelas.push_back(this);
  }
}

QWTable::~QWTable() {
  if (!dono_.empty()) {
    auto& r = registro();
    std::lock_guard lock(r.mutex);
    // Without this the list would keep a pointer to a destroyed table, and the next name check
    // would follow it.
    r.tabelas.erase(std::remove(r.tabelas.begin(), r.tabelas.end(), this), r.tabelas.end());
  }
}

// Gives a copy of the pointers made under the lock. The lock does not keep the tables alive
// afterwards, so the caller must not use them beyond their lifetime.
std::vector<QWTable*> QWTable::TabelasComDono() {
  auto& r = registro();
  std::lock_guard lock(r.mutex);
  return r.tabelas;
}

namespace {
QWTable::AbridorEdicao& abridorEdicao() {
  static QWTable::AbridorEdicao abridor;
  return abridor;
}
}  // namespace

void QWTable::setAbridorEdicao(AbridorEdicao abridor) { abridorEdicao() = std::move(abridor); }

// One opener serves all tables; until setAbridorEdicao() supplies it, the call does nothing.
void QWTable::AbreEdicao() {
  if (abridorEdicao()) abridorEdicao()(*this);
}

// From here on setArquivo(), setNomeEstrutura() and setCampoChave() check what they are given, and
// the field and index lists do their updates. Values stored earlier are not checked here.
void QWTable::Loaded() {
  carregando_ = false;
  CamposDef.setAtualizarCampos(true);
  IndicesDef.setAtualizarIndices(true);
}

// The lengths must agree with the formats in MontaNomeArq(): "%02d%02d" for month and year makes
// 4.
int QWTable::getTamCompNomeArq(int k) {
  switch (k) {
    case tcnaMesAno: return 4;
    case tcnaAno2: return 2;
    case tcnaAno4: return 4;
    case tcnaDiaMesAno: return 6;
    default: return 0;
  }
}

void QWTable::verificarOitoCaracteres(int compNomeArq, std::size_t tamArquivo, int tamUsuario) const {
  // With tcnaMesAno taking 4 and the user part counted as 2, the base name can have 2 letters at
  // most.
  if (static_cast<std::size_t>(getTamCompNomeArq(compNomeArq)) + tamArquivo + static_cast<std::size_t>(tamUsuario) > 8)
    erro("Nome de arquivo n\u00e3o pode conter mais do que 8 caracteres.");
}

QWTable& QWTable::setCompNomeArq(TiposCompNomeArq k) {
  verificarOitoCaracteres(k, plat::utf8::length(fArquivo), getTamCompUsNomeArq());
  fCompNomeArq = k;
  return *this;
}

QWTable& QWTable::setExclusivoUsuario(bool v) {
  // Checked before the flag is stored, so a refusal leaves the table unchanged. Turning the flag
  // off only shortens the name and needs no check.
  if (v) verificarOitoCaracteres(fCompNomeArq, plat::utf8::length(fArquivo), 2);
  fExclusivoUsuario = v;
  return *this;
}

// Only tdExplicito uses the table's own folder; the other kinds read vg at each call and so follow
// a change there.
std::string QWTable::getDiretorio() const {
  switch (DiretorioTipo) {
    case tdExplicito: return fDiretorio;
    case tdPrincipal: return vg.DiretorioPrincipal;
    case tdSecundario: return vg.DiretorioSecundario;
    case tdSecundarioMovel: return vg.DiretorioSecundarioMovel;
    case tdDadosGerais: return vg.DiretorioDadosGerais;
  }
  return {};
}

QWTable& QWTable::setDiretorio(const std::string& pasta) {
  // Any other folder type ignores the value without an error, so setDiretorioTipo(tdExplicito) has
  // to come first. Leaving that type clears the folder.
  if (DiretorioTipo == tdExplicito) fDiretorio = pasta;
  return *this;
}

QWTable& QWTable::setDiretorioTipo(TiposDiretorios k) {
  if (k != tdExplicito) fDiretorio.clear();
  DiretorioTipo = k;
  return *this;
}

void QWTable::verificarArquivo(const std::string& v) const {
  if (!extensaoDe(v).empty()) erro("N\u00e3o informe extens\u00e3o para nome de arquivo");
  // The user part counts two characters here, also where three are appended.
  verificarOitoCaracteres(fCompNomeArq, plat::utf8::length(v), getTamCompUsNomeArq());
  std::string maiusculo = plat::utf8::upper(v);
  // Goes through the bytes of the UTF-8 text, so digits, underscores and accented letters are all
  // refused. An empty name passes.
  for (char c : maiusculo)
    if (c < 'A' || c > 'Z') erro("Utilize apenas letras normais para nome de arquivo.");
  if (!PermiteDuplicarArquivo && !dono_.empty()) {
    auto& r = registro();
    std::lock_guard lock(r.mutex);
    for (const QWTable* outra : r.tabelas) {
      if (outra == this) continue;
      if (outra->fArquivo == maiusculo)
        erro("Nome de arquivo j\u00e1 existe nesta ou em outra tabela:" + outra->dono_ + "<>" + dono_);
      if (outra->nome_ == nome_) erro("Nome de Tabela duplicado:" + outra->dono_ + "<>" + dono_);
    }
  }
}

QWTable& QWTable::setArquivo(const std::string& v) {
  if (carregando_) {
    fArquivo = v;
    return *this;
  }
  verificarArquivo(v);
  fArquivo = plat::utf8::upper(v);
  // A table without a structure name takes over the base name, which then goes through the
  // duplicate check for structure names as well.
  if (fNomeEstrutura.empty()) setNomeEstrutura(fArquivo);
  return *this;
}

void QWTable::verificarNomeEstrutura(const std::string& v) const {
  if (PermiteDuplicarArquivo || dono_.empty()) return;
  auto& r = registro();
  std::lock_guard lock(r.mutex);
  for (const QWTable* outra : r.tabelas)
    if (outra != this && outra->fNomeEstrutura == v)
      erro("Nome de Estrutura j\u00e1 existe em outra tabela:" + outra->dono_ + "<>" + dono_);
}

QWTable& QWTable::setNomeEstrutura(const std::string& v) {
  if (!carregando_) verificarNomeEstrutura(v);
  fNomeEstrutura = v;
  return *this;
}

QWTable& QWTable::setNomeArquivoEstrutura(const std::string& v) {
  if (plat::utf8::length(v) > 8) erro("No m\u00e1ximo 8 caracteres no 'Nome Arquivo Estrutura'.");
  fNomeArquivoEstrutura = v;
  return *this;
}

// An empty name means no key field and is accepted. Otherwise the field must exist, have one of
// the two auto-increment types and have getElementos() equal to 0.
void QWTable::verificarCampoChave(const std::string& v) const {
  if (v.empty()) return;
  int pos = const_cast<QWDefCampos&>(CamposDef).getPosicaoCampo(v);
  if (pos < 0) erro("'CampoChave'=" + v + ", n\u00e3o encontrado em QWTable:'" + nome_ + "'");
  const QWDefineCampos& campo = CamposDef[pos];
  bool autoInc = campo.getTipo() == qwCodigoAutoInc || campo.getTipo() == qwCodigoAutoIncLong;
  if (!autoInc || campo.getElementos() != 0)
    erro("'CampoChave'=" + v + ", n\u00e3o \u00e9 v\u00e1lido em QWTable:'" + nome_ + "'");
}

QWTable& QWTable::setCampoChave(const std::string& v) {
  if (!carregando_) verificarCampoChave(v);
  fCampoChave = v;
  return *this;
}

QWTable& QWTable::setCampoChaveDigitos(int v) {
  switch (v) {
    case 0:
    case 1:
    case 2:
    case 10:
    case 11:
    case 12:
    case 13: fCampoChaveDigitos = v; return *this;
    default: erro("'CampoChaveDigitos'=" + std::to_string(v) + ", inv\u00e1lido. Informe 0,1,2,10,11,12 ou 13");
  }
}

QWTable& QWTable::setIndiceConsulta(const std::string& v) {
  // Also checked while the table is loading, unlike the key field, so the indexes must be defined
  // before this is set. An empty name clears the setting.
  if (!v.empty() && !IndicesDef.indiceExiste(v))
    erro("'IndiceConsulta'=" + v + ", n\u00e3o encontrado em QWTable:'" + nome_ + "'");
  fIndiceConsulta = v;
  return *this;
}

QWTable& QWTable::setDestaqueFixo(const std::string& v) {
  if (v == fDestaqueFixo) return *this;
  const int codigo = linguagemFiltro().ValidaFiltro(v, *this, true);
  // A code outside 0 to 8 falls back to text 0, which keeps the index inside ErrosFiltro.
  if (codigo != 1) erro("'" + v + "' :" + ErrosFiltro[codigo < 0 || codigo > 8 ? 0 : codigo]);
  fDestaqueFixo = v;
  return *this;
}

QWTable& QWTable::SetGerarDefines(bool v) {
  fGerarDefines = v;
  // Reaches only the fields defined at the time of the call.
  for (int i = 0; i < CamposDef.Count(); ++i) CamposDef[i].SetGerarDefinesExterno(v);
  return *this;
}

// Besides the size, the calculation fills in Offset, SlotMemo and PosicaoCampoChave, so these are
// to be read only after a call that succeeded. Later calls return the stored size as long as
// tamanhoCalculado_ is set.
int QWTable::getTamanhoRegistro() {
  if (tamanhoCalculado_) return tamanhoRegistro_;
  int64_t tamanho = 0;
  int16_t posicaoChave = 0;
  if (PossuiMarcas) ++tamanho;
  if (PossuiExcluido) ++tamanho;
  int memos = 0;
  for (int k = 0; k < CamposDef.Count(); ++k) {
    QWDefineCampos& campo = CamposDef[k];
    // Fields follow in definition order after the leading flag bytes. With PossuiMarcas and
    // PossuiExcluido both set and fields of 4 and 10 bytes, the offsets are 2 and 6, and the
    // closing byte for PossuiMarcas makes the record 17 bytes long.
    campo.Offset = static_cast<int>(tamanho);
    if (campo.getTipo() == qwHiperTexto) {
      // Slots run from 0 to 8; a tenth memo field raises the count to 10 and is refused.
      campo.SlotMemo = memos++;
      if (memos > 9) erro("QWErroFinalBanco de Dados:" + NomeOpcao + " com muitos campos 'HiperTexto'.");
    }
    // posicaoChave stays 0 when no field has the key's name, so a 0 alone does not prove that the
    // first field is the key.
    if (campo.getDisplayName() == fCampoChave) posicaoChave = static_cast<int16_t>(k);
    tamanho += campo.getTamanhoTotal();
  }
  if (PossuiMarcas) ++tamanho;
  // The sum is kept in 64 bits and checked before it is narrowed. A throw leaves tamanhoCalculado_
  // false, so the next call calculates again.
  if (tamanho > 65535) erro("QWErroFinal'" + nome_ + "' excedeu capacidade do tamanho de registro (65535L)");
  PosicaoCampoChave = posicaoChave;
  tamanhoRegistro_ = static_cast<int>(tamanho);
  tamanhoCalculado_ = true;
  return tamanhoRegistro_;
}

std::string QWTable::MontaNomeArq(const std::string& pasta, const std::string& extensao, int dia, int mes, int ano,
                                  const std::string& referencia) const {
  const std::string ext = extensao.empty() ? ".QD" : extensao;
  // A fixed name replaces base name, date and user part together; only its extension gives way to
  // ext.
  if (!NomeArquivoFixo.empty()) return pasta + trocarExtensao(NomeArquivoFixo, ext);
  // Base name "VE" with tcnaMesAno, month 3, year 2024 and exclusive user 12 gives "VE0324012.QD"
  // after the folder.
  std::string nome = pasta + fArquivo;
  switch (fCompNomeArq) {
    case tcnaNormal: break;
    case tcnaMesAno:
      if (mes == 0) erro("Falta informa\u00e7\u00e3o para 'MesNomeArq/AnoNomeArq' em " + referencia);
      nome += plat::strprintf("%02d%02d", mes, ano % 100);
      break;
    case tcnaAno2: nome += plat::strprintf("%02d", ano % 100); break;
    case tcnaAno4:
      if (ano == 0) erro("Falta informa\u00e7\u00e3o para 'AnoNomeArq' em " + referencia);
      nome += plat::strprintf("%04d", ano);
      break;
    case tcnaDiaMesAno:
      if (dia == 0 || mes == 0)
        erro("Falta informa\u00e7\u00e3o para 'DiaNomeArq/MesNomeArq/AnoNomeArq' em " + referencia);
      nome += plat::strprintf("%02d%02d%02d", dia, mes, ano % 100);
      break;
  }
  int usuario = vg.NumeroUsuario;
  // Users numbered 300 and above get no suffix even in an exclusive table, so they all arrive at
  // the same file name.
  if (fExclusivoUsuario && usuario < 300) nome += plat::strprintf("%03d", usuario);
  return nome + ext;
}

bool QWTable::podeGravar() const { return !EstruturaNaoConfirmada || getAceitarEstruturasNaoConfirmadas(); }

// Turns a refusal by podeGravar() into an exception, for callers that cannot go on without
// writing.
void QWTable::exigirGravacao() const {
  if (!podeGravar()) throw plat::Exception("Estrutura de '" + fArquivo + "' n\u00e3o confirmada.");
}
