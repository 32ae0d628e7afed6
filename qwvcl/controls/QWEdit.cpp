/*
 * Moves one field element between a data source and a line edit, switching between an editing form
 * and a display form. DoEnter loads the field and keeps what it showed in TextoEntrada; keys then
 * pass KeyDown and KeyPress, which filter by the type copied on entering. Each text change reaches
 * Change, which uses TextoEntrada and Digitou to tell the user's edits from the code's own setText
 * and puts the data source in edit state. DoExit stores the text and brings the display form back.
 * While unfocused, right-aligned and disabled edits are painted over by desenhar.
 */
#include "qwvcl/controls/QWEdit.h"

#include <QPainter>
#include <charconv>
#include <cmath>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "qwvcl/controls/CalculadoraFita.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Utilqw.h"

namespace {

constexpr int semLimite = 32767;  // QLineEdit's own maximum length

bool ehValor(int t) { return t == qwValor || t == qwValorDown || t == qwMoeda || t == qwMoedaSigned; }
// Signed money is left out: there '-' has to reach the text as a sign, so it cannot double as an
// operator key.
bool ehCalculadora(int t) { return t == qwValor || t == qwValorDown || t == qwMoeda; }
bool ehCodigoInteiro(int t) {
  return t == qwCodigoChar || t == qwCodigo || t == qwCodigoLong || t == qwCodigoAutoInc || t == qwCodigoAutoIncLong ||
         t == qwDataAno;
}
// A qwDataAno field is typed like an integer code but stays left aligned.
bool alinhaDireita(int t) { return (ehCodigoInteiro(t) && t != qwDataAno) || ehValor(t); }
bool digito(char c) { return c >= '0' && c <= '9'; }
bool letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the character may be typed into a field of type tipo (digit rule
// digitos for text); value fields are checked apart.
bool aceito(int tipo, int digitos, char c) {
  switch (tipo) {
    case qwTexto:
      switch (digitos) {
        case tdAlfa: return letra(c);
        case tdDigitosAlfa: return letra(c) || digito(c);
        case tdDigitos: return digito(c);
        default: return true;
      }
    case qwHiperTexto:
    case qwCaractere: return true;
    case qwInscricaoEstadual: return digito(c) || c == 'P' || c == 'p';
    case qwCRC: return letra(c) || digito(c);
    case qwUF: return letra(c);
    default: return digito(c);
  }
}

int decimaisDe(const QWDefineCampos& c) {
  return c.getTipo() == qwMoeda || c.getTipo() == qwMoedaSigned ? 2 : c.getDecimais();
}

}  // namespace

QWEdit::QWEdit(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai) {
  SetTabStop(false);
  setEnabled(false);
  SetCor(cores::clWindow);
  // textChanged also fires for setText from code, unlike textEdited, so Change has to tell the two
  // apart. protegido is there because an exception must not travel through Qt's signal delivery.
  connect(this, &QLineEdit::textChanged, this, [this] { protegido([this] { Change(); }); });
}

bool QWEdit::aceitaCampo(const QWDefineCampos& c) const {
  return c.getTipo() != qwHiperTexto && c.getTipo() != qwCaractere;
}

bool QWEdit::designando() const { return Dono() && Dono()->DesignTime(); }

QWDefineCampos* QWEdit::definicao() {
  if (!QWDS || !QWDS->getTabela() || QWDSCampo.empty()) return nullptr;
  QWTable& t = *QWDS->getTabela();
  for (int i = 0; i < t.CamposDef.Count(); ++i)
    if (t.CamposDef[i].getNome() == QWDSCampo) return &t.CamposDef[i];
  return nullptr;
}

void QWEdit::SetTexto(const std::string& t) {
  const QString novo = QString::fromStdString(t);
  // Setting an equal text would still move the cursor and drop the selection and the undo history.
  if (novo != text()) setText(novo);
}

// The index found is cached in ItemTBLK; a failed search leaves -1, so the next call tries again.
int QWEdit::GetItemTBLK() {
  if (ItemTBLK != -1) return ItemTBLK;
  QWDefineCampos* c = QWLKCampo != 0 ? definicao() : nullptr;
  auto* tabela = c ? dynamic_cast<QWTable*>(c->getLKTabela()) : nullptr;
  if (!tabela || c->getLKCamposRetorno().empty()) return ItemTBLK;
  bool mais = false;
  // QWLKCampo counts the return fields from 1, hence the - 1: display 1 takes the first name of
  // the list.
  const std::string nome = DesmStr(c->getLKCamposRetorno(), QWLKCampo - 1, mais);
  QWDefCampos& lk = tabela->CamposDef;
  for (int i = 0; i < lk.Count(); ++i)
    if (lk[i].getNome() == nome) return ItemTBLK = i;
  return ItemTBLK;
}

void QWEdit::SetQWLKCampo(int n) {
  if (n == QWLKCampo) return;
  if (n < 0 || (n != 0 && botao_))
    throw plat::Exception("'QWLKCampo' n\u00e3o deve ser informado, ou \u00e9 inv\u00e1lido.");
  setEnabled(n == 0);
  SetCor(n == 0 ? cores::clWindow : vg.CorDesabilitado);
  QWLKCampo = n;
}

void QWEdit::SetQWLKBotao(QWSpeedButton* botao) {
  if (designando() && botao_) {
    QWLKCampo = 0;
    setEnabled(true);
    SetCor(cores::clWindow);
  }
  botao_ = botao;
}

void QWEdit::Loaded() {
  if (QWLKCampo == 0) return;
  SetCor(vg.CorDesabilitado);
  SetCorFonte(vg.CorTextoDesabilitado);
}

std::string QWEdit::TextoParaDigitar(QWDataSource& ds, const std::string& campo, int elemento, int tipo) {
  const QWVariant v = ds.GV(campo, elemento);
  if (tipo == qwData || tipo == qwDataMesAno) return FormDataSB(std::to_string(v.inteiro()));
  std::string texto = v.texto();
  // The text must parse as a whole number to its last character and differ from zero, otherwise
  // the edit opens empty: "0" gives "", "12" stays "12".
  if (ehCodigoInteiro(tipo)) {
    long long n = 0;
    const char* fim = texto.data() + texto.size();
    const auto r = std::from_chars(texto.data(), fim, n);
    if (r.ec != std::errc() || r.ptr != fim || n == 0) texto.clear();
  }
  return texto;
}

void QWEdit::DoEnter() {
  TextoEntrada.clear();
  Digitou = false;
  ErroMostrado = false;
  // TextoEntrada and the flags are already reset here, but while an exit is under way the field is
  // not reloaded.
  if (Saindo) return;
  if (botao_) {
    botao_->setEnabled(true);
    botao_->setToolTip(QStringLiteral("Lista (Ctrl+Enter)"));
  }
  // Without a field to read the text stays as it is.
  QWDefineCampos* c = definicao();
  if (!c) return;
  TipoCampo = c->getTipo();
  DigitosCampo = c->getDigitos();
  // TextoEntrada is set before setText, with Digitou already false, so the Change that setText
  // triggers finds equal texts and does not put the data source in edit state.
  TextoEntrada = TextoParaDigitar(*QWDS, QWDSCampo, QWDSElemento, TipoCampo);
  setText(QString::fromStdString(TextoEntrada));
  // A Qt edit cuts its text to a new limit (a change the user did not make),
  // so the limit comes after the editing form is in.
  setMaxLength(c->getTamanhoEntrada());
  selectAll();
  SetCor(vg.CorFoco);
  if (OnEnter) OnEnter(this);
}

void QWEdit::DoExit() {
  DependentesLimpos = 0;
  try {
    sair([this] {
      // The typed text has to be stored first, because the display form read back through GT
      // replaces it in the edit.
      if (dsEditando()) QWDS->SVI(GetItemTB(), QWDSElemento, Texto());
      // The display form may be longer than the entry width.
      setMaxLength(semLimite);
      if (QWDS && !QWDSCampo.empty()) SetTexto(QWDS->GT(QWDSCampo, QWDSElemento));
    });
    // Only the focus colour is undone; a colour set by someone else during the edit stays.
    if (Cor() == vg.CorFoco) SetCor(cores::clWindow);
    repaint();
    if (botao_) {
      botao_->setEnabled(false);
      botao_->setToolTip(QString());
    }
    if (OnExit) OnExit(this);
  } catch (const std::exception& e) {
    // The user stays here until the value is accepted or put back with Esc.
    setCursorPosition(0);
    selectAll();
    // Clearing Saindo lets Change and DoEnter work normally again, as both cut their work short
    // while it is set.
    Saindo = false;
    throw plat::Exception(e.what());
  }
}

void QWEdit::KeyDown(int& tecla, TShiftState shift) {
  const TShiftState modificadores = shift & (ssShift | ssCtrl | ssAlt);
  // 46 is the Delete key. Change reads this flag to decide whether to select a text it had to
  // replace.
  TeclaNaoDelete = !(tecla == 46 && modificadores == 0);
  ErroMostrado = false;
  if (tecla == qwvcl::teclas::VK_RETURN && (shift & ssCtrl) && botao_) botao_->click();
  // The handler may change tecla: Ctrl+End is tested after it and can be cancelled there, while
  // the Ctrl+Enter click has already happened.
  if (OnKeyDown) OnKeyDown(this, tecla, shift);
  if (tecla == qwvcl::teclas::VK_END && modificadores == ssCtrl) {
    QWDefineCampos* c = definicao();
    if (c && ehValor(c->getTipo()) && std::fabs(Acumulador) > 9.9e-06) {
      porResultado(Acumulador, *c);
      tecla = 0;  // the edit's own Ctrl+End would drop the selection
    }
  }
}

void QWEdit::porResultado(double valor, const QWDefineCampos& campo) {
  if (campo.getTipo() != qwMoedaSigned) valor = std::fabs(valor);
  // setText goes through Change, so a result that differs from TextoEntrada counts as a user edit
  // and puts the data source in edit state.
  setText(QString::fromStdString(Redondo(valor, static_cast<short>(decimaisDe(campo)))));
  selectAll();
}

void QWEdit::abrirCalculadora(char operacao, const QWDefineCampos& campo) {
  TCalcula1 calculadora(this);
  calculadora.ValorInicial = StrToValor(Texto());
  calculadora.OperacaoInicial = operacao;
  // Cleared so that an older result cannot be taken for this one. If it is still practically zero
  // after exec, the field keeps its text; a result of zero is therefore not put in.
  Acumulador = 0;
  calculadora.exec();
  if (std::fabs(Acumulador) > 9.9e-06) porResultado(Acumulador, campo);
}

void QWEdit::KeyPress(char& tecla) {
  if (tecla == 13 || tecla == 10) {
    tecla = 0;
    return;
  }
  if (tecla == 27) {
    // Esc acts only if there is something to undo; either way the key is swallowed.
    if (Texto() != TextoEntrada && dsEditando()) {
      setText(QString::fromStdString(TextoEntrada));
      // Reload the stored value, write it back, reload it for editing.
      DoEnter();
      DoExit();
      DoEnter();
      // DoEnter has just cleared the flag; with it set, Change counts the next change as the
      // user's even if the text equals TextoEntrada.
      Digitou = true;
    }
    tecla = 0;
    return;
  }
  // Control characters such as Backspace pass unfiltered. The cast matters where char is signed:
  // an accented letter would be negative, count as below 32 and skip the type rules.
  if (static_cast<unsigned char>(tecla) < 32) return;
  const auto recusar = [&tecla] {
    Bip();
    tecla = 0;
  };
  if (ehCalculadora(TipoCampo) && (tecla == '+' || tecla == '-' || tecla == '/' || tecla == '*')) {
    const char operacao = tecla;
    tecla = 0;
    if (QWDefineCampos* c = definicao()) abrirCalculadora(operacao, *c);
    return;
  }
  if (ehValor(TipoCampo)) {
    const bool sinal = tecla == '-' && TipoCampo == qwMoedaSigned;
    if (!digito(tecla) && tecla != ',' && tecla != '.' && !sinal) return recusar();
    // The editing form uses a dot, so "12,5" is typed in as "12.5"; a second comma or dot is
    // refused because the text already holds one.
    if (tecla == ',') tecla = '.';
    if (tecla == '.' && text().contains('.')) return recusar();
  } else if (!aceito(TipoCampo, DigitosCampo, tecla)) {
    return recusar();
  }
  Digitou = true;
  // Runs only for characters that passed the type rules, after the comma became a dot; the handler
  // may still change the character.
  if (OnKeyPress) OnKeyPress(this, tecla);
}

void QWEdit::keyPressEvent(QKeyEvent* e) {
  char c = 0;
  if (!passarTecla(*e, &c)) return;
  // QLineEdit would insert the event's own text, so a character that KeyPress changed is inserted
  // here instead. An unchanged one, or a key without a character, takes the normal route.
  if (c != 0 && e->text() != QString(QChar(c)))
    insert(QString(QChar(c)));
  else
    QLineEdit::keyPressEvent(e);
}

void QWEdit::Change() {
  if (designando()) return;
  // Digitou covers typing that happens to bring back the entry text, which the comparison alone
  // would miss.
  const bool doUsuario = (Texto() != TextoEntrada || Digitou) && !Saindo;
  if (!QWDS || !QWDS->getReagirControles()) return;
  if (doUsuario) {
    try {
      if (!dsEditando() && Dono() && Dono()->CadastroPadrao() && !vg.EdicaoAutomatica)
        throw plat::Exception("Edi\u00e7\u00e3o autom\u00e1tica n\u00e3o est\u00e1 configurada.");
      // The value is read before and after Edit(): if it differs, and is not what the user typed,
      // the record changed underneath and the newer value replaces the typing.
      const std::string antes = QWDS->GV(QWDSCampo, QWDSElemento).texto();
      {
        plat::FlagRestore editando(ocupado, true);
        try {
          QWDS->Edit();
        } catch (const std::exception& e) {
          // A failing Edit() is only reported; the comparison below still runs.
          ShowMensagem(e.what());
        }
      }
      const std::string depois = QWDS->GV(QWDSCampo, QWDSElemento).texto();
      if (depois != antes && depois != Texto()) {
        ShowMensagem("Conte\u00fado deste campo foi alterado por outro usu\u00e1rio.");
        setText(QString::fromStdString(depois));
        if (TeclaNaoDelete) selectAll();
      }
    } catch (const std::exception& e) {
      // Must be cleared before setText: the nested Change then finds the entry text and no typing,
      // and does not try to edit again.
      Digitou = false;
      setText(QString::fromStdString(TextoEntrada));
      selectAll();
      if (ErroMostrado) return;
      // One message per keystroke: KeyDown and DoEnter clear the flag, and until then further
      // failures only restore the text.
      ErroMostrado = true;
      throw plat::Exception(e.what());
    }
  }
  // Tested again because Edit() ran in between and may have changed either state.
  if (!QWDS->getReagirControles() || Saindo) return;
  if (!DependentesLimpos) {
    // Raised before the walk, since emptying a display triggers that display's own Change. It
    // holds until DoExit or LimparMarcaAlteracao, so further typing does not repeat the walk.
    DependentesLimpos = 1;
    if (Dono())
      for (QWControle* c : Dono()->Components())
        if (c != this && c->Classe() == ClasseControle::QWEdit && !c->descendente && c->QWDS == QWDS &&
            c->QWDSCampo == QWDSCampo && c->QWDSElemento == QWDSElemento && c->QWLKCampo != 0)
          c->SetTexto(std::string());
  }
  if (OnChange && QWDS->estado() != qwBrowse) OnChange(this);
}

// Returns whether desenhar must paint over Qt's drawing. tipo becomes the type of the shown field,
// which for a lookup display is the lookup table's field, so a looked-up amount is right aligned.
bool QWEdit::desenharProprio(int& tipo) {
  QWDefineCampos* c = definicao();
  if (!c || Focused() || designando()) return false;
  tipo = c->getTipo();
  if (QWLKCampo != 0 && GetItemTBLK() >= 0)
    if (auto* lk = dynamic_cast<QWTable*>(c->getLKTabela())) tipo = lk->CamposDef[ItemTBLK].getTipo();
  return alinhaDireita(tipo) || !isEnabled() || OnDrawEdit;
}

void QWEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  // Errors are shown, not thrown out of the paint event.
  protegido([this] { desenhar(); });
}

void QWEdit::desenhar() {
  int tipo = 0;
  if (!desenharProprio(tipo)) return;
  QPainter p(this);
  p.setFont(font());
  uint32_t corTexto = isEnabled() ? CorFonte() : vg.CorTextoDesabilitado;
  uint32_t corFundo = Cor();
  if (OnDrawEdit) {
    bool aplicar = true;
    std::string conteudo = Texto();
    const uint32_t antes = corFundo;
    OnDrawEdit(corTexto, corFundo, aplicar, QWDS, conteudo);
    // A changed background is kept as the edit's colour, so the next painting hands it to the
    // handler as the starting value.
    if (corFundo != antes) {
      const QSignalBlocker semSinais(this);
      SetCor(corFundo);
    }
  }
  const QRect area = rect();
  p.fillRect(area, qwvcl::cores::corQt(corFundo));
  p.setPen(qwvcl::cores::corQt(corTexto));
  const QString t = text();
  const int largura = p.fontMetrics().horizontalAdvance(t);
  // Right alignment leaves two pixels free: a 30-pixel text in a 100-pixel edit starts at 68.
  const int x = alinhaDireita(tipo) ? area.width() - largura - 2 : 1;
  p.drawText(QRect(x, 1, area.width(), area.height() - 1), Qt::AlignLeft | Qt::AlignTop, t);
}
