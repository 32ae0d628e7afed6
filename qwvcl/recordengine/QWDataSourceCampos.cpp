// Field access: reading and storing the fields of the record buffer, display
// texts, memo texts and lookups through the linked data sources.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/AbreArq.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// Clamps an element index to what the field holds, so callers can pass it on without range checks.
// With three elements, 7 becomes 2 and -1 becomes 0. Memo and auto-increment fields count as
// single-element fields here, whatever index is asked for.
int elementoValido(QWDefineCampos& c, int e) {
  if (c.getTipo() == qwHiperTexto || c.getTipo() == qwCodigoAutoInc || c.getTipo() == qwCodigoAutoIncLong) return 0;
  if (e > c.getElementos() - 1) e = c.getElementos() - 1;
  return e < 0 ? 0 : e;
}

// Repeated fields keep one title per element, separated by semicolons: for "Rua;Bairro", element 1
// gives "Bairro" and element 5 gives an empty text. The whole title is the fallback for element 0
// only.
std::string parteTitulo(const std::string& titulo, int elemento) {
  auto partes = plat::split(titulo, ';');
  if (elemento >= 0 && static_cast<std::size_t>(elemento) < partes.size())
    return partes[static_cast<std::size_t>(elemento)];
  return elemento == 0 ? titulo : std::string();
}

// The record buffer holds its texts in code page 1252 while callers work in UTF-8, so texts pass
// through here on the way out and through fromUtf8 in SVC on the way in.
std::string utf8(const std::string& cp) { return plat::cp1252::toUtf8(cp); }

}  // namespace

// Points straight into the record buffer: field offset plus element times element width, so offset
// 20, width 4 and element 2 give byte 28. The pointer lasts only until the buffer is resized or
// cleared, as FechaBD does. The caller must have made sure that a table is set.
uint8_t* QWDataSource::elementoBuffer(int campo, int elemento) {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const std::size_t pos = static_cast<std::size_t>(c.Offset) +
                          static_cast<std::size_t>(elemento) * static_cast<std::size_t>(c.getTamanhoNoRegistro());
  // FechaBD empties the buffer, so a field access on a closed source ends here instead of reading
  // outside the vector.
  if (pos + static_cast<std::size_t>(c.getTamanhoNoRegistro()) > bufferRegistro.size())
    throw plat::Exception("QWErroFinalOpera\u00e7\u00e3o inv\u00e1lida para Arquivo fechado." + GetNameCompForm());
  return bufferRegistro.data() + pos;
}

void QWDataSource::ZerarBytesRegistro(int inicio, int fim) {
  if (estado_ != qwEdit && estado_ != qwInsert)
    throw plat::Exception("QWErroFinalOpera\u00e7\u00e3o inv\u00e1lida fora de edi\u00e7\u00e3o." + GetNameCompForm());
  // Both ends are zero-based and inclusive, and the first and last bytes of the record stay out of
  // reach: in a 100-byte record the range may run from 1 to 98.
  if (inicio < 1 || fim < inicio || static_cast<std::size_t>(fim) + 1 >= bufferRegistro.size())
    throw plat::Exception("QWErroFinalFaixa de bytes inv\u00e1lida: " + std::to_string(inicio) + "-" +
                          std::to_string(fim) + GetNameCompForm());
  std::fill(bufferRegistro.begin() + inicio, bufferRegistro.begin() + fim + 1, uint8_t{0});
}

void QWDataSource::GravarBytesRegistro(int inicio, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const int fim = inicio + static_cast<int>(bytes.size()) - 1;
  // Must come before the copy: it throws on a wrong state or range, so a refused call leaves the
  // record as it was. Four bytes at 10 clear and then fill 10 to 13.
  ZerarBytesRegistro(inicio, fim);  // the state and range checks
  std::copy(bytes.begin(), bytes.end(), bufferRegistro.begin() + inicio);
}

// ---- Reading -----------------------------------------------------------------------

std::optional<std::string> QWDataSource::LerArqMemo(plat::File& arquivo, int64_t posicao) {
  // Read once, straight into the text handed back, and never past the
  // longest entry a text may have: a damaged entry that never ends costs at
  // most that much, whatever the file's length.
  const int64_t tamanho = arquivo.size();
  // Gives no value for an offset outside the file, a failed read or an entry whose end is not
  // found. On success the text still carries both '#' marks, which limparBufferMemo takes off.
  if (posicao < 0 || posicao >= tamanho) return std::nullopt;
  // '#', the text, '#' and the zero.
  const int64_t maximo = std::min<int64_t>(tamanho - posicao, static_cast<int64_t>(kMaximoTextoMemo) + 3);
  std::string saida;
  std::size_t pedido = 8192;
  for (int64_t lido = 0; lido < maximo;) {
    const auto pedir = static_cast<std::size_t>(std::min<int64_t>(maximo - lido, static_cast<int64_t>(pedido)));
    const std::size_t antes = saida.size();
    saida.resize(antes + pedir);
    const int64_t lidos = arquivo.readAt(saida.data() + antes, pedir, posicao + lido);
    // A read of zero bytes counts as a failure too; without that the loop would never advance.
    if (lidos <= 0) return std::nullopt;
    // A read may bring less than was asked for, and the unused tail must go before the search, or
    // its zero bytes could complete a false end mark.
    saida.resize(antes + static_cast<std::size_t>(lidos));
    // The entry ends at the zero byte after a '#', which may have been the
    // last byte of the previous read. One search per read, whatever the
    // text holds (a run of zeros or of '#' costs no more than letters).
    static constexpr char kFim[2] = {'#', '\0'};
    // Steps back one byte so that an end mark split between two reads is found: with '#' at byte
    // 8191 and the zero at 8192, the second search starts at 8191.
    const std::size_t desde = antes > 0 ? antes - 1 : 0;
    if (const void* fim = ::memmem(saida.data() + desde, saida.size() - desde, kFim, sizeof kFim)) {
      // Keeps the closing '#' and drops the zero and whatever was read of the following entries.
      saida.resize(static_cast<std::size_t>(static_cast<const char*>(fim) - saida.data()) + 1);
      return saida;
    }
    // Longer than most texts: room for the longest at once, which costs
    // address space only until read into, and no copy as the text grows.
    if (lido == 0) saida.reserve(static_cast<std::size_t>(maximo));
    lido += lidos;
    // Requests grow from 8 KB to 16 KB, 32 KB and so on up to 1 MB, so short texts cost one small
    // read and long ones few calls.
    pedido = std::min<std::size_t>(pedido * 2, std::size_t{1} << 20);
  }
  return std::nullopt;
}

// The result is true when the entry is damaged, not when it succeeds. "#abc#" becomes "abc" and
// "##" a valid empty text, while a lone "#" or a text lacking either mark is emptied and reported.
// An empty input is not an error.
bool QWDataSource::limparBufferMemo(std::string& texto) {
  if (texto.empty()) return false;
  if (texto.size() < 2 || texto.front() != '#' || texto.back() != '#') {
    texto.clear();
    return true;
  }
  // In place: the text may be megabytes long.
  texto.pop_back();
  texto.erase(0, 1);
  return false;
}

std::string QWDataSource::lerMemo(int campo) {
  const auto m = static_cast<std::size_t>(tabela_->CamposDef[campo].SlotMemo);
  // A text changed during an edit or insert exists only in memory until it is posted, so it wins
  // over the file. While another row is being drawn the slot belongs to the edited record, not to
  // that row, and the file is read instead.
  if (estado_ != qwBrowse && memoAlterado[m] && !desenhandoOutraLinha) return textosMemo[m];
  std::string texto;
  const std::string nome = MontaNomeArq(".QM");
  if (!arquivoMemo.isOpen() && plat::fileExists(nome)) ::AbreArq(arquivoMemo, nome, true, true, tabela_->NomeOpcao);
  if (arquivoMemo.isOpen()) {
    // The record itself holds only a 32-bit offset into the .QM file, not the text. An offset
    // outside that file yields an empty text without a message.
    const int32_t offset = plat::readLE<int32_t>(elementoBuffer(campo, 0));
    if (offset >= 0 && offset < arquivoMemo.size()) {
      std::optional<std::string> lido = LerArqMemo(arquivoMemo, offset);
      if (lido) texto = std::move(*lido);
      // A damaged entry is reported but does not stop the caller, who receives an empty text. The
      // order of the test matters: the marks are checked only if something was read.
      if (!lido || limparBufferMemo(texto)) ShowMensagem("Erro 'QWHiperTexto' na leitura de '" + nome + "'");
    }
    // The memo file stays open between reads only for a read-only source outside controls mode;
    // otherwise each read opens and closes it.
    if (!(somenteLeitura_ && !Controles)) arquivoMemo.close();
  }
  // During an edit or insert the text is kept twice, as the working copy and as it was read.
  // Browsing clears the slot, so no text is carried over to the next record. Drawing another row
  // in mid-edit touches neither, which protects the pending text.
  if (estado_ != qwBrowse && !desenhandoOutraLinha) {
    textosMemo[m] = texto;
    textosMemoLidos[m] = texto;
    memoLido[m] = true;
  } else if (estado_ == qwBrowse) {
    textosMemo[m].clear();
    textosMemoLidos[m].clear();
    memoAlterado[m] = false;
    memoLido[m] = false;
  }
  return texto;
}

// Besides returning the value, this leaves ultimoCampoLido and posicaoOpcao behind, and GT relies
// on both straight after the call. Numbers are stored little-endian at the width of their type.
QWVariant QWDataSource::GV(int campo, int elemento) {
  exigirTabela();
  posicaoOpcao = 0;
  ultimoCampoLido = campo;
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const int e = elementoValido(c, elemento);
  const int largura = c.getTamanhoNoRegistro();
  switch (c.getTipo()) {
    case qwHiperTexto: return utf8(lerMemo(campo));
    case qwCaractere: {
      const auto& opcoes = c.getOpcoes();
      if (opcoes.empty()) return -1;
      const int8_t byte = plat::readLE<int8_t>(elementoBuffer(campo, e));
      // Stored codes sit at the odd indexes of the options, each followed by its label. If index 3
      // holds "0" and index 4 "Nao", a byte of 0 sets posicaoOpcao to 4: one less is the code
      // returned here, and the same number is the index of the label GT shows.
      if (opcoes.size() >= 5)
        for (std::size_t i = 1; i < opcoes.size(); i += 2)
          if (plat::strToIntDef(opcoes[i], 0) == byte) posicaoOpcao = static_cast<int>(i) + 1;
      // A byte that matches no code reads as the first option of the list.
      if (posicaoOpcao == 0) posicaoOpcao = 2;
      return plat::strToIntDef(opcoes[static_cast<std::size_t>(posicaoOpcao - 1)], 0);
    }
    case qwCodigoChar: return static_cast<int>(plat::readLE<int8_t>(elementoBuffer(campo, e)));
    case qwCodigo:
    case qwDataAno:
    case qwCodigoAutoInc: return static_cast<int>(plat::readLE<uint16_t>(elementoBuffer(campo, e)));
    case qwCodigoLong:
    case qwCodigoAutoIncLong:
    case qwData:
    case qwDataMesAno: return static_cast<int>(plat::readLE<int32_t>(elementoBuffer(campo, e)));
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: return plat::readLE<double>(elementoBuffer(campo, e));
    case qwValorDown: return static_cast<double>(plat::readLE<float>(elementoBuffer(campo, e)));
    default: {
      const char* p = reinterpret_cast<const char*>(elementoBuffer(campo, e));
      if (c.getTipo() == qwTexto && largura == 1) return utf8(p[0] ? std::string(1, p[0]) : "");
      // A text that fills its field has no closing zero, so the length is bounded by the field
      // width.
      return utf8(std::string(p, strnlen(p, static_cast<std::size_t>(largura))));
    }
  }
}

QWVariant QWDataSource::GV(const std::string& nome) {
  exigirTabela();
  const int campo = CodCampoTabela(nome);
  if (campo < 0) throw plat::Exception("QWErroFinalCampo '" + nome + "' n\u00e3o encontrado em" + GetNameCompForm());
  // The element set by the two-argument overload serves one read only. It is reset before the
  // read, so a later read by name alone gets element 0.
  const int e = elementoPorNome;
  elementoPorNome = 0;
  return GV(campo, e);
}

QWVariant QWDataSource::GV(const std::string& nome, int elemento) {
  elementoPorNome = elemento;
  return GV(nome);
}

std::string QWDataSource::GetGT(const std::string& texto, int campo, int elemento) {
  std::string t = texto;
  QWDefineCampos& c = tabela_->CamposDef[campo];
  if (c.OnGetGT) c.OnGetGT(elemento, t, this);
  return t;
}

// GV must run first, since the formatting below uses the field and option position it records.
// Empty values skip the formatting but still go through GetGT, so the field's OnGetGT handler can
// supply a text for them.
std::string QWDataSource::GT(int campo, int elemento) {
  const QWVariant v = GV(campo, elemento);
  if (v.texto().empty()) return GetGT({}, campo, elemento);
  QWDefineCampos& c = tabela_->CamposDef[ultimoCampoLido];
  std::string t;
  switch (c.getTipo()) {
    case qwCodigoChar:
    case qwCodigo:
    case qwCodigoLong:
    case qwCodigoAutoInc:
    case qwCodigoAutoIncLong:
    // Zero stands for "not filled in" in code and year fields and is shown as blank.
    case qwDataAno: t = v.inteiro() == 0 ? std::string() : std::to_string(v.inteiro()); break;
    case qwData:
    case qwDataMesAno:
      if (v.inteiro() != 0) {
        try {
          t = FormData(std::to_string(v.inteiro()));
        } catch (const plat::Exception&) {
          t = std::to_string(v.inteiro());  // a number that is no date shows as it is
        }
      }
      break;
    case qwCaractere:
      if (c.getOpcoes().empty())
        t = "-1";
      else if (v.inteiro() != -1 && posicaoOpcao > 0 && static_cast<std::size_t>(posicaoOpcao) < c.getOpcoes().size())
        t = c.getOpcoes()[static_cast<std::size_t>(posicaoOpcao)];
      break;
    case qwValor:
    case qwValorDown:
      // Values closer to zero than 9.9e-7 are shown as a plain "0", without decimals; 0.0000005 is
      // one of them. Larger ones are rounded to the field's decimals.
      t = std::fabs(v.real()) < 9.9e-7 ? "0" : Redondo(v.real(), static_cast<short>(c.getDecimais()));
      break;
    case qwMoeda:
    case qwMoedaSigned: t = FormValor(v.texto(), 2, 2); break;
    case qwCNPJ: t = FormCNPJ(v.texto()); break;
    case qwCPF: t = FormCPF(v.texto()); break;
    case qwCEI: t = FormCEI(v.texto()); break;
    case qwPIS: t = FormPIS(v.texto()); break;
    case qwInscricaoMista: t = FormInscricaoMista(v.texto()); break;
    case qwCRC: t = FormCRC(plat::utf8::upper(v.texto())); break;
    case qwTelefone: t = FormTelefone(v.texto()); break;
    case qwCEP: t = FormCep(v.texto()); break;
    case qwUF: t = plat::utf8::upper(v.texto()); break;
    case qwClassificacao: t = FormClassif(v.texto(), c.getFormato()); break;
    default: t = v.texto();
  }
  return GetGT(t, campo, elemento);
}

std::string QWDataSource::GT(const std::string& nome) {
  exigirTabela();
  const int campo = CodCampoTabela(nome);
  if (campo < 0) throw plat::Exception("QWErroFinalCampo '" + nome + "' n\u00e3o encontrado em " + GetNameCompForm());
  const int e = elementoPorNome;
  elementoPorNome = 0;
  return GT(campo, e);
}

std::string QWDataSource::GT(const std::string& nome, int elemento) {
  elementoPorNome = elemento;
  return GT(nome);
}

// ---- Lookups ---------------------------------------------------------------------------

namespace {
// Prepares the linked data source of field `c` as the lookup reads need it.
void prepararLink(QWDataSource& ds, QWDataSource& link, QWDefineCampos& c) {
  auto* lk = dynamic_cast<QWTable*>(c.getLKTabela());
  std::string indice = c.getChaveLK();
  // An empty index name is used when the lookup key is the linked table's own key field.
  if (lk && plat::sameText(indice, lk->getCampoChave())) indice.clear();
  link.SetIndiceNome(indice);
  link.SetDiaNomeArq(ds.getDiaNomeArq());
  link.SetMesNomeArq(ds.getMesNomeArq());
  link.SetAnoNomeArq(ds.getAnoNomeArq());
  link.SetDiretorioTipo(ds.getDiretorioTipo());
  // With an explicit folder, a linked table that belongs to the main folder keeps its own setting,
  // and other linked tables follow the owner's folder. The handler further down runs last and so
  // overrides either choice.
  if (ds.getDiretorioTipo() == tdsExplicito) {
    if (lk && lk->DiretorioTipo == tdPrincipal) {
      link.SetDiretorioTipo(tdsTabela);
    } else {
      link.SetDiretorioTipo(tdsExplicito);
      link.SetPastaExplicita(ds.GetDiretorio());
    }
  }
  if (c.OnDiretorioLK) {
    std::string pasta;
    c.OnDiretorioLK(pasta, &ds);
    link.SetDiretorioTipo(tdsExplicito);
    link.SetPastaExplicita(pasta);
  }
}
}  // namespace

// The data source returned still belongs to this object and must not be deleted. Slots without a
// link give null, as do indexes out of range.
QWDataSource* QWDataSource::LinkLK(int indice) const {
  if (indice < 0 || indice >= MaxLinks) return nullptr;
  return links[static_cast<std::size_t>(indice)].get();
}

QWVariant QWDataSource::GVLK(const std::string& nomeCampo, const std::string& campoLK, int elemento, int comoTexto,
                             bool usarChave, const QWVariant& chaveDada) {
  exigirTabela();
  const int campo = CodCampoTabela(nomeCampo);
  if (campo < 0)
    throw plat::Exception("QWErroFinal'" + nomeCampo + "' n\u00e3o encontrado em " + tabela_->Name() + "' para" +
                          GetNameCompForm());
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const QWVariant chave = usarChave ? chaveDada : GV(campo, 0);
  const std::string texto = chave.texto();
  // An unfilled key is no error: it comes back as it is and the linked table is not opened. "0"
  // counts as unfilled except in text fields, where it can be a real key.
  if (texto.empty() || (texto == "0" && c.getTipo() != qwTexto)) return chave;
  if (c.getLKTabela() == nullptr || c.getLKCampo().empty()) return std::string();
  const int e = elementoValido(c, elemento);
  QWDataSource& link = *links[static_cast<std::size_t>(c.getIndiceLK())];
  // Closes the link on every way out, the exceptions below included, unless the links are to be
  // kept open. The result is built before this runs, so closing does not disturb it.
  struct Fecha {
    QWDataSource& ds;
    QWDataSource& link;
    ~Fecha() {
      if (!ds.manterLinksAbertos) link.FechaBD();
    }
  } fecha{*this, link};
  // A link that is still open is used with the folder, dates and index it was prepared with;
  // changes made to this source since then reach it only after it is closed.
  if (link.estado() == qwInactive) {
    prepararLink(*this, link, c);
    link.Open(true);
  }
  if (!link.BuscaKeyBD(link.getIndiceNome(), texto, true, true)) {
    throw plat::Exception("'" + c.getTitulo() + "=" + texto + "' n\u00e3o encontrado em '" + link.MontaNomeArq(".QD") +
                          "'");
  }
  const int alvo = link.CodCampoTabela(campoLK);
  if (alvo < 0)
    throw plat::Exception("QWErroFinalCampo '" + campoLK + "' n\u00e3o encontrado em " + link.GetNameCompForm());
  if (comoTexto != 0) return link.GT(alvo, e);
  return link.GV(alvo, e);
}

std::string QWDataSource::GTLK(const std::string& campo, const std::string& campoLK, int elemento) {
  return GVLK(campo, campoLK, elemento, 1).texto();
}

// Unlike GVLK, a missing key is answered with false instead of an exception, and an unfilled key
// passes. The link is closed afterwards even when manterLinksAbertos is set.
bool QWDataSource::VerificaLK(const std::string& chave, const std::string& /*campoLK*/, int campo) {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  if (chave.empty() || (chave == "0" && c.getTipo() != qwTexto)) return true;
  try {
    QWDataSource& link = *links[static_cast<std::size_t>(c.getIndiceLK())];
    struct Fecha {
      QWDataSource& link;
      ~Fecha() { link.FechaBD(); }
    } fecha{link};
    prepararLink(*this, link, c);
    link.Open(true);
    return link.BuscaKeyBD(link.getIndiceNome(), chave, false, true);
  } catch (const std::exception& e) {
    throw plat::Exception(std::string("Erro on VerificaLK. ") + e.what());
  }
}

// ---- Storing ---------------------------------------------------------------------------

void QWDataSource::gravarNoBuffer(int campo, int e, const std::string& t) {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const int largura = c.getTamanhoNoRegistro();
  auto inteiro = [&]() -> int64_t {
    auto v = plat::toInt64(t);
    if (!v) throw plat::Exception("'" + utf8(t) + "' n\u00e3o \u00e9 um valor inteiro v\u00e1lido");
    return *v;
  };
  switch (c.getTipo()) {
    case qwHiperTexto: {
      const auto m = static_cast<std::size_t>(c.SlotMemo);
      std::string texto = plat::trimRight(t);
      // A longer text would be written, and refused as a damaged entry at
      // every read after: refused here, before the post writes anything.
      if (texto.size() > kMaximoTextoMemo)
        throw plat::Exception("'" + (c.getTitulo().empty() ? c.getDisplayName() : c.getTitulo()) +
                              "' excede o tamanho m\u00e1ximo de " + std::to_string(kMaximoTextoMemo >> 20) +
                              " MB em '" + tabela_->NomeOpcao + "' ");
      textosMemo[m] = std::move(texto);
      memoAlterado[m] = true;
      return;
    }
    case qwCaractere:
      if (c.getOpcoes().size() < 5)
        throw plat::Exception("QWErroFinalFalta 'Opcoes' para 'CheckBox'/'ComboBox' ou 'RadioGroup' em" +
                              GetNameCompForm());
      plat::writeLE<int8_t>(elementoBuffer(campo, e), static_cast<int8_t>(plat::strToIntDef(t, 0)));
      return;
    case qwCodigoChar: plat::writeLE<uint8_t>(elementoBuffer(campo, e), static_cast<uint8_t>(inteiro())); return;
    case qwCodigo:
    case qwDataAno:
    case qwCodigoAutoInc: plat::writeLE<uint16_t>(elementoBuffer(campo, e), static_cast<uint16_t>(inteiro())); return;
    case qwCodigoLong:
    case qwCodigoAutoIncLong: plat::writeLE<int32_t>(elementoBuffer(campo, e), static_cast<int32_t>(inteiro())); return;
    case qwData:
    case qwDataMesAno: {
      // A text that does not convert to a date number is stored as 0, the same as an empty date.
      const int32_t data = plat::sameText(t, "0") ? 0 : static_cast<int32_t>(plat::toInt64(ReFormData(t)).value_or(0));
      plat::writeLE<int32_t>(elementoBuffer(campo, e), data);
      return;
    }
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: plat::writeLE<double>(elementoBuffer(campo, e), StrToValor(t)); return;
    case qwValorDown: plat::writeLE<float>(elementoBuffer(campo, e), static_cast<float>(StrToValor(t))); return;
    default: {
      uint8_t* p = elementoBuffer(campo, e);
      if (c.getTipo() == qwTexto && largura == 1) {
        p[0] = t.empty() ? 0 : static_cast<uint8_t>(t[0]);
        return;
      }
      // Clearing first removes the rest of a longer old value: "AB" in a five-byte field leaves
      // three zeros. Longer texts are cut at the field width, and a full field gets no closing
      // zero, which is how GV reads it.
      std::memset(p, 0, static_cast<std::size_t>(largura));
      std::memcpy(p, t.data(), std::min(t.size(), static_cast<std::size_t>(largura)));
    }
  }
}

// Converts, checks and only then stores, so a refused value leaves the record buffer unchanged.
// The order is: empty values, format and limits, lookup, duplicate key, the field's own handler,
// the buffer, and finally the controls.
void QWDataSource::SVC(int campo, int elemento, const QWVariant& valor) {
  if (estado_ != qwInsert && estado_ != qwEdit)
    throw plat::Exception("QWErroFinalOpera\u00e7\u00e3o inv\u00e1lida para Arquivo fechado." + GetNameCompForm());
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const int e = elementoValido(c, elemento);
  const QWTiposCampos tipo = c.getTipo();
  std::string t =
      valor.tipo() == QWVariant::Booleano ? (valor.inteiro() ? "1" : "0") : plat::cp1252::fromUtf8(valor.texto());
  const bool valorNumerico = tipo == qwValor || tipo == qwValorDown || tipo == qwMoeda || tipo == qwMoedaSigned;
  if (valorNumerico)
    for (char& ch : t)
      if (ch == ',') ch = '.';
  bool atualizar = false;
  bool verificar = true;
  // An empty number or date becomes "0" and skips the format, lookup and key checks, so a field
  // can be cleared. The OnValidate handler may still run for it.
  if (t.empty()) {
    switch (tipo) {
      case qwCodigoChar:
      case qwCodigo:
      case qwCodigoLong:
      case qwCodigoAutoInc:
      case qwCodigoAutoIncLong:
      case qwData:
      case qwDataMesAno:
      case qwDataAno:
      case qwValor:
      case qwValorDown:
      case qwMoeda:
      case qwMoedaSigned:
        t = "0";
        verificar = false;
        break;
      default: break;
    }
  }
  auto* lk = dynamic_cast<QWTable*>(c.getLKTabela());
  // Lookups into this table are checked even when validation is switched off, because the user's
  // access is tested along with them.
  const bool lookupEmpresa = lk && lk->Name() == "TBEmpresas" && c.getLKCampo() == "Codigo";
  if (verificar && (validarCampos || lookupEmpresa)) {
    const std::string titulo = parteTitulo(c.getTitulo(), e);
    auto recusa = [&](const std::string& motivo) {
      throw plat::Exception("'" + utf8(t) + "'" + motivo + titulo + "'");
    };
    if (validarCampos) {
      if (tipo == qwCRC || tipo == qwUF)
        for (char& ch : t) ch = static_cast<char>(plat::cp1252::upper(static_cast<unsigned char>(ch)));
      CompletaDatas(t, tipo, campo, e);
      if (!ChavesTabela::ValidaDigitos(t, tipo)) recusa(" cont\u00e9m caractere(s) inv\u00e1lido(s) para o campo '");
      if (chaves().ValidaTamanho(t, tipo, campo) != 0) recusa(" t\u00eam tamanho inv\u00e1lido para o campo '");
      if (!ValidaConteudo(t, tipo, campo)) recusa(" n\u00e3o \u00e9 conte\u00fado v\u00e1lido para o campo '");
      if (!VerificaMaxMin(t, tipo, campo))
        throw plat::Exception("'" + utf8(t) + "' fora de limite para o campo '" + titulo + "'. Informe entre " +
                              QWVariant(c.getMinVal()).texto() + " e " + QWVariant(c.getMaxVal()).texto());
      VerificaLimitesData(t, tipo, campo);
    }
    if (lk && !c.getLKCampo().empty()) {
      if (!VerificaLK(utf8(t), c.getLKCampo(), campo))
        throw plat::Exception("'" + c.getTitulo() + "=" + utf8(t) + "' n\u00e3o encontrado.");
      const int empresa = plat::strToIntDef(t, 0);
      // The range test also protects the array index; a text that is no number becomes 0 and falls
      // outside it.
      if (lookupEmpresa && empresa >= 1 && empresa <= 1000 &&
          vg.EmpresasSemAcesso[static_cast<std::size_t>(empresa)] != 0)
        throw plat::Exception("'" + c.getTitulo() + "=" + utf8(t) + ". Usu\u00e1rio n\u00e3o tem acesso." +
                              GetNameCompForm());
      valorControles = utf8(t);
      Atualiza_Componentes(c.getDisplayName(), valorControles);
      atualizar = true;
    }
    if (validarCampos) {
      const bool vazio = t.empty() || (tipo != qwTexto && t == "0");
      for (int i = 0; i < tabela_->IndicesDef.Count(); ++i) {
        QWDefineIndices& ind = tabela_->IndicesDef[i];
        // Only a key made of this field alone can be tested now. Keys over several fields are
        // passed over, as their other values may not be set yet.
        if (!ind.getChave() || ind.getCampos().find('.') != std::string::npos || ind.getCampos() != c.getNome())
          continue;
        // An empty key in an optional field is not tested, so several records may leave it blank.
        if (vazio && !c.getRequerido()) continue;
        const bool existe = estado_ == qwInsert
                                ? BuscaKeyBD(ind.getDisplayName(), utf8(t), false, true)
                                : BuscaKeyBDEdit(ind.getDisplayName(), utf8(t), false, registroAtual_, true);
        if (existe) throw plat::Exception("Campo Chave '" + ind.getCampos() + "' j\u00e1 existe");
      }
    }
  }
  // Runs for SVI, which turns atualizarControles off, and not for SV, which turns it on. The
  // handler sees a typed value, but t is what gets stored: it can refuse by throwing, while a
  // change to valorControles does not reach the record.
  if (validarCampos && c.OnValidate && !atualizarControles && dispararOnValidate) {
    if ((tipo == qwData || tipo == qwDataMesAno) && !plat::sameText(t, "0"))
      valorControles = ReFormData(t);
    else if (valorNumerico)
      valorControles = StrToValor(t);
    else
      valorControles = utf8(t);
    c.OnValidate(e, valorControles, this);
  }
  gravarNoBuffer(campo, e, t);
  if (atualizarControles || atualizar) {
    valorControles = std::string();
    Atualiza_Componentes(c.getDisplayName(), valorControles);
  }
}

// Stores with control updating off, which lets the OnValidate handler run. A field with a lookup
// still refreshes its controls.
void QWDataSource::SVI(int campo, int elemento, const QWVariant& valor) {
  plat::FlagRestore semAtualizar(atualizarControles, false);
  try {
    SVC(campo, elemento, valor);
  } catch (const std::exception& e) {
    throw plat::Exception(std::string("Erro on SVI.") + e.what());
  }
}

void QWDataSource::SV(const std::string& nome, int elemento, const QWVariant& valor) {
  exigirTabela();
  const int campo = CodCampoTabela(nome);
  if (campo < 0) throw plat::Exception("QWErroFinalCampo '" + nome + "' n\u00e3o encontrado em " + GetNameCompForm());
  // The opposite of SVI: the controls are refreshed after the store and OnValidate is skipped.
  plat::FlagRestore atualizando(atualizarControles, true);
  try {
    SVC(campo, elemento, valor);
  } catch (const std::exception& e) {
    throw plat::Exception("Erro no SV - Tabela: " + tabela_->Name() + " - " + e.what());
  }
}

// ---- DOS texts ---------------------------------------------------------------------------

namespace {
// The 48 letters and their codes in the DOS code page of the old files (850,
// except the 'Ë', which those files keep at 7F).
constexpr unsigned char kLetrasWindows[48] = {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9, 0xC1, 0xC9,
                                              0xCD, 0xD3, 0xDA, 0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE4, 0xEB, 0xEF, 0xF6,
                                              0xFC, 0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE3, 0xF5, 0xC3, 0xD5, 0xE2, 0xEA,
                                              0xEE, 0xF4, 0xFB, 0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xC7, 0xE7, 0xAA, 0xBA};
// Paired by position with the table above, so both must keep the same order and length: 0xE1 at
// index 0 there corresponds to 0xA0 here.
constexpr unsigned char kLetrasDos[48] = {0xA0, 0x82, 0xA1, 0xA2, 0xA3, 0x85, 0x8A, 0x8D, 0x95, 0x97, 0xB5, 0x90,
                                          0xD6, 0xE0, 0xE9, 0xB7, 0xD4, 0xDE, 0xE3, 0xEB, 0x84, 0x89, 0x8B, 0x94,
                                          0x81, 0x8E, 0x7F, 0xD8, 0x99, 0x9A, 0xC6, 0xE4, 0xC7, 0xE5, 0x83, 0x88,
                                          0x8C, 0x93, 0x96, 0xB6, 0xD2, 0xD7, 0xE2, 0xEA, 0x80, 0x87, 0xA6, 0xA7};
}  // namespace

// Direction 1 goes from Windows to DOS, any other value the reverse. Convert a text only once:
// 0xDA becomes 0xE9, which a second pass would take for another letter and turn into 0x82.
void QWDataSource::Converte_Textos_DOS(std::string& texto, int direcao) {
  const unsigned char* de = direcao == 1 ? kLetrasWindows : kLetrasDos;
  const unsigned char* para = direcao == 1 ? kLetrasDos : kLetrasWindows;
  for (char& c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) break;
    // The limit is 127 and not 128 because 7F is one of the DOS codes in the table. Higher bytes
    // without an entry stay as they are.
    if (b < 127) continue;
    for (int i = 0; i < 48; ++i)
      if (de[i] == b) {
        c = static_cast<char>(para[i]);
        break;
      }
  }
}
