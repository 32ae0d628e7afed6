/*
 * Checks and stores the field definitions of a table, works out how wide a field is in the record,
 * the entry, the list and the report, and finds a field's position by its name. Definitions are
 * built as chains of setters in which setTipo comes first, because it overwrites properties that
 * depend on the type and later setters test against the type it leaves. The link table likewise
 * goes before the link field, return fields and index, whose names are checked only once that
 * table is known. Widths are computed on first request and cached, with -1 meaning not yet
 * computed. Name lookups use a sorted index that is rebuilt on the first lookup after the
 * collection is marked as changed.
 */
#include "qwvcl/recordengine/QWDefCampos.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/TextoDefinicao.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// Being noreturn, this lets a non-void setter end on a refusal without a return statement. Setters
// call it before assigning, so the throw leaves the property as it was unless they emptied it
// first.
[[noreturn]] void erro(const std::string& texto) { throw plat::Exception(texto); }

// Types whose record width is fixed by the type; Tamanho stays 1 for them.
bool larguraFixa(QWTiposCampos t) {
  // The ranges rely on the order of the enum: qwData to qwDataAno is 8 to 10 and qwCNPJ to qwUF is
  // 14 to 23, with qwClassificacao (24) just outside. A type inserted between these bounds would
  // become fixed-width too.
  return t == qwHiperTexto || t == qwCaractere || (t >= qwData && t <= qwDataAno) || (t >= qwCNPJ && t <= qwUF);
}

bool autoIncremento(QWTiposCampos t) { return t == qwCodigoAutoInc || t == qwCodigoAutoIncLong; }
bool tipoData(QWTiposCampos t) { return t == qwData || t == qwDataMesAno || t == qwDataAno; }

// Auto-increment types compare as the plain codes they hold.
int tipoMapeado(QWTiposCampos t) {
  if (t == qwCodigoAutoInc) return qwCodigo;
  if (t == qwCodigoAutoIncLong) return qwCodigoLong;
  return t;
}

// Bytes of one element. The table is indexed by the enum's number, so its 26 entries must stay in
// step with QWTiposCampos; qwMoedaSigned, number 25, reads the last one, 8. Only qwTexto takes its
// bytes from Tamanho, and its 0 entry is not read. Changing a number here moves the fields that
// follow in the record.
int larguraNoRegistro(QWTiposCampos t, int tamanho) {
  static constexpr int larguras[] = {0, 4,  1,  1,  2,  4,  2,  4,  4,  4,  2, 8,  4,
                                     8, 20, 17, 18, 17, 20, 20, 17, 16, 14, 5, 16, 8};
  return t == qwTexto ? tamanho : larguras[t];
}

// Entry and list widths of the types that fix them (0 where Tamanho decides).
int larguraEntradaFixa(QWTiposCampos t) {
  // Indexed by the enum's number like the record widths. A qwCNPJ field is 14 wide on entry and 18
  // in lists, though it takes 20 bytes in the record.
  static constexpr int l[] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 4, 0, 0, 0, 14, 11, 12, 11, 14, 15, 11, 12, 8, 2, 0, 0};
  return l[t];
}
int larguraListaFixa(QWTiposCampos t) {
  static constexpr int l[] = {0, 0, 0, 0, 0, 0, 0, 0, 10, 7, 4, 0, 0, 0, 18, 14, 17, 14, 18, 18, 15, 19, 9, 2, 0, 0};
  return l[t];
}

const char* const kNomesMeses = "Janeiro;Fevereiro;Mar\u00e7o;Abril;Maio;Junho;Julho;Agosto;Setembro;Outubro;Novembro;"
                                "Dezembro";

}  // namespace

// The auto-increment types are left out, although tipoMapeado treats them as plain codes when
// links are compared.
bool aceitaLimites(QWTiposCampos t) {
  switch (t) {
    case qwCodigoChar:
    case qwCodigo:
    case qwCodigoLong:
    case qwDataAno:
    case qwValor:
    case qwValorDown:
    case qwMoeda:
    case qwMoedaSigned: return true;
    default: return false;
  }
}

// The ID comes from a counter that only grows, so a deleted field's number is not handed out again
// in this collection.
QWDefineCampos::QWDefineCampos(QWDefCampos& colecao) : colecao_(&colecao), id_(colecao.proximoID_++) {
  // A designer numbers a new field after the existing ones; definitions built
  // in code get the same numbering unless they set it.
  int maiorConsulta = -1, maiorRelatorio = -1;
  // The new item is not in itens_ yet, as Insert stores it only after construction, so the loop
  // sees just the existing fields. Starting from -1 gives the first field order 0. With orders 0
  // and 4 present the new one gets 5: gaps are not filled.
  for (const auto& item : colecao.itens_) {
    maiorConsulta = std::max(maiorConsulta, item->fConsOrdem.Ordem);
    maiorRelatorio = std::max(maiorRelatorio, item->fRelOrdem.Ordem);
  }
  fConsOrdem.Ordem = maiorConsulta + 1;
  fRelOrdem.Ordem = maiorRelatorio + 1;
}

QWTable* QWDefineCampos::tabela() const { return colecao_->GetOwner(); }

// Searches by object identity, so the cost grows with the number of fields; -1 means the item is
// not in the collection, as is the case while it is being constructed.
int QWDefineCampos::Index() const {
  const auto& itens = colecao_->itens_;
  for (std::size_t i = 0; i < itens.size(); ++i)
    if (itens[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Marks the name index as out of date; the rebuild itself waits for the next lookup.
void QWDefineCampos::Changed() { colecao_->Update(); }

// Also forgets the entry width given through setTamanhoEntrada, so that setter must be called
// after setTipo and setTamanho for its value to last.
void QWDefineCampos::resetCaches() {
  cacheRegistro_ = cacheEntrada_ = cacheConsulta_ = cacheRelatorio_ = -1;
  fTamanhoEntradaExplicito = -1;
}

std::string QWDefineCampos::getDisplayName() const { return fNome.empty() ? "Campo" + std::to_string(id_) : fNome; }

std::string QWDefineCampos::GetNamePath() const {
  return tabela()->Name() + "." + getDisplayName() + "[" + std::to_string(Index()) + "]";
}

// Writes the dependent properties directly instead of through their setters, so a change of type
// brings them into line without throwing. What the new type cannot hold is lost: after
// setDecimais(2) on a qwValor field, setTipo(qwCodigo) puts the decimals back to 0.
QWDefineCampos& QWDefineCampos::setTipo(QWTiposCampos t) {
  resetCaches();
  if (!aceitaLimites(t)) fMaxVal = fMinVal = 0;
  if (t != qwTexto) {
    fDigitos = tdLivre;
    fComparacaoExata = false;
  }
  if (t != qwClassificacao) fFormato.clear();
  if (t != qwValor && t != qwValorDown) fDecimais = 0;
  if (t == qwHiperTexto || autoIncremento(t)) fElementos = 0;
  // These are the two values that setLimpaInsert and setAlteracao then refuse to change for
  // auto-increment types.
  if (autoIncremento(t)) {
    fLimpaInsert = true;
    fAlteracao = false;
  }
  if (t == qwCaractere) {
    // The list holds the kind of control, then pairs of stored code and label. A list is already
    // present here only if the field was qwCaractere before, since other types clear it, so
    // setting the same type again keeps the options.
    if (fOpcoes.empty()) fOpcoes = {"Check", "1", "Sim", "0", "N\u00e3o"};
  } else {
    fOpcoes.clear();
  }
  if (larguraFixa(t)) fTamanho = 1;
  if (!tipoData(t)) fDataLimBloqueio = fDataLimPeriodo = fDataLimTabela = false;
  // Coming from a fixed-width type Tamanho is 1, which is below the minimum that setTamanho
  // accepts for text.
  if (t == qwTexto && fTamanho < 2) fTamanho = 2;
  fTipo = t;
  Changed();
  return *this;
}

// The comparison uses display names, so a new name may not equal the generated one of an unnamed
// field, such as Campo3 for ID 3. It is exact, so names that differ only in case pass here and
// meet again in the folded index.
QWDefineCampos& QWDefineCampos::setDisplayName(const std::string& nome) {
  for (const auto& item : colecao_->itens_)
    if (item.get() != this && item->getDisplayName() == nome) erro("Nome de Campo Duplicado.");
  if (plat::utf8::length(nome) > 250) erro("No m\u00e1ximo 250 caracteres para nome de campos.");
  if (!qwre::apenasAlfanumericos(nome)) erro("Utilize apenas caracteres normais para nome de campo.");
  fNome = nome;
  // Only an empty title is filled, so the first name becomes the title and a later rename leaves
  // it alone.
  if (fTitulo.empty()) fTitulo = nome;
  Changed();
  return *this;
}

// A classification with a Formato takes its size from the format, so the format must be cleared
// before the size can change. Fixed-width types accept only a repeat of the size they already
// have. Text starts at 2 because the widest entry is Tamanho - 1.
QWDefineCampos& QWDefineCampos::setTamanho(int tamanho) {
  resetCaches();
  if (!fFormato.empty()) erro("'Classificacao' com formato. Tamanho n\u00e3o pode ser alterado");
  if (fTipo == qwClassificacao && tamanho > 15)
    erro("Tamanho para campo tipo 'Classifica\u00e7\u00e3o' deve ser no m\u00e1ximo 15.");
  if (larguraFixa(fTipo) && tamanho != fTamanho) erro("N\u00e3o informe 'Tamanho' para este tipo de campo");
  if (fTipo == qwTexto && tamanho < 2) erro("Para tipo de campo 'qwTexto' tamanho deve ser no m\u00ednimo 2.");
  if (tamanho <= 0 || tamanho > 1000) erro("'Tamanho'.No minimo 1. No m\u00e1ximo 1000");
  fTamanho = tamanho;
  return *this;
}

// A width that is too large is cut down without an error: with Tamanho 30, asking for 40 stores
// 29. For types other than text, or a negative value, -1 is stored, meaning that getTamanhoEntrada
// works the width out itself.
QWDefineCampos& QWDefineCampos::setTamanhoEntrada(int tamanho) {
  cacheEntrada_ = -1;
  if (fTipo != qwTexto || tamanho < 0) {
    fTamanhoEntradaExplicito = -1;
    return *this;
  }
  if (fTamanho != 0 && tamanho >= fTamanho) tamanho = fTamanho - 1;
  fTamanhoEntradaExplicito = tamanho;
  return *this;
}

// Turning the flag on also turns it on in the table; turning it off leaves the table's flag alone.
QWDefineCampos& QWDefineCampos::SetGerarDefines(bool v) {
  fGerarDefines = v;
  if (v) tabela()->SetGerarDefinesExterno(true);
  return *this;
}

QWDefineCampos& QWDefineCampos::setDecimais(int v) {
  if (fTipo != qwValor && fTipo != qwValorDown && v != 0)
    erro("Informe 'Decimais' somente para tipos 'Valor' e 'ValorDown'");
  if (v > 6) erro("No m\u00e1ximo 6 'Decimais'");
  fDecimais = v;
  return *this;
}

// Asking for the field in queries while ConsultaPermite is off is ignored without an error, so the
// permission has to be set first.
QWDefineCampos& QWDefineCampos::setConsulta(bool v) {
  if (v == fConsulta || (v && !fConsultaPermite)) return *this;
  fConsulta = v;
  return *this;
}

// Withdrawing the permission also switches Consulta off, and granting it again does not switch it
// back on. The Relatorio pair works the same way.
QWDefineCampos& QWDefineCampos::setConsultaPermite(bool v) {
  fConsultaPermite = v;
  if (!v) fConsulta = false;
  return *this;
}

QWDefineCampos& QWDefineCampos::setRelatorio(bool v) {
  if (v == fRelatorio || (v && !fRelatorioPermite)) return *this;
  fRelatorio = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setRelatorioPermite(bool v) {
  fRelatorioPermite = v;
  if (!v) fRelatorio = false;
  return *this;
}

QWDefineCampos& QWDefineCampos::setComparacaoExata(bool v) {
  if (fTipo != qwTexto) erro("'ComparacaoExata' \u00e9 permitido apenas para campos tipo 'Texto'.");
  fComparacaoExata = v;
  return *this;
}

// The two keywords are replaced by a list of twelve entries separated by semicolons, and getTitulo
// then returns the list, not the keyword. The match is exact, case included.
QWDefineCampos& QWDefineCampos::setTitulo(const std::string& v) {
  if (v == "NOMMESES")
    fTitulo = kNomesMeses;
  else if (v == "NUMMESES")
    fTitulo = "01;02;03;04;05;06;07;08;09;10;11;12";
  else
    fTitulo = v;
  return *this;
}

// Accepts single digits 1 to 5 separated by single commas. An empty string removes the format, for
// any type, and gives the size back to Tamanho.
QWDefineCampos& QWDefineCampos::setFormato(const std::string& v) {
  if (fTipo != qwClassificacao && !v.empty()) erro("Informe formato somente para tipo 'Classificacao'.");
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    bool digito = c >= '1' && c <= '5';
    if (!digito && c != ',') erro("'Classificacao'.Informe digitos entre 1 e 5. Exemplo: 1,1,1,2,3.");
    // The index counts from 0, so digits must stand at even indexes and commas at odd ones. In
    // 1,1,2 the digits are at 0, 2 and 4; in 1,,2 the second comma falls on index 2 and is
    // refused.
    bool posicaoImpar = (i % 2) == 0;  // positions counted from 1
    if ((c == ',' && posicaoImpar) || (digito && !posicaoImpar))
      erro("Formato de 'Classificacao' inv\u00e1lido.Exemplo:1,1,1,2,3.");
  }
  if (!v.empty()) {
    // The loop lets through only digits and commas, so this catches a format ending in a comma,
    // such as "1,1,".
    if (v.back() < '0' || v.back() > '9') erro("Formato de 'Classifica\u00e7\u00e3o' inv\u00e1lido.Exemplo:1,1,1,2,3.");
    if (v.front() != '1') erro("'Classifica\u00e7\u00e3o'. Primeiro n\u00edvel tem que ser um d\u00edgito.");
    int niveis = NivFormClassif(v);
    // The limit on levels depends on a global setting, 8 when it is on and 7 when off, and is read
    // when the format is set.
    bool oito = vg.ClassificacaoOitoNiveis;
    if (!oito && niveis >= 8) erro("'Classifica\u00e7\u00e3o'. No m\u00e1ximo 7 niveis.");
    if (oito && niveis > 8) erro("'Classifica\u00e7\u00e3o'. No m\u00e1ximo 8 niveis.");
    if (DigFormClassif(v) > 15) erro("'Classifica\u00e7\u00e3o'. No m\u00e1ximo 15 digitos.");
  }
  fFormato = v;
  cacheEntrada_ = cacheConsulta_ = -1;
  return *this;
}

QWDefineCampos& QWDefineCampos::setDigitos(TiposDigitos v) {
  if (v == fDigitos) return *this;
  if (fTipo != qwTexto && v != tdLivre) erro("Informe 'Digitos' somente para campos tipo 'qwTexto'");
  fDigitos = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setOpcoes(const std::vector<std::string>& linhas) {
  if (fTipo != qwCaractere) erro("Informe 'Opcoes' somente para campo tipo 'Caractere'.");
  if (linhas.size() < 5) erro("'Opcoes' com no m\u00ednimo cinco configura\u00e7\u00f5es.");
  if (linhas.size() % 2 == 0) erro("N\u00famero de configura\u00e7\u00f5es inv\u00e1lido.");
  for (std::size_t i = 1; i < linhas.size(); i += 2) {
    // Text that is not a number becomes -1 and so fails the range test below. The upper limit of
    // 250 fits the single byte that qwCaractere takes in the record.
    int codigo = plat::strToIntDef(linhas[i], -1);
    if (codigo < 0 || codigo > 250) erro("C\u00f3digo de Armazenamento Inv\u00e1lido. (Use de 0 a 250).");
    if (linhas[0] == "Check" && codigo > 1) erro("C\u00f3digo de Armazenamento para 'Check' deve ser '0' ou '1'.");
  }
  if (linhas.size() > 501) erro("'Opcoes' com no m\u00e1ximo 250 configura\u00e7\u00f5es.");
  if (linhas[0] != "Check" && linhas[0] != "Combo" && linhas[0] != "Radio")
    erro("'Opcoes' identificador inv\u00e1lido. Use 'Check','Combo' ou 'Radio'.");
  if (linhas[0] == "Check" && linhas.size() != 5)
    erro("'Opcoes' tipo 'Check' deve ter cinco linhas de configura\u00e7\u00f5es.");
  if (linhas[0] == "Radio" && linhas.size() > 21)
    erro("'Opcoes' tipo 'Radio' deve ter no m\u00e1ximo 10 configura\u00e7\u00f5es.");
  for (const auto& l : linhas)
    if (plat::utf8::length(l) > 50) erro("'Opcoes' com configura\u00e7\u00e3o acima de 50 caracteres.");
  fOpcoes = linhas;
  // These three widths follow the longest option line; the record width stays at one byte whatever
  // the options are.
  cacheEntrada_ = cacheConsulta_ = cacheRelatorio_ = -1;
  return *this;
}

// 0 stands for a single value, which is why 1 is refused. A qwValor field with 12 elements takes 8
// x 12 = 96 bytes in the record. Elements and links exclude each other, and setLKTabela checks the
// same rule from its side.
QWDefineCampos& QWDefineCampos::setElementos(int v) {
  if (fLKTabela != nullptr && v != 0) erro("'Elementos' deve ser 0(zero) para campos com Link.");
  if (v > 1000) erro("No m\u00e1ximo 1000 Elementos.");
  if (v == 1) erro("Informe no minimo 2 Elementos.");
  if ((fTipo == qwHiperTexto || autoIncremento(fTipo)) && v != 0)
    erro("N\u00e3o informe 'Elementos' para campos tipo 'HiperTexto', 'CodigoAutoInc' ou "
         "'CodigoAutoIncLong'.");
  fElementos = v;
  Changed();
  return *this;
}

QWDefineCampos& QWDefineCampos::setLimpaInsert(bool v) {
  if (v == fLimpaInsert) return *this;
  if (autoIncremento(fTipo) && !v)
    erro("Tipos 'CodigoAutoInc' e 'CodigoAutoIncLong' n\u00e3o permitem c\u00f3pia na Inser\u00e7\u00e3o.");
  fLimpaInsert = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setAlteracao(bool v) {
  if (v == fAlteracao) return *this;
  if (autoIncremento(fTipo) && v)
    erro("Tipos 'CodigoAutoInc' e 'CodigoAutoIncLong' n\u00e3o permitem altera\u00e7\u00e3o.");
  fAlteracao = v;
  return *this;
}

// Both limits start at 0 and are compared with each other at once, so the order of calls matters.
// For a range of 5 to 10, set MaxVal first, as MinVal 5 is refused while MaxVal is 0; for -10 to
// -5, set MinVal first.
QWDefineCampos& QWDefineCampos::setMaxVal(double v) {
  if (!aceitaLimites(fTipo)) erro("N\u00e3o informe 'MaxVal' para este tipo de campo");
  if (v < fMinVal) erro("'MaxVal' n\u00e3o pode ser menor que 'MinVal'");
  fMaxVal = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setMinVal(double v) {
  if (!aceitaLimites(fTipo)) erro("N\u00e3o informe 'MinVal' para este tipo de campo");
  if (v > fMaxVal) erro("'MinVal' n\u00e3o pode ser maior que 'MaxVal'");
  fMinVal = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setDataLimBloqueio(bool v) {
  if (v == fDataLimBloqueio) return *this;
  if (v && !tipoData(fTipo)) erro("N\u00e3o informe 'DataLimBloqueio' para este tipo de campo.");
  fDataLimBloqueio = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setDataLimPeriodo(bool v) {
  if (v == fDataLimPeriodo) return *this;
  if (v && !tipoData(fTipo)) erro("N\u00e3o informe 'DataLimPeriodo' para este tipo de campo.");
  fDataLimPeriodo = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setDataLimTabela(bool v) {
  if (v == fDataLimTabela) return *this;
  if (v && !tipoData(fTipo)) erro("N\u00e3o informe 'DataLimTabela' para este tipo de campo.");
  fDataLimTabela = v;
  return *this;
}

// Orders count from 0, so with three fields the highest accepted is 2. The check is skipped while
// the table is loading. Other fields are not renumbered, and two fields with the same order are
// not refused.
QWDefineCampos& QWDefineCampos::setConsOrdem(const QWConsultaOrdem& v) {
  if (!tabela()->Carregando() && v.Ordem > colecao_->Count() - 1)
    erro("'ConsOrdem=" + std::to_string(v.Ordem) + "' inv\u00e1lido em '" + getDisplayName() + "'");
  fConsOrdem = v;
  return *this;
}

QWDefineCampos& QWDefineCampos::setRelOrdem(const QWRelatorioOrdem& v) {
  if (!tabela()->Carregando() && v.Ordem > colecao_->Count() - 1)
    erro("'RelOrdem=" + std::to_string(v.Ordem) + "' inv\u00e1lido em '" + getDisplayName() + "'");
  fRelOrdem = v;
  return *this;
}

// Only the pointer is kept and nothing here deletes the table. Passing null removes the link
// without any check.
QWDefineCampos& QWDefineCampos::setLKTabela(QWBaseTable* t) {
  if (t != nullptr) {
    if (t == tabela()) erro("N\u00e4o \u00e9 permitida mesma tabela para Link");
    if (fElementos != 0) erro("N\u00e4o \u00e9 permitido Link para 'Elementos' diferente de 0(zero)");
    if (fTipo == qwHiperTexto || fTipo == qwCaractere || autoIncremento(fTipo))
      erro("Tipo de Campo n\u00e3o permite Link");
  }
  fLKTabela = t;
  return *this;
}

// Finds what the link uses to reach the other table: a single-field index marked as Chave, whose
// name goes to ChaveLK, or the table's own key field, which leaves ChaveLK empty. With no link
// table, one that is not a QWTable, or an empty name, the name is stored unchecked.
void QWDefineCampos::resolverLKCampo(const std::string& nome) {
  auto* lk = dynamic_cast<QWTable*>(fLKTabela);
  if (lk == nullptr || nome.empty()) {
    fLKCampo = nome;
    return;
  }
  const int y = tipoMapeado(fTipo);
  ChaveLK.clear();
  int f = -1;
  if (!lk->getCampoChave().empty()) {
    int pos = lk->CamposDef.getPosicaoCampo(lk->getCampoChave());
    if (pos >= 0) f = tipoMapeado(lk->CamposDef[pos].getTipo());
  }
  for (int i = 0; i < lk->IndicesDef.Count(); ++i) {
    const QWDefineIndices& ind = lk->IndicesDef[i];
    // An index over several fields cannot be reached with the one value this field holds.
    if (!ind.getChave() || CountStr(ind.getCampos()) > 1) continue;
    int pos = lk->CamposDef.getPosicaoCampo(ind.getCampos());
    int l = pos >= 0 ? tipoMapeado(lk->CamposDef[pos].getTipo()) : -1;
    // A qwCodigo field may also point to a long code, so it can link to an indexed
    // qwCodigoAutoIncLong field, which is mapped to qwCodigoLong. The reverse, a long code
    // pointing to a short one, does not pass.
    if (!(l == y || (y == qwCodigo && l == qwCodigoLong))) continue;
    if (ind.getCampos() == nome) {
      ChaveLK = ind.getDisplayName();
      fLKCampo = nome;
      return;
    }
  }
  // Reached when no index matched. Here the types must be equal after mapping, without the
  // short-to-long allowance given to indexes.
  if (!(nome == lk->getCampoChave() && f == y)) {
    fLKCampo.clear();
    erro("LKCampo='" + nome + "' n\u00e3o encontrado em '" + lk->Name() + "'");
  }
  fLKCampo = nome;
}

QWDefineCampos& QWDefineCampos::setLKCampo(const std::string& v) {
  resolverLKCampo(v);
  return *this;
}

// An empty ChaveLK can mean that the name was stored before the link table was known, so it is
// resolved again here, and this getter can therefore throw. For links through the key field it
// stays empty, and the search is repeated on each call.
std::string QWDefineCampos::getChaveLK() {
  if (ChaveLK.empty()) resolverLKCampo(fLKCampo);
  return ChaveLK;
}

// The whole list is accepted as soon as one of its names is a field of the link table that is
// neither qwCaractere nor qwHiperTexto; names not found are skipped over. If none qualifies, the
// property is emptied and the call throws.
QWDefineCampos& QWDefineCampos::setLKCamposRetorno(const std::string& v) {
  auto* lk = dynamic_cast<QWTable*>(fLKTabela);
  if (lk == nullptr || v.empty()) {
    fLKCamposRetorno = v;
    return *this;
  }
  for (const auto& parte : qwre::partesPontoVirgula(v)) {
    int pos = lk->CamposDef.getPosicaoCampo(parte);
    if (pos < 0) continue;
    auto t = lk->CamposDef[pos].getTipo();
    if (t != qwCaractere && t != qwHiperTexto) {
      fLKCamposRetorno = v;
      return *this;
    }
  }
  fLKCamposRetorno.clear();
  erro("LKCamposRetorno='" + v + "' n\u00e3o encontrado(s) em '" + lk->Name() + "'");
}

// Accepts either the link table's key field or the display name of one of its indexes.
QWDefineCampos& QWDefineCampos::setLKIndiceConsulta(const std::string& v) {
  auto* lk = dynamic_cast<QWTable*>(fLKTabela);
  if (lk == nullptr || v.empty()) {
    fLKIndiceConsulta = v;
    return *this;
  }
  bool achou = v == lk->getCampoChave();
  for (int i = 0; !achou && i < lk->IndicesDef.Count(); ++i) achou = lk->IndicesDef[i].getDisplayName() == v;
  if (!achou) {
    fLKIndiceConsulta.clear();
    erro("LKIndiceConsulta='" + v + "' n\u00e3o encontrado(s) em '" + lk->Name() + "'");
  }
  fLKIndiceConsulta = v;
  return *this;
}

int QWDefineCampos::getIndiceLK() const {
  if (indiceLK_ == -1) erro("Faltou definir DSLKs para o campo: " + getDisplayName());
  return indiceLK_;
}

// The width of one element, not of the whole field; getTamanhoTotal multiplies it by Elementos.
// The largest Tamanho, 1000, fits the 16-bit cache.
int QWDefineCampos::getTamanhoNoRegistro() {
  if (cacheRegistro_ < 0) cacheRegistro_ = static_cast<int16_t>(larguraNoRegistro(fTipo, fTamanho));
  return cacheRegistro_;
}

namespace {
// Counts characters, not bytes, and takes in every line, the kind and the codes included. The
// default options therefore give 5, from "Check", although the longest label has 3.
int maiorLinha(const std::vector<std::string>& linhas) {
  std::size_t maior = 0;
  for (const auto& l : linhas) maior = std::max(maior, plat::utf8::length(l));
  return static_cast<int>(maior);
}
}  // namespace

int QWDefineCampos::getTamanhoEntrada() {
  if (cacheEntrada_ >= 0) return cacheEntrada_;
  int w;
  switch (fTipo) {
    case qwTexto: w = fTamanhoEntradaExplicito >= 0 ? fTamanhoEntradaExplicito : fTamanho - 1; break;
    case qwCaractere: w = maiorLinha(fOpcoes); break;
    case qwClassificacao: w = fFormato.empty() ? fTamanho : DigFormClassif(fFormato); break;
    // A 0 in the table leaves the width to Tamanho: a qwCodigo field with Tamanho 5 is 5 wide,
    // while qwCNPJ is 14 whatever its Tamanho.
    default: w = larguraEntradaFixa(fTipo) != 0 ? larguraEntradaFixa(fTipo) : fTamanho;
  }
  cacheEntrada_ = static_cast<int16_t>(w);
  return w;
}

// Text uses the full Tamanho here, while entry and report use the entry width: with Tamanho 30 and
// no entry width given, the list has 30 and the other two 29.
int QWDefineCampos::getTamanhoNaConsulta() {
  if (cacheConsulta_ >= 0) return cacheConsulta_;
  int w;
  switch (fTipo) {
    case qwCaractere: w = maiorLinha(fOpcoes); break;
    case qwClassificacao:
      // If the helpers return 8 digits and 5 levels, the list width is 10 and the report width 13.
      // A result of 0 or less falls back to Tamanho - 3, so Tamanho 10 gives 7, and Tamanho 4
      // gives 1, which is raised to the minimum of 3.
      w = DigFormClassif(fFormato) + NivFormClassif(fFormato) - 3;
      if (w <= 0) w = fTamanho - 3;
      if (w < 3) w = 3;
      break;
    default: w = larguraListaFixa(fTipo) != 0 ? larguraListaFixa(fTipo) : fTamanho;
  }
  cacheConsulta_ = static_cast<int16_t>(w);
  return w;
}

int QWDefineCampos::getTamanhoNoRelatorio() {
  if (cacheRelatorio_ >= 0) return cacheRelatorio_;
  int w;
  switch (fTipo) {
    case qwTexto: w = getTamanhoEntrada(); break;
    case qwClassificacao:
      w = DigFormClassif(fFormato) + NivFormClassif(fFormato);
      if (w == 0) w = fTamanho;
      if (w < 3) w = 3;
      break;
    default: w = getTamanhoNaConsulta();
  }
  cacheRelatorio_ = static_cast<int16_t>(w);
  return w;
}

// ---- collection ----

QWDefineCampos& QWDefCampos::Add() { return Insert(Count()); }

// i must lie between 0 and Count(). The items are held by pointer, so references returned earlier
// stay valid when the vector grows or shifts; only positions change, which is why the name index
// is marked out of date.
QWDefineCampos& QWDefCampos::Insert(int i) {
  auto novo = itens_.insert(itens_.begin() + i, std::make_unique<QWDefineCampos>(*this));
  sujo_ = true;
  return **novo;
}

// Destroys the definition, so references to it end here, and later fields move down one position.
void QWDefCampos::Delete(int i) {
  itens_.erase(itens_.begin() + i);
  sujo_ = true;
}

// Rebuilds the list of folded names and positions, keeping it sorted with one entry for a name, as
// the binary search in getPosicaoCampo needs. Unnamed fields are entered under their generated
// name.
void QWDefCampos::atualizarCampos() {
  if (!sujo_) return;
  ordenados_.clear();
  for (int i = 0; i < Count(); ++i) {
    std::string chave = qwre::chaveNome(itens_[static_cast<std::size_t>(i)]->getDisplayName());
    auto it = std::lower_bound(ordenados_.begin(), ordenados_.end(), chave,
                               [](const auto& p, const std::string& k) { return p.first < k; });
    if (it != ordenados_.end() && it->first == chave)
      it->second = i;  // of two names differing only in case, the later field wins
    else
      ordenados_.insert(it, {chave, i});
  }
  sujo_ = false;
}

// The first call after a change pays for the rebuild and later ones only search. The position
// returned holds until a field is inserted or deleted.
int QWDefCampos::getPosicaoCampo(const std::string& nome) {
  atualizarCampos();
  std::string chave = qwre::chaveNome(nome);
  auto it = std::lower_bound(ordenados_.begin(), ordenados_.end(), chave,
                             [](const auto& p, const std::string& k) { return p.first < k; });
  return it != ordenados_.end() && it->first == chave ? it->second : -1;
}
