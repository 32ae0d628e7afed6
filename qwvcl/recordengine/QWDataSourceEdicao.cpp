// The write path: insert, edit, post, delete and cancel, the checks a post
// runs, auto-increment numbers, memo texts and the record locks.
//
// Every change of the data file, the memo file, the deleted list and the
// index files happens while this data source holds the data file open for
// writing, which denies writes to every other program: that hold is what
// serialises the writers of a table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/AbreArq.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "qwvcl/recordengine/QWControles.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWRegistroEdicao.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

constexpr uint32_t kBaseBloqueio = 2000000000u;
const char* const kExcluidoPorOutro = "Registro corrente foi exclu\u00eddo por outro procedimento/usu\u00e1rio.";

}  // namespace

ContextoRegistroEdicao QWDataSource::contextoRegistro() const {
  ContextoRegistroEdicao c;
  c.atualizaControles = atualizarControles;
  c.Controles = Controles;
  c.classeDono = classeDono;
  c.nomeDono = dono_;
  c.arquivoDados = nomeArquivo.empty() ? MontaNomeArq(".QD") : nomeArquivo;
  return c;
}

void QWDataSource::chamarSemControles(const QWNotifyEvent& evento) {
  if (!evento) return;
  plat::FlagRestore semControles(Controles, false);
  evento(this);
}

// ---- Insert -----------------------------------------------------------------------------

void QWDataSource::Insert() {
  exigirTabela();
  tabela_->exigirGravacao();
  if (!tabela_->PermiteInclusao)
    throw plat::Exception("Configura\u00e7\u00e3o de acesso n\u00e3o permite inclus\u00e3o em '" + tabela_->NomeOpcao +
                          "'");
  VerificaLimitesDataNomeArquivo();
  dispararEvento(BeforeInsert, &QWTable::BeforeInsert);
  if (estado_ != qwBrowse)
    throw plat::Exception("QWErroFinalPara 'Insert' estado deve ser 'qwBrowse'." + GetNameCompForm());
  bool falhouCampo = false;
  try {
    {
      plat::FlagRestore inserindo(atualizandoInsercao, true);
      Refresh(false);
    }
    CloseInterno();
    SetState(qwInsert);
    preenchendoPadroes = true;
    for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
      QWDefineCampos& c = tabela_->CamposDef[k];
      const QWTiposCampos tipo = c.getTipo();
      const int n = std::max(1, c.getElementos());
      const auto largura = static_cast<std::size_t>(c.getTamanhoNoRegistro());
      if (tipo == qwCodigoAutoInc || tipo == qwCodigoAutoIncLong || (c.getLimpaInsert() && tipo != qwHiperTexto)) {
        std::memset(bufferRegistro.data() + c.Offset, 0, largura * static_cast<std::size_t>(n));
        continue;
      }
      if (tipo == qwHiperTexto) {
        // The post writes a fresh entry for the new record; the trailing
        // blank makes the text count as set and is dropped when written.
        try {
          if (c.getLimpaInsert()) {
            plat::writeLE<int32_t>(bufferRegistro.data() + c.Offset, -1);
            SVI(k, 0, std::string());
          } else {
            SVI(k, 0, GV(k, 0).texto() + " ");
          }
        } catch (const std::exception& e) {
          plat::writeLE<int32_t>(bufferRegistro.data() + c.Offset, -1);
          ShowMensagem(e.what());
        }
        continue;
      }
      for (int e = 0; e < n; ++e) {
        const QWVariant v = GV(k, e);
        std::string texto;
        bool guardar = true;
        switch (tipo) {
          case qwData:
          case qwDataMesAno:
            guardar = v.inteiro() != 0;
            if (guardar) texto = FormDataSB(std::to_string(v.inteiro()));
            break;
          case qwCodigoChar:
          case qwCodigo:
          case qwCodigoLong:
          case qwDataAno:
            guardar = v.inteiro() != 0;
            texto = std::to_string(v.inteiro());
            break;
          case qwValor:
          case qwValorDown:
            guardar = std::fabs(v.real()) > 9.9e-7;
            texto = Redondo(v.real(), static_cast<short>(c.getDecimais()));
            break;
          case qwMoeda:
          case qwMoedaSigned:
            guardar = std::fabs(v.real()) > 0.0099;
            texto = Redondo(v.real(), 2);
            break;
          case qwCaractere: texto = std::to_string(v.inteiro()); break;
          default: texto = v.texto();
        }
        if (!guardar) continue;
        try {
          SVI(k, e, texto);
        } catch (const std::exception& erro) {
          std::memset(bufferRegistro.data() + c.Offset + largura * static_cast<std::size_t>(e), 0, largura);
          falhouCampo = true;
          ShowMensagem(erro.what());
        }
      }
    }
    preenchendoPadroes = false;
    destacado_ = false;
    valorControles = QWVariant();
    Atualiza_Componentes(std::string(), valorControles);
    FocaPrimeiroControle(std::string(), 0);
    dispararEvento(AfterInsert, &QWTable::AfterInsert);
  } catch (...) {
    preenchendoPadroes = false;
    if (!falhouCampo) SetState(qwBrowse);
    throw;
  }
}

// ---- Edit -----------------------------------------------------------------------------------

void QWDataSource::verificarOutroUsuario(bool eliminacao) {
  const int32_t antes = registroAtual_;
  {
    plat::FlagRestore semAntesLer(BeforeRead, nullptr);
    plat::FlagRestore semDepoisLer(AfterRead, nullptr);
    plat::FlagRestore semControles(semAtualizarControles, true);
    Refresh(false);
  }
  if (registroAtual_ == antes) return;
  const int pos = posicaoNaVista(antes);
  if (pos >= 0) {
    posicaoAtual_ = pos;
    if (eliminacao) Refresh(true);
    throw plat::Exception("Registro corrente ser\u00e1 atualizado, pois foi alterado(ordem) por outro usu\u00e1rio.");
  }
  if (eliminacao) Refresh(true);
  throw plat::Exception("Elimina\u00e7\u00e3o efetuada por outro usu\u00e1rio. Registro corrente modificado.");
}

void QWDataSource::Edit() {
  exigirTabela();
  tabela_->exigirGravacao();
  if (!tabela_->PermiteAlteracao && estado_ == qwBrowse)
    throw plat::Exception("Configura\u00e7\u00e3o de acesso n\u00e3o permite altera\u00e7\u00e3o em '" +
                          tabela_->NomeOpcao + "'");
  if (registroAtual_ == -1) return;
  if (Controles && estado_ == qwBrowse && !atualizandoInsercao && verificarOutrosUsuarios) verificarOutroUsuario(false);
  if (estado_ != qwInsert) verificarLimitesDatasRegistro();
  const Estados inicial = estado_;
  if (estado_ == qwBrowse) {
    imagemAnterior = bufferRegistro;
    const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
    for (int i = 0; i < total; ++i) {
      chavesAnteriores[static_cast<std::size_t>(i)] = comporChave(i);
      chaveAlterada[static_cast<std::size_t>(i)] = false;
    }
    VerificaLimitesDataNomeArquivo();
    dispararEvento(BeforeEdit, &QWTable::BeforeEdit);
    if (Controles && !atualizandoInsercao)
      QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(contextoRegistro(), true, registroAtual_);
  }
  if (estado_ != qwInsert) SetState(qwEdit);
  if (inicial == qwBrowse) {
    // The control being typed into is spared.
    valorControles = QWVariant();
    Atualiza_Componentes("-1", valorControles);
    // The field the user is in shows its whole text again, ready to be
    // typed over; not while that control's own change asked for the edit.
    if (Controles && verificarOutrosUsuarios && formularioDono) {
      QWControle* ativo = formularioDono->ActiveControl();
      if (ativo && !ativo->descendente && !ativo->ocupado &&
          (ativo->Classe() == ClasseControle::QWEdit || ativo->Classe() == ClasseControle::QWMemo))
        ativo->SelecionarTudo();
      // An editable grid shows the row's new state (its indicator, the
      // in-cell editor).
      if (ativo && ativo->Classe() == ClasseControle::QWGridEdit) ativo->Invalidate();
    }
  }
  if (inicial != qwEdit) dispararEvento(AfterEdit, &QWTable::AfterEdit);
}

// ---- Checks of the post --------------------------------------------------------------------

void QWDataSource::atualizarCampoEmFoco() {
  // Most controls store their value when they lose the focus; a post made
  // while one still has it (a key of the form, a menu) would lose what was
  // typed, so every bound control's value is stored here first.
  if (!Controles || !verificarOutrosUsuarios || !formularioDono) return;
  for (QWControle* pc : formularioDono->Components()) {
    QWControle& c = *pc;
    if (c.QWDS != this) continue;
    const int item = c.GetItemTB();
    if (item < 0) continue;
    const QWDefineCampos& f = tabela_->CamposDef[item];
    // The code of the pair of item i of the field's options; nothing to
    // store when no item is chosen.
    auto codigoDoItem = [&](int i) -> std::optional<int64_t> {
      const auto& o = f.getOpcoes();
      const std::size_t linha = 2 * static_cast<std::size_t>(i) + 1;
      if (i < 0 || linha >= o.size()) return std::nullopt;
      return plat::strToIntDef(o[linha], 0);
    };
    switch (c.Classe()) {
      case ClasseControle::QWEdit:
        if (!c.Focused()) break;
        try {
          SVI(item, c.QWDSElemento, c.Texto());
        } catch (const std::exception& e) {
          c.SelecionarTudo();
          throw plat::Exception(e.what());
        }
        break;
      case ClasseControle::QWCheckBox:
        if (!c.descendente) SVI(item, c.QWDSElemento, c.Checked() ? 1 : 0);
        break;
      case ClasseControle::QWComboBox:
        if (!c.Visible()) break;
        if (c.EstiloEditavel()) {
          SVI(item, c.QWDSElemento, c.Texto());
        } else if (auto codigo = codigoDoItem(c.ItemIndex())) {
          SVI(item, c.QWDSElemento, *codigo);
        }
        break;
      case ClasseControle::QWRadioGroup:
        if (c.descendente) break;
        if (auto codigo = codigoDoItem(c.ItemIndex())) SVI(item, c.QWDSElemento, *codigo);
        break;
      case ClasseControle::QWMemo:
        if (c.Visible()) SVI(item, 0, c.Texto());
        break;
      default: break;
    }
  }
}

void QWDataSource::executarValidacoes() {
  if (!validarCampos) return;
  for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    const int n = std::max(1, c.getElementos());
    if (c.getRequerido() && c.getTipo() != qwCodigoAutoInc && c.getTipo() != qwCodigoAutoIncLong) {
      for (int e = 0; e < n; ++e) {
        const std::string t = GT(c.getDisplayName(), e);
        if (semVerificarRequeridos) continue;
        const bool vazio = t.empty() || (c.getTipo() != qwTexto && (t == "0" || t == "0,00"));
        if (!vazio) continue;
        std::string titulo;
        auto partes = plat::split(c.getTitulo(), ';');
        if (static_cast<std::size_t>(e) < partes.size()) titulo = partes[static_cast<std::size_t>(e)];
        if (c.getTitulo().empty()) titulo = c.getDisplayName();
        FocaPrimeiroControle(c.getDisplayName(), e);
        throw plat::Exception("'" + titulo + "' deve ter conte\u00fado em '" + tabela_->NomeOpcao + "' ");
      }
    }
    if (c.OnValidate)
      for (int e = 0; e < n; ++e) {
        QWVariant v = GV(k, e);
        c.OnValidate(e, v, this);
      }
  }
}

void QWDataSource::executarValidacoesLK() {
  if (!validarCampos) return;
  for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    if (c.getLKTabela() == nullptr || c.getLKCampo().empty()) continue;
    const std::string valor = GV(k, 0).texto();
    if (!VerificaLK(valor, c.getLKCampo(), k))
      throw plat::Exception("'" + c.getTitulo() + "=" + valor + "' n\u00e3o encontrado.");
  }
  for (int i = 0; i < std::min(tabela_->IndicesDef.Count(), MaxIndices); ++i) {
    QWDefineIndices& ind = tabela_->IndicesDef[i];
    if (!ind.getPermanente() || !ind.getChave()) continue;
    std::string busca;
    const int partes = std::max(1, ind.QuantidadeCampos);
    for (int p = 0; p < partes; ++p) {
      const int campo = ind.PosicaoCampos[static_cast<std::size_t>(p)];
      QWDefineCampos& c = tabela_->CamposDef[campo];
      std::string v = GV(campo, 0).texto();
      if ((c.getTipo() == qwData || c.getTipo() == qwDataMesAno) && v != "0") {
        try {
          v = FormDataSB(v);
        } catch (const plat::Exception&) {
          // not a date: searched as it is
        }
      }
      if (p > 0) busca += ";";
      busca += v;
    }
    // The emptiness of a key is judged by its first field.
    QWDefineCampos& primeiro = tabela_->CamposDef[ind.PosicaoCampos[0]];
    const bool vazio = (busca.empty() && primeiro.getTipo() != qwTexto) || busca == " 0 ";
    if (vazio && !primeiro.getRequerido()) continue;
    const bool existe = estado_ == qwInsert ? BuscaKeyBD(ind.getDisplayName(), busca, false, true)
                                            : BuscaKeyBDEdit(ind.getDisplayName(), busca, false, registroAtual_, true);
    if (existe) throw plat::Exception("Campo Chave '" + ind.getCampos() + "' j\u00e1 existe.");
  }
}

void QWDataSource::setarCampoAutoInc(int64_t posicao) {
  for (int k : camposAutoInc) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    int64_t numero = posicao / tamanhoRegistro_ + 1;
    if (plat::sameText(c.getDisplayName(), tabela_->getCampoChave())) {
      const int d = tabela_->getCampoChaveDigitos();
      if ((d == 1 || d == 2) && tabela_->OnCalcDigChave) {
        std::string texto = std::to_string(numero);
        tabela_->OnCalcDigChave(texto);
        const int64_t r = plat::toInt64(texto).value_or(0);
        const int64_t escala = d == 1 ? 10 : 100;
        if (r < numero * escala || r > numero * escala + escala - 1)
          throw plat::Exception("Erro no c\u00e1lculo de digitos no evento 'OnCalcDigChave' tabela " + tabela_->Name());
        numero = r;
      } else if (d == 1 || d == 2) {
        throw plat::Exception("Falta evento 'OnCalcDigChave' para tabela " + tabela_->Name());
      } else if (d > 9) {
        numero = CalcDigitos(static_cast<int>(numero), static_cast<short>(d - 10));
      }
    }
    if (tabela_->getCampoChaveDigitos() == 13 && estado_ == qwEdit) continue;
    uint8_t* p = bufferRegistro.data() + c.Offset;
    if (c.getTipo() == qwCodigoAutoInc)
      plat::writeLE(p, static_cast<uint16_t>(numero));
    else
      plat::writeLE(p, static_cast<int32_t>(numero));
  }
}

// ---- Memo texts -------------------------------------------------------------------------------

int64_t QWDataSource::gravarHiperTexto() {
  if (camposMemo.empty()) return -1;
  const std::string nome = MontaNomeArq(".QM");
  arquivoMemo.close();
  plat::CloseOnExit fecha{arquivoMemo};
  AbreArq(arquivoMemo, nome, false, false);
  int64_t fim = arquivoMemo.size();
  if (fim < 0) throw plat::Exception("QWErroFinalErro de Leitura em Disco: " + nome);
  // The header and every entry of this post go out in one write at the end,
  // so a failure leaves no partial entry for an offset to point at.
  std::string novo;
  if (fim == 0) novo = std::string("##\0", 3);
  for (int k : camposMemo) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    const auto m = static_cast<std::size_t>(c.SlotMemo);
    uint8_t* p = bufferRegistro.data() + c.Offset;
    bool gravar = estado_ == qwInsert;
    if (!gravar && memoAlterado[m]) {
      if (!memoLido[m]) {
        memoLido[m] = true;
        const int32_t offset = plat::readLE<int32_t>(p);
        std::string lido;
        if (offset != -1 && offset >= 0 && offset < fim) {
          std::optional<std::string> entrada = LerArqMemo(arquivoMemo, offset);
          if (entrada) lido = std::move(*entrada);
          if (!entrada || limparBufferMemo(lido))
            ShowMensagem("Erro 'QWHiperTexto' na leitura para compara\u00e7\u00e3o de '" + nome + "'.");
        }
        textosMemoLidos[m] = lido;
      }
      gravar = plat::trimRight(textosMemo[m]) != plat::trimRight(textosMemoLidos[m]);
    }
    if (!gravar) continue;
    const std::string texto = plat::trimRight(memoAlterado[m] ? textosMemo[m] : std::string());
    // A reader ends the entry at the first '#' followed by a zero byte: the
    // rest of such a text would be lost without a word.
    if (texto.find(std::string_view("#\0", 2)) != std::string::npos)
      throw plat::Exception("'" + (c.getTitulo().empty() ? c.getDisplayName() : c.getTitulo()) +
                            "' cont\u00e9m '#' seguido de caractere nulo, que n\u00e3o pode ser gravado em '" +
                            tabela_->NomeOpcao + "'");
    // The record holds the entry's offset in 32 bits, read as signed: an
    // entry starting past 2 GiB would read back empty, past 4 GiB as
    // another record's text.
    const int64_t inicio = fim + static_cast<int64_t>(novo.size());
    if (inicio > std::numeric_limits<int32_t>::max())
      throw plat::Exception("QWErroFinalErro de Grava\u00e7\u00e3o em Disco: " + nome +
                            " atingiu o tamanho m\u00e1ximo de arquivo de textos (2 GB)");
    plat::writeLE(p, static_cast<int32_t>(inicio));
    novo += '#';
    novo += texto;
    novo += '#';
    novo += '\0';
  }
  if (novo.empty()) return -1;
  try {
    Grava(arquivoMemo, fim, novo.data(), novo.size(), nome, true);
  } catch (...) {
    arquivoMemo.truncate(fim);  // no half entry left at the end
    throw;
  }
  return fim;
}

// ---- Taking a failed change back ---------------------------------------------------------------------

bool QWDataSource::regravarIndice(int indice) noexcept {
  try {
    const std::string& nome = indices_.arquivo(indice);
    plat::File f;
    if (nome.empty() || f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) != plat::OpenStatus::Ok)
      return false;
    const auto& lista = indices_.lista(indice);
    const auto n = static_cast<int64_t>(lista.size() * sizeof(int32_t));
    // Over what is there, then cut: a stop in between leaves an entry twice,
    // which the next open rebuilds. On a full disk the file's own blocks
    // take it, but for the one entry it may have lost.
    return (n == 0 || f.writeAt(lista.data(), static_cast<std::size_t>(n), 0) == n) && f.truncate(n);
  } catch (...) {
    return false;
  }
}

void QWDataSource::desfazerGravacao(const GravacaoFeita& g) noexcept {
  try {
    forcarAtualizacaoRegistros();
    cargaExata_ = cargaExataAntesDaGravacao_ = false;
    // A record written over goes back first: the indexes then go back to
    // the keys it holds again. When it cannot, they are rebuilt from the
    // record as the file holds it.
    bool registroDeVolta = true;
    if (g.registroTocado && !g.anterior.empty())
      registroDeVolta = arquivoDados.writeAt(g.anterior.data(), g.anterior.size(), g.posicao) ==
                        static_cast<int64_t>(g.anterior.size());
    if (g.indicesTocados) {
      const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
      for (int i = 0; i < total; ++i) {
        if (!tabela_->IndicesDef[i].getPermanente() || !chaveAlterada[static_cast<std::size_t>(i)]) continue;
        const int incluida = indices_.incluida(i), retirada = indices_.retirada(i);
        if (incluida == -1 && retirada == -1) continue;
        auto& lista = indices_.lista(i);
        bool exato = registroDeVolta && incluida != -2 && retirada != -2;
        if (exato && incluida >= 0) {
          exato = static_cast<std::size_t>(incluida) < lista.size() &&
                  lista[static_cast<std::size_t>(incluida)] == g.registro;
          if (exato) lista.erase(lista.begin() + incluida);
        }
        if (exato && retirada >= 0) {
          exato = static_cast<std::size_t>(retirada) <= lista.size();
          if (exato) lista.insert(lista.begin() + retirada, g.registro);
        }
        // An index that cannot be put back is not trusted: without it the
        // next open rebuilds it from the data file (a reader in memory).
        if (!exato || !regravarIndice(i)) plat::removeFile(indices_.arquivo(i));
      }
    }
    if (g.acrescentado) arquivoDados.truncate(g.posicao);
    // A record that stayed changed keeps what it points at: the memo
    // entries it names, and the reserved entry that makes the next open
    // take the deleted list from the flags.
    if (!registroDeVolta) return;
    const auto cortar = [&](const std::string& extensao, int64_t tamanho) {
      if (tamanho < 0) return;
      plat::File f;
      if (f.open(MontaNomeArq(extensao), plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) ==
          plat::OpenStatus::Ok)
        f.truncate(tamanho);
    };
    cortar(".QE", g.excluidosAntes);
    cortar(".QM", g.memoAntes);
  } catch (...) {
    // What could not be taken back is what the next open repairs.
  }
}

// ---- Post ------------------------------------------------------------------------------------------

void QWDataSource::Post() {
  exigirTabela();
  if (estado_ != qwEdit && estado_ != qwInsert)
    throw plat::Exception("QWErroFinalN\u00e3o \u00e9 possivel gravar se o estado do DataSource n\u00e3o "
                          "for 'Edi\u00e7\u00e3o' ou 'Inclus\u00e3o'. " +
                          GetNameCompForm());
  if (estado_ == qwEdit && registroAtual_ < 0)
    throw plat::Exception("QWErroFinalErro no Controle de Arquivo. " + GetNameCompForm());
  plat::FlagRestore gravandoAgora(gravando, true);
  atualizarCampoEmFoco();
  if (ganchoAntesGravar) ganchoAntesGravar(this);
  dispararEvento(BeforePost, &QWTable::BeforePost);
  executarValidacoes();
  const bool editando = estado_ == qwEdit;
  const int32_t registro = registroAtual_;
  // The record as the caller left it: a post that fails leaves it so (the
  // memo offsets and numbers it filled in pointed at what it took back).
  const std::vector<uint8_t> gravar = bufferRegistro;
  try {
    // Opening rebuilds a stale view, which reads records into the buffer:
    // the record being posted is kept aside meanwhile. In controls mode
    // another program may have written since, within the file times'
    // resolution, so the view is always rebuilt.
    CloseInterno();
    if (Controles) forcarAtualizacaoRegistros();
    Open(false);
    bufferRegistro = gravar;
    registroAtual_ = registro;
    if (ganchoAntesValidarLK) chamarSemControles(ganchoAntesValidarLK);
    executarValidacoesLK();
    bufferRegistro = gravar;
    const int64_t tamanho = arquivoDados.size();
    if (tamanho < 0) throw plat::Exception("QWErroFinalErro de Leitura em Disco: " + nomeArquivo);
    // Record numbers are 32-bit: a file of one record more than they count
    // is refused by every open after.
    if (!editando && tamanho / tamanhoRegistro_ >= std::numeric_limits<int32_t>::max())
      throw plat::Exception("QWErroFinalErro de Grava\u00e7\u00e3o em Disco: " + nomeArquivo +
                            " atingiu a quantidade m\u00e1xima de registros");
    GravacaoFeita feito;
    feito.registro = registro;
    feito.posicao = editando ? static_cast<int64_t>(registro) * tamanhoRegistro_ : tamanho;
    const int64_t posicao = feito.posicao;
    setarCampoAutoInc(posicao);
    const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
    if (editando) {
      // As stored, to be put back should a later write fail.
      feito.anterior.resize(static_cast<std::size_t>(tamanhoRegistro_));
      lerDoArquivo(arquivoDados, posicao, feito.anterior.data(), feito.anterior.size(), nomeArquivo, true);
    }
    if (editando && tabela_->PossuiExcluido) {
      // Always, not only in controls mode: an edit must never bring back a
      // record another program deleted meanwhile.
      std::vector<uint8_t> copia = feito.anterior;
      desembaralhar(copia.data(), "Arquivo : ");
      if (copia[posFlag] == 1) throw plat::Exception(kExcluidoPorOutro);
    }
    if (tabela_->PossuiExcluido && bufferRegistro[posFlag] != 1) bufferRegistro[posFlag] = 0;
    if (OnPost) chamarSemControles(OnPost);
    struct LimpaChaves {
      std::array<bool, MaxMemos>& c;
      ~LimpaChaves() { c.fill(false); }
    } limpaChaves{chaveAlterada};
    try {
      feito.memoAntes = gravarHiperTexto();
      // An edit that changes a key leaves the indexes without the record
      // before the record is written: a program stopped in between leaves
      // them short, which the next open sees and repairs.
      feito.indicesTocados = true;
      retirarDosIndices(registro, editando);
      std::vector<uint8_t> imagem = bufferRegistro;
      if (tabela_->EmbaralhaRegistros) EmbaralhaRegistro(imagem.data(), tamanhoRegistro_);
      feito.acrescentado = !editando;
      feito.registroTocado = editando;
      Grava(arquivoDados, posicao, imagem.data(), imagem.size(), nomeArquivo, true);
      tamanhoArquivo = arquivoDados.size();
      if (ganchoGravacaoGlobal) chamarSemControles(ganchoGravacaoGlobal);
      ultimoGravado = editando ? registro : static_cast<int32_t>(tamanhoArquivo / tamanhoRegistro_ - 1);
      feito.registro = ultimoGravado;
      incluirNoIndice(ultimoGravado);
    } catch (...) {
      desfazerGravacao(feito);
      throw;
    }
    acompanharGravacao(ultimoGravado);
    CloseInterno();
    // Still in the posting state, which tells the log insert from change.
    if (GravaLog) vg.IncluiLog(this, ultimoGravado, std::string(), std::string());
    if (editando) {
      try {
        QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(contextoRegistro(), false, registro);
      } catch (...) {
        // The entry goes when this user's program ends; the change stands.
      }
    }
  } catch (const std::exception& e) {
    CloseInterno();
    forcarAtualizacaoRegistros();
    bufferRegistro = gravar;
    for (auto& t : textosMemoLidos) t.clear();
    memoLido.fill(false);
    throw plat::Exception("Erro on Post. " + GetNameCompForm() + " " + e.what());
  }
  SetState(qwBrowse);
  // The view the post made stale is built again to find the record in it.
  // The change is stored: a read that fails now is not the post's failure
  // (told so, a caller would store it again); the next access reads again
  // and reports.
  const std::vector<uint8_t> posto = bufferRegistro;
  try {
    abrirParaLeitura();
    // Not in it, the record read next is the position's, or the one a key
    // search found outside the view when that is the one posted.
    const int pos = posicaoNaVista(ultimoGravado);
    if (pos >= 0) SetPosicaoAtual(pos);
    CloseInterno();
    Refresh(false);
  } catch (const std::exception&) {
    CloseInterno();
    forcarAtualizacaoRegistros();
    bufferRegistro = posto;
  }
  if (ganchoDepoisGravar) ganchoDepoisGravar(this);
  dispararEvento(AfterPost, &QWTable::AfterPost);
}

// ---- Delete ----------------------------------------------------------------------------------------

bool QWDataSource::Delete(bool confirmar) {
  exigirTabela();
  tabela_->exigirGravacao();
  if (!tabela_->PermiteEliminacao)
    throw plat::Exception("Configura\u00e7\u00e3o de acesso n\u00e3o permite elimina\u00e7\u00e3o em '" +
                          tabela_->NomeOpcao + "'");
  if (Controles && estado_ == qwBrowse && registroAtual_ >= 0) verificarOutroUsuario(true);
  verificarLimitesDatasRegistro();
  VerificaLimitesDataNomeArquivo();
  if (!tabela_->Exclusao || registroAtual_ < 0 || estado_ != qwBrowse) {
    plat::ui::beep();
    return false;
  }
  if (tabela_->MensDelete.empty()) tabela_->MensDelete = "Confirma Elimina\u00e7\u00e3o?";
  if (confirmar) {
    plat::ui::beep();
    plat::ui::MessageRequest pergunta;
    pergunta.title = "Mensagem";
    pergunta.text = tabela_->MensDelete;
    pergunta.icon = plat::ui::Icon::Question;
    pergunta.buttons = plat::ui::Yes | plat::ui::No;
    pergunta.defaultButton = plat::ui::No;
    if (plat::ui::showMessage(pergunta) != plat::ui::Yes) {
      Refresh(false);
      return false;
    }
  }
  const int32_t registro = registroAtual_;
  const bool registrar = Controles;
  if (registrar) QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(contextoRegistro(), true, registro);
  struct Libera {
    QWDataSource& ds;
    bool ativo;
    int32_t registro;
    ~Libera() {
      if (!ativo) return;
      try {
        QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds.contextoRegistro(), false, registro);
      } catch (...) {
        // The entry goes when this user's program ends; the delete stands.
      }
    }
  } libera{*this, registrar, registro};
  dispararEvento(BeforeDelete, &QWTable::BeforeDelete);
  bool acompanhou = false;
  try {
    CloseInterno();
    // A data file held for writing since it was opened has had no other
    // writer: the view is current. Otherwise it is read again.
    if (Controles || !arquivoDados.isOpen() || arquivoDados.readOnly()) forcarAtualizacaoRegistros();
    Open(false);
    registroAtual_ = registro;
    const int64_t posicao = static_cast<int64_t>(registro) * tamanhoRegistro_;
    const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
    std::vector<uint8_t> lido(static_cast<std::size_t>(tamanhoRegistro_));
    lerDoArquivo(arquivoDados, posicao, lido.data(), lido.size(), nomeArquivo, true);
    GravacaoFeita feito;
    feito.registro = registro;
    feito.posicao = posicao;
    feito.anterior = lido;
    desembaralhar(lido.data(), "Arquivo : ");
    if (tabela_->PossuiExcluido && lido[posFlag] == 1) {
      CloseInterno();
      throw plat::Exception(kExcluidoPorOutro);
    }
    // The reserved entry goes in only once the record is known to be live, so
    // a refused delete leaves no unfinished entry behind.
    feito.excluidosAntes = ajustarMarcadorExclusao(true);
    // Keys of the record as it was, to take it out of every index.
    const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
    struct LimpaChaves {
      std::array<bool, MaxMemos>& c;
      ~LimpaChaves() { c.fill(false); }
    } limpaChaves{chaveAlterada};
    try {
      imagemAnterior = lido;
      if (OnDelete) chamarSemControles(OnDelete);
      if (ganchoGravacaoGlobal) chamarSemControles(ganchoGravacaoGlobal);
      SetState(qwDelete);
      bufferRegistro = lido;
      limparBuffer();
      for (int k : camposMemo) plat::writeLE<int32_t>(bufferRegistro.data() + tabela_->CamposDef[k].Offset, -1);
      if (tabela_->PossuiExcluido) bufferRegistro[posFlag] = 1;
      std::vector<uint8_t> imagem = bufferRegistro;
      if (tabela_->EmbaralhaRegistros) EmbaralhaRegistro(imagem.data(), tamanhoRegistro_);
      // The indexes lose the record before it is marked: a program stopped
      // in between leaves them short of a live record, which the next open
      // sees and repairs; stopped after, the reserved entry makes the open
      // rebuild the deleted list from the flags, and the counts agree again.
      for (int i = 0; i < total; ++i) chaveAlterada[static_cast<std::size_t>(i)] = true;
      suspenderCarga();
      feito.indicesTocados = true;
      excluirDoIndice(registro);
      feito.registroTocado = true;
      Grava(arquivoDados, posicao, imagem.data(), imagem.size(), nomeArquivo, true);
      ajustarMarcadorExclusao(false);
    } catch (...) {
      desfazerGravacao(feito);
      throw;
    }
    listaExcluidos_.insert(std::upper_bound(listaExcluidos_.begin(), listaExcluidos_.end(), registro), registro);
    acompanhou = acompanharGravacao(registro);
    CloseInterno();
    if (GravaLog) vg.IncluiLog(this, registro, std::string(), std::string());
  } catch (const std::exception&) {
    CloseInterno();
    forcarAtualizacaoRegistros();
    if (estado_ == qwDelete) SetState(qwBrowse);
    throw;
  }
  SetState(qwBrowse);
  if (!acompanhou) forcarAtualizacaoRegistros();
  // The delete is stored: a read that fails now is the next access's to
  // report, not the delete's.
  try {
    Refresh(false);
  } catch (const std::exception&) {
    CloseInterno();
    forcarAtualizacaoRegistros();
  }
  if (ganchoDepoisExcluir) ganchoDepoisExcluir(this);
  dispararEvento(AfterDelete, &QWTable::AfterDelete);
  return true;
}

// ---- Cancel ----------------------------------------------------------------------------------------

void QWDataSource::Cancel() {
  if (ganchoAntesCancelar) ganchoAntesCancelar(this);
  dispararEvento(BeforeCancel, &QWTable::BeforeCancel);
  if (estado_ == qwEdit && Controles)
    QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(contextoRegistro(), false, registroAtual_);
  SetState(qwBrowse);
  Refresh(false);
  dispararEvento(AfterCancel, &QWTable::AfterCancel);
}

// ---- Record locks ------------------------------------------------------------------------------------

void QWDataSource::verificarBloqueio(const char* operacao, const char* teste) {
  const std::string op = std::string(teste) + operacao;
  if (estado_ != qwBrowse)
    throw plat::Exception("QWErroFinal" + op + " n\u00e3o \u00e9 poss\u00edvel para estado diferente de 'Browse' em " +
                          GetNameCompForm());
  if (Controles)
    throw plat::Exception("QWErroFinal" + op + " n\u00e3o \u00e9 poss\u00edvel para 'Controles' em " +
                          GetNameCompForm());
  if (!arquivoDados.isOpen() || registroAtual_ < 0)
    throw plat::Exception("QWErroFinal" + op + " n\u00e3o \u00e9 poss\u00edvel em " + GetNameCompForm());
}

void QWDataSource::BloqRegistro() {
  verificarBloqueio("Bloqueio de Registro", "");
  // A lock another program holds is not reported here; RegBloqueado tells.
  arquivoDados.lock(plat::recordLockOffset(kBaseBloqueio, static_cast<uint32_t>(registroAtual_),
                                           static_cast<uint32_t>(tamanhoRegistro_)),
                    static_cast<uint64_t>(tamanhoRegistro_));
}

void QWDataSource::UnBloqRegistro() {
  verificarBloqueio("Desbloqueio de Registro", "");
  arquivoDados.unlock(plat::recordLockOffset(kBaseBloqueio, static_cast<uint32_t>(registroAtual_),
                                             static_cast<uint32_t>(tamanhoRegistro_)),
                      static_cast<uint64_t>(tamanhoRegistro_));
}

bool QWDataSource::RegBloqueado() {
  verificarBloqueio("Bloqueio de Registro", "Teste para ");
  const uint64_t inicio = plat::recordLockOffset(kBaseBloqueio, static_cast<uint32_t>(registroAtual_),
                                                 static_cast<uint32_t>(tamanhoRegistro_));
  const auto tamanho = static_cast<uint64_t>(tamanhoRegistro_);
  const plat::LockStatus s = arquivoDados.lock(inicio, tamanho);
  if (s == plat::LockStatus::Ok) {
    arquivoDados.unlock(inicio, tamanho);
    return false;
  }
  return true;
}
