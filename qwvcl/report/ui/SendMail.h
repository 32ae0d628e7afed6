#pragma once
// The library's e-mail form: the sender, recipients, subject and messages of
// one e-mail, the SMTP server settings (kept in DFNSMTP.QD, DFNMAIL.QD and
// DFNMUS.QD, ArquivosEMail.h), and the sending, one message or, when the
// report being mailed (RelatorioEMail) carries a recipient per page and the
// user agrees, one message per run of pages that share a recipient, each
// with those pages as a report file.
//
// EnviaEMail (qwvcl/util/ui/Miscelan.h) makes one form per call through the
// factory that qwvcl::ui::initialiseApplication installs. Main thread only.
#include <memory>
#include <set>
#include <string>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/util/ui/Miscelan.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QWReport;
namespace plat::http {
class SmtpClient;
struct MailMessage;
}  // namespace plat::http

// The report being mailed: set by the preview around its call of EnviaEMail,
// none otherwise. The form reads its group members.
extern QWReport* RelatorioEMail;

class TSendMail1 : public FormaDialogo, public FormularioEMail {
 public:
  explicit TSendMail1(QWidget* owner = nullptr);
  ~TSendMail1() override;

  // Fills the form from the values and the settings files, asks about group
  // sending when RelatorioEMail has a list of e-mails, shows the form
  // modally and answers 1 when the sending ended without an error, else 0.
  // The group check's final error, and a final error of the sending (a
  // temporary file that cannot be deleted), are raised to the caller; other
  // failures of the sending are shown and answer 0.
  int executar(const std::string& emailRemetente, const std::string& nomeRemetente, const std::string& destinatarios,
               const std::string& assunto, const std::string& mensagem, const std::string& anexo, bool prioridadeAlta,
               const std::string& chaveMensagem) override;

  // Fills the server, login and sender fields from the user's mail account.
  // There is no such store here: the lookup answers the empty text.
  void btnLocalizarClick();
  // The sending: checks ("Informe '…'"), settings written, connection,
  // one message or the group. Raises what fails; the "&Enviar" button runs
  // it, shows what it raised and closes the form.
  void btnEnviarClick();
  void btnPararClick();
  // Puts the list of clients without e-mail on the clipboard.
  void BClick();

  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit* edtIdentificacaoRemetente;
  QLineEdit* edtDestinatario;
  QLineEdit* edtAssunto;
  QCheckBox* cbxPrioridade;
  QPlainTextEdit* memMensagemSistema;
  QToolButton* SpeedButton1;
  QPlainTextEdit* memMensagemUsuario;
  QToolButton* SpeedButton2;
  QLineEdit* edtDireruzi;
  QLineEdit* edtPorta;
  QPushButton* btnLocalizar;
  QLineEdit* edtIdentificacaoUsuario;
  QLineEdit* edtRemetente;
  QLineEdit* edtSenha;
  QPushButton* btnEnviar;
  QPushButton* btnCancelar;
  QProgressBar* pbEnviando;
  QPushButton* btnParar;
  QStatusBar* StatusBar1;
  QTimer* Timer1;

  bool grupo() const { return grupo_; }

 protected:
  bool FormKeyDown(int& tecla, TShiftState shift) override;
  void FormShow() override;
  void FormClose() override;

 private:
  plat::http::MailMessage novaMensagem() const;
  void enviada();
  void enviarGrupo();
  void mostrarSemEMail();
  void enviarEFechar();
  static std::string contaEMail(int campo);

  std::unique_ptr<plat::http::SmtpClient> cliente_;
  std::string anexo_;
  int enviado_ = 0;
  bool parar_ = false;
  bool prioridade_ = false;
  bool grupo_ = false;
  std::string chaveMensagem_;
  std::string erroFinal_;
  std::set<std::string> semEMail_;
};
