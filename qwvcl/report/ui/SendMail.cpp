#include "qwvcl/report/ui/SendMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/http/SmtpClient.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/ArquivosEMail.h"
#include "qwvcl/report/GruposEMail.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/util/MiscelanMensagens.h"

QWReport* RelatorioEMail = nullptr;

namespace {

std::string texto(const QLineEdit* e) { return e->text().toStdString(); }
void poe(QLineEdit* e, const std::string& t) { e->setText(QString::fromStdString(t)); }

// Memo texts with CR LF line ends, as the settings files keep them.
std::string texto(const QPlainTextEdit* m) { return plat::replaceAll(m->toPlainText().toStdString(), "\n", "\r\n"); }
void poe(QPlainTextEdit* m, const std::string& t) {
  m->setPlainText(QString::fromStdString(plat::replaceAll(t, "\r\n", "\n")));
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The check's refusal: the field takes the focus.
[[noreturn]] void recusa(QWidget* campo, const std::string& mensagem) {
  campo->setFocus();
  throw plat::Exception(mensagem);
}

void exige(QLineEdit* campo, const char* nome) {
  if (campo->text().isEmpty()) recusa(campo, std::string("Informe '") + nome + "'");
}

int porta(const std::string& t) { return plat::strToInt(t); }

// A label's text set after the form was laid out: the label takes the
// text's width, up to the field below it; a longer text is shortened with
// "…" and shown whole in the tooltip.
void poeNoRotulo(QLabel* rotulo, const std::string& texto) {
  const QString inteiro = QString::fromStdString(texto);
  const int cabe = 454;
  const QFontMetrics fm = rotulo->fontMetrics();
  const bool corta = fm.horizontalAdvance(inteiro) > cabe;
  QString mostrado = corta ? fm.elidedText(inteiro, Qt::ElideRight, cabe) : inteiro;
  // The label names its field's shortcut key: an "&" of the text is shown.
  if (rotulo->buddy()) mostrado.replace(QLatin1Char('&'), QLatin1String("&&"));
  rotulo->setText(mostrado);
  rotulo->setToolTip(corta ? inteiro : QString());
  rotulo->adjustSize();
}

std::string nomeDoArquivo(const std::string& caminho) { return std::filesystem::path(caminho).filename().string(); }

constexpr int kAlturaDesenhada = 590;

// Where the designed height and the title bar do not fit the screen's room
// (a 1024×768 screen at 125 %), the two message boxes give up what is
// missing, up to 20 pixels each, and everything below them moves up.
int encolhimentoDasMensagens() {
  const int falta = kAlturaDesenhada + qwvcl::kMolduraJanela + 8 - qwvcl::areaDaTela().height();
  return std::clamp((falta + 1) / 2, 0, 20);
}

}  // namespace

TSendMail1::TSendMail1(QWidget* owner) : FormaDialogo(owner, "SendMail1", 470, kAlturaDesenhada) {
  setWindowTitle(q("Envio de e-mail"));
  const int encolhe = encolhimentoDasMensagens();
  setFixedSize(470, kAlturaDesenhada - 2 * encolhe);
  int y = 8;
  auto edit = [&](const char* rotuloTexto, QLabel** rotuloSaida, int largura = 454) {
    auto* e = new QLineEdit(this);
    QLabel* l = rotulo(rotuloTexto, 8, y, e);
    if (rotuloSaida) *rotuloSaida = l;
    e->setGeometry(8, y + 15, largura, 21);
    y += 42;
    return e;
  };
  edtIdentificacaoRemetente = edit("&De:", &Label2);
  edtDestinatario = edit("P&ara:", &Label3);
  edtAssunto = edit("Ass&unto:", &Label4);
  cbxPrioridade = new QCheckBox(q("Prioridade M\u00e1&xima"), this);
  cbxPrioridade->setGeometry(8, y, 200, 17);
  y += 22;
  auto memo = [&](const char* rotuloTexto, QToolButton** apagar) {
    auto* m = new QPlainTextEdit(this);
    rotulo(rotuloTexto, 8, y, m);
    m->setGeometry(8, y + 15, 426, 60 - encolhe);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setTabChangesFocus(true);
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("X"));
    b->setToolTip(q("Apagar"));
    b->setIcon(qwvcl::figura(qwvcl::Figura::Limpar));
    b->setGeometry(438, y + 15, 24, 24);
    connect(b, &QToolButton::clicked, m, &QPlainTextEdit::clear);
    *apagar = b;
    y += 82 - encolhe;
    return m;
  };
  memMensagemSistema = memo("Mensa&gem do Sistema", &SpeedButton1);
  memMensagemUsuario = memo("Mensagem do Usu\u00e1rio", &SpeedButton2);
  edtDireruzi = edit("&Host (Voduzedo SMTP)", nullptr, 300);
  y -= 42;
  edtPorta = new QLineEdit(this);
  rotulo("&Porta", 316, y, edtPorta);
  edtPorta->setGeometry(316, y + 15, 60, 21);
  btnLocalizar = new QPushButton(q("&Localizar"), this);
  btnLocalizar->setGeometry(386, y + 13, 76, 25);
  btnLocalizar->setFocusPolicy(Qt::ClickFocus);
  btnLocalizar->setAutoDefault(false);
  y += 42;
  edtIdentificacaoUsuario =
      edit("&Identifica\u00e7\u00e3o de Usu\u00e1rio para conex\u00e3o ao servidor SMTP", nullptr);
  edtRemetente = edit("&Conta (e-mail) do remetente", nullptr);
  edtSenha = edit("&Senha da conta (somente para servidor que requer autentica\u00e7\u00e3o)", nullptr);
  edtSenha->setEchoMode(QLineEdit::Password);

  Label1 = new QLabel(q("Enviando:"), this);
  Label1->setGeometry(8, y, 454, 15);
  pbEnviando = new QProgressBar(this);
  pbEnviando->setGeometry(8, y + 17, 370, 17);
  pbEnviando->setRange(0, 0);
  pbEnviando->setTextVisible(false);
  btnParar = new QPushButton(q("&Parar"), this);
  btnParar->setGeometry(386, y + 13, 76, 25);
  btnParar->setAutoDefault(false);
  y += 44;
  btnEnviar = new QPushButton(q("&Enviar"), this);
  btnEnviar->setGeometry(296, y, 80, 25);
  btnEnviar->setAutoDefault(false);
  btnCancelar = new QPushButton(q("Ca&ncelar"), this);
  btnCancelar->setGeometry(382, y, 80, 25);
  btnCancelar->setAutoDefault(false);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, height() - 20, width(), 20);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    activateWindow();
    raise();
  });
  connect(btnLocalizar, &QPushButton::clicked, this, seguro(&TSendMail1::btnLocalizarClick));
  connect(btnEnviar, &QPushButton::clicked, this, [this] { enviarEFechar(); });
  connect(btnParar, &QPushButton::clicked, this, [this] { btnPararClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TSendMail1::~TSendMail1() = default;

std::string TSendMail1::contaEMail(int /*campo*/) {
  // The desktop reads the user's default mail account of the Windows
  // registry; Linux keeps no such per-user account store.
  return {};
}

int TSendMail1::executar(const std::string& emailRemetente, const std::string& nomeRemetente,
                         const std::string& destinatarios, const std::string& assunto, const std::string& mensagem,
                         const std::string& anexo, bool prioridadeAlta, const std::string& chaveMensagem) {
  chaveMensagem_ = chaveMensagem;
  prioridade_ = prioridadeAlta;
  cbxPrioridade->setChecked(prioridadeAlta);
  if (!emailRemetente.empty()) poe(edtIdentificacaoRemetente, emailRemetente);
  poe(edtDestinatario, destinatarios);
  poe(edtAssunto, assunto);
  poe(memMensagemSistema, mensagem);
  Label1->hide();
  pbEnviando->hide();
  btnParar->hide();
  pbEnviando->setValue(0);
  pbEnviando->setMaximum(0);
  enviado_ = 0;
  parar_ = false;
  // Without a sender nothing but the caption; without an address no "<>".
  poeNoRotulo(Label2, nomeRemetente.empty() && emailRemetente.empty() ? std::string("De:")
                      : emailRemetente.empty()                        ? "De:  " + nomeRemetente
                                                                      : "De:  " + nomeRemetente + " <" + emailRemetente + ">");
  poeNoRotulo(Label3, "Para:  " + destinatarios);
  poeNoRotulo(Label4, "Assunto:  " + assunto);
  StatusBar1->clearMessage();

  const auto smtp = LeLinhasEMail(ArquivoDFNSMTP());
  auto linha = [&](std::size_t n) { return smtp && smtp->size() >= n ? (*smtp)[n - 1] : std::string(); };
  if (smtp) {
    poe(edtDireruzi, linha(1));
    poe(edtIdentificacaoUsuario, linha(2));
    poe(edtRemetente, emailRemetente.empty() ? linha(3) : emailRemetente);
    poe(edtPorta, linha(5));
  }
  if (edtDireruzi->text().isEmpty()) poe(edtDireruzi, contaEMail(0));
  if (edtIdentificacaoUsuario->text().isEmpty()) poe(edtIdentificacaoUsuario, contaEMail(1));
  if (edtRemetente->text().isEmpty()) poe(edtRemetente, contaEMail(2));
  if (edtPorta->text().isEmpty()) edtPorta->setText(QStringLiteral("25"));
  if (smtp && smtp->size() >= 4) poe(edtSenha, DecodificaSenhaEMail(linha(4)));

  const auto mail = LeLinhasEMail(ArquivoDFNMAIL());
  if (edtDestinatario->text().isEmpty() && mail && !mail->empty()) poe(edtDestinatario, (*mail)[0]);
  if (edtIdentificacaoRemetente->text().isEmpty() && mail) {
    poe(edtIdentificacaoRemetente, mail->size() >= 2 ? (*mail)[1] : texto(edtIdentificacaoUsuario));
  }
  poe(memMensagemUsuario, LeMensagemUsuarioEMail(ArquivoDFNMUS(), VARIAVEISGLOBAIS::NumeroUsuario, chaveMensagem_));
  anexo_ = anexo;

  grupo_ = false;
  QWReport* rel = RelatorioEMail;
  if (rel && !rel->envioEMail.ListaEMails.empty() &&
      ShowMensagemBox("ATEN\u00c7\u00c3O: Encontrada lista de e-mails para envio em grupo. Confirma a "
                      "execu\u00e7\u00e3o nesse modo?",
                      "e-Mail em GRUPO", mb::YesNo) == mb::IdYes) {
    grupo_ = true;
    edtDestinatario->clear();
    const int paginas = rel->Spool() ? rel->Spool()->numPaginas : 0;
    ConfereGrupoEMail(paginas, rel->envioEMail.PaginasPorEMail, rel->envioEMail.ListaEMails.size());
  }

  exec();
  if (!erroFinal_.empty()) throw plat::Exception(erroFinal_);
  return enviado_;
}

void TSendMail1::btnLocalizarClick() {
  poe(edtDireruzi, contaEMail(0));
  poe(edtIdentificacaoUsuario, contaEMail(1));
  poe(edtRemetente, contaEMail(2));
  if (edtIdentificacaoRemetente->text().isEmpty()) edtIdentificacaoRemetente->setText(edtIdentificacaoUsuario->text());
}

plat::http::MailMessage TSendMail1::novaMensagem() const {
  plat::http::MailMessage m;
  m.fromName = texto(edtIdentificacaoRemetente);
  m.fromAddress = texto(edtRemetente);
  m.subject = texto(edtAssunto);
  m.highPriority = prioridade_;  // the caller's value; the box only shows it
  m.text = TextoEMail(texto(memMensagemSistema), texto(memMensagemUsuario));
  return m;
}

void TSendMail1::enviada() {
  pbEnviando->setValue(pbEnviando->maximum());
  Label1->setText(q("E-mail(s) enviado(s) com sucesso"));
  QCoreApplication::processEvents();  // when "&Parar" can be pressed
}

void TSendMail1::btnEnviarClick() {
  exige(edtDireruzi, "Host");
  exige(edtPorta, "Porta");
  exige(edtRemetente, "Conta");
  if (!grupo_) exige(edtIdentificacaoRemetente, "De");
  if (grupo_ && !edtDestinatario->text().isEmpty())
    recusa(edtDestinatario, "N\u00e3o informe 'Para' quando envio for em GRUPO");
  if (!grupo_) exige(edtAssunto, "Assunto");
  if (memMensagemUsuario->toPlainText().size() > 1800)
    recusa(memMensagemUsuario, "'Mensagem do Usu\u00e1rio' muito extensa.");

  GravaLinhasEMail(ArquivoDFNSMTP(), {texto(edtDireruzi), texto(edtIdentificacaoUsuario), texto(edtRemetente),
                                      CodificaSenhaEMail(texto(edtSenha)), texto(edtPorta)});
  if (vg.MarcadorDadosSecundarios != 0)
    GravaLinhasEMail(ArquivoDFNMAIL(), {texto(edtDestinatario), texto(edtIdentificacaoRemetente)});
  GravaMensagemUsuarioEMail(ArquivoDFNMUS(), VARIAVEISGLOBAIS::NumeroUsuario, chaveMensagem_,
                            texto(memMensagemUsuario));

  Label1->show();
  pbEnviando->show();
  StatusBar1->showMessage(q("Iniciando"));
  plat::http::SmtpSettings s;
  s.host = texto(edtDireruzi);
  s.user = texto(edtIdentificacaoUsuario);
  s.password = texto(edtSenha);
  s.port = porta(texto(edtPorta));
  s.connectTimeout = std::chrono::milliseconds(5000);
  // The connection opens with the first message (the session is then kept
  // for the whole group).
  cliente_ = std::make_unique<plat::http::SmtpClient>(s);
  StatusBar1->showMessage(q("Conectado"));
  btnParar->show();
  btnEnviar->setEnabled(false);
  btnCancelar->setEnabled(false);

  if (!grupo_) {
    plat::http::MailMessage m = novaMensagem();
    if (!anexo_.empty()) m.attachments.push_back({anexo_, nomeDoArquivo(anexo_)});
    m.recipients = SeparaDestinatarios(texto(edtDestinatario));
    cliente_->send(m);
    enviada();
  } else {
    enviarGrupo();
  }
  enviado_ = 1;
}

void TSendMail1::enviarGrupo() {
  QWReport& rel = *RelatorioEMail;
  const std::string destinatariosIniciais = texto(edtDestinatario);
  // The page count of the group being sent lives in PaginasPorEMail while
  // the sending runs; the ranges belong to this group's file alone.
  struct Restaura {
    QWReport& r;
    int paginasPorEMail;
    std::string temporario;
    ~Restaura() {
      r.envioEMail.PaginasPorEMail = paginasPorEMail;
      r.gravacao.PrimeiraPaginaSalvar = r.gravacao.UltimaPaginaSalvar = 0;
      plat::removeFile(temporario);
    }
  } restaura{rel, rel.envioEMail.PaginasPorEMail, QWRPrinter::NomeArqTemp("QWR")};
  std::string arquivo = std::filesystem::path(restaura.temporario).replace_extension(".QWR").string();
  semEMail_.clear();
  anexo_.clear();

  const auto& lista = rel.envioEMail.ListaEMails;
  for (const GrupoEMail& g : GruposEMail(lista)) {
    rel.envioEMail.PaginasPorEMail = g.ultima - g.primeira + 1;
    rel.gravacao.PrimeiraPaginaSalvar = g.primeira;
    rel.gravacao.UltimaPaginaSalvar = g.ultima;
    if (g.semEMail) {
      for (int p = g.primeira; p <= g.ultima; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        semEMail_.insert(
            "-> '" + (i < rel.envioEMail.ListaNomesEMail.size() ? rel.envioEMail.ListaNomesEMail[i] : std::string()) +
            "'");
      }
    } else {
      try {
        if (!rel.envioEMail.ListaArquivosEMail.empty()) arquivo = rel.envioEMail.ListaArquivosEMail.at(g.indice);
        rel.SaveToFile(arquivo);
        rel.gravacao.PrimeiraPaginaSalvar = rel.gravacao.UltimaPaginaSalvar = 0;
        Label1->setText(QString::fromStdString("Enviando " + std::to_string(g.ultima) + "/" +
                                               std::to_string(lista.size()) + " : " + lista[g.indice]));
        Label1->repaint();
        plat::http::MailMessage m = novaMensagem();
        m.attachments.push_back({arquivo, nomeDoArquivo(arquivo)});
        if (g.indice < rel.envioEMail.ListaAnexosEMail.size() && !rel.envioEMail.ListaAnexosEMail[g.indice].empty()) {
          const std::string& outro = rel.envioEMail.ListaAnexosEMail[g.indice];
          m.attachments.push_back({outro, nomeDoArquivo(outro)});
        }
        m.recipients = SeparaDestinatarios(lista[g.indice]);
        cliente_->send(m);
        enviada();
        if (rel.envioEMail.OnEnviaArquivoEMail)
          rel.envioEMail.OnEnviaArquivoEMail(&rel, m, arquivo, destinatariosIniciais);
      } catch (...) {
        // The group's pages hold its client's data: a failed sending does not
        // leave them behind.
        plat::removeFile(arquivo);
        throw;
      }
    }
    if (plat::fileExists(arquivo) && !plat::removeFile(arquivo))
      throw plat::Exception("QWErroFinalATEN\u00c7\u00c3O: Erro eliminando arquivo tempor\u00e1rio '" + arquivo + "'.");
    if (parar_) break;
  }
  if (!semEMail_.empty()) mostrarSemEMail();
}

void TSendMail1::mostrarSemEMail() {
  qwvcl::TMensagem janela;
  janela.DimensionaAoMostrar = false;
  janela.setWindowTitle(q("Aten\u00e7\u00e3o"));
  janela.Label1->hide();
  janela.setFixedSize(400, 250);
  janela.move(qwvcl::telaDaJanela(janela).center() - janela.rect().center());
  const int alturaPainel = 250 * 15 / 100;
  auto* painel = new QFrame(&janela);
  painel->setGeometry(0, 250 - alturaPainel, 400, alturaPainel);
  auto* copiar = new QPushButton(q("Copiar para \u00e1rea de transfer\u00eancia"), painel);
  copiar->setObjectName(QStringLiteral("Copiar"));
  copiar->setGeometry(10, (alturaPainel - 25) / 2, 200, 25);
  copiar->setAutoDefault(false);
  auto* fechar = new QPushButton(q("Fechar"), painel);
  fechar->setObjectName(QStringLiteral("Fechar"));
  fechar->setGeometry(400 - 80 - 10, (alturaPainel - 25) / 2, 80, 25);
  fechar->setDefault(true);
  auto* memo = new QPlainTextEdit(&janela);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setGeometry(0, 0, 400, 250 - alturaPainel);
  QString lista = q("Lista de Clientes que n\u00e3o possuem e-mail no seu cadastro:");
  for (const std::string& s : semEMail_) lista += QLatin1Char('\n') + QString::fromStdString(s);
  memo->setPlainText(lista);
  connect(copiar, &QPushButton::clicked, this, [this] { BClick(); });
  connect(fechar, &QPushButton::clicked, &janela, &QDialog::accept);
  janela.exec();
}

void TSendMail1::BClick() {
  QString lista;
  for (const std::string& s : semEMail_) lista += QString::fromStdString(s) + QStringLiteral("\r\n");
  QApplication::clipboard()->setText(lista);
}

void TSendMail1::btnPararClick() { parar_ = true; }

void TSendMail1::enviarEFechar() {
  try {
    btnEnviarClick();
  } catch (const std::exception& e) {
    // A final error ends the caller's work: it leaves executar once the form
    // has closed. Anything else is shown, and the form closes unsent.
    if (ehErroFinal(e.what()))
      erroFinal_ = e.what();
    else
      mostrarErro(e);
  }
  Label1->hide();
  pbEnviando->hide();
  btnParar->hide();
  btnEnviar->setEnabled(true);
  btnCancelar->setEnabled(true);
  // After "&Parar" the session is left to the form's destruction.
  if (!parar_ && cliente_) cliente_->disconnect();
  StatusBar1->showMessage(q("Desconectado"));
  done(enviado_ ? Accepted : Rejected);
}

bool TSendMail1::FormKeyDown(int& tecla, TShiftState shift) {
  // Enter never reaches a control.
  return FormaDialogo::FormKeyDown(tecla, shift) || enterMudaCampo(tecla, shift);
}

void TSendMail1::FormShow() {
  Timer1->start();
  carregarLayout();
}

void TSendMail1::FormClose() { salvarLayout(); }
