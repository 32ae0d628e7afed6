#pragma once
// The parts of the unit Miscelan that need windows: the saving and restoring
// of the enabled state of a window's controls, and the entry point through
// which the library sends an e-mail. Main thread only.

#include <functional>
#include <memory>
#include <string>

class QWidget;

// Walks the controls of container depth first, in their order: appends "S"
// (enabled) or "N" (disabled) per control to texto, then sets the control's
// own enabled flag to estado; pending events are processed after each one.
// Answers the number of direct children walked. Windows owned by the
// container (dialogs) are not its controls and are left alone.
int GetsEnabled(QWidget* container, bool estado, std::string& texto);

// The inverse walk: from posicao on, each control takes the state of the
// next character ("S" enabled, anything else disabled); once the text is used
// up the remaining controls are left as they are. Answers the position after
// the last character used; called with 0 on the container GetsEnabled walked,
// it restores what GetsEnabled recorded.
int SetsEnabled(QWidget* container, const std::string& texto, int posicao);

// The e-mail form of the report engine, as the entry point sees it. executar
// fills the form, shows it modally and answers 1 when the e-mail was sent, 0
// otherwise (a refused or failed sending is 0, not an exception).
class FormularioEMail {
 public:
  virtual ~FormularioEMail() = default;
  virtual int executar(const std::string& emailRemetente, const std::string& nomeRemetente,
                       const std::string& destinatarios, const std::string& assunto, const std::string& mensagem,
                       const std::string& anexo, bool prioridadeAlta, const std::string& chaveMensagem) = 0;
};

// Makes a new e-mail form, without an owner. Installed once at start-up by
// the program (or by the report engine); until then there is no form and
// EnviaEMail answers 0 with a log line.
using FabricaFormularioEMail = std::function<std::unique_ptr<FormularioEMail>()>;
// Answers the factory installed before, for a caller that puts it back.
FabricaFormularioEMail setFabricaFormularioEMail(FabricaFormularioEMail fabrica);

// Opens a new e-mail form filled with the caller's data and frees it after
// use, also when it raises (its exceptions reach the caller). 1 when sent.
int EnviaEMail(const std::string& emailRemetente, const std::string& nomeRemetente, const std::string& destinatarios,
               const std::string& assunto, const std::string& mensagem, const std::string& anexo, bool prioridadeAlta,
               const std::string& chaveMensagem);
int EnviaEMail(const std::string& emailRemetente, const std::string& nomeRemetente, const std::string& destinatarios,
               const std::string& assunto, const std::string& mensagem, const std::string& anexo, bool prioridadeAlta);
