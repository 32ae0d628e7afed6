/*
 * Checks that the enabled states of a window's controls can be saved as a text and put back, and
 * that the e-mail form lives only as long as one call. GetsEnabled writes one letter per control
 * while switching them, and SetsEnabled reads the letters in the same order, so a text fits only
 * the control tree it came from. For the e-mail, a registered factory supplies a fake form that
 * counts its live instances and records what it was given.
 */
#include "qwvcl/util/ui/Miscelan.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"

namespace {

// A window with a nested container: edit, group(check, inner(button, edit2)), button2.
struct Janela {
  // Declared first because the widgets below are built under it, and it deletes them. Siblings are
  // listed by Qt in the order they are created, so the order of these members decides the order of
  // the letters.
  QWidget janela;
  QLineEdit* edit = new QLineEdit(&janela);
  QGroupBox* grupo = new QGroupBox(&janela);
  QCheckBox* check = new QCheckBox(grupo);
  QWidget* interno = new QWidget(grupo);
  QPushButton* botao = new QPushButton(interno);
  QLineEdit* edit2 = new QLineEdit(interno);
  QPushButton* botao2 = new QPushButton(&janela);

  // Reads each widget's own state: isEnabled is also false when only a parent is disabled, while
  // WA_ForceDisabled marks a widget that was disabled itself.
  std::vector<bool> proprios() const {
    std::vector<bool> r;
    for (const QWidget* w : std::initializer_list<const QWidget*>{edit, grupo, check, interno, botao, edit2, botao2}) {
      r.push_back(!w->testAttribute(Qt::WA_ForceDisabled));
    }
    return r;
  }
};

TEST(MiscelanGui, GetsThenSetsRestoresANestedContainer) {
  Janela j;
  j.check->setEnabled(false);
  j.edit2->setEnabled(false);
  j.botao2->setEnabled(false);
  auto* dono = new QDialog(&j.janela);  // a window it owns is not one of its controls
  const auto antes = j.proprios();

  std::string texto;
  EXPECT_EQ(GetsEnabled(&j.janela, false, texto), 3);
  // The letters are the states before the switch, a container ahead of its children: edit S, grupo
  // S, check N, interno S, botao S, edit2 N, botao2 N.
  EXPECT_EQ(texto, "SSNSSNN");
  for (const QWidget* w :
       std::initializer_list<const QWidget*>{j.edit, j.grupo, j.check, j.interno, j.botao, j.edit2, j.botao2}) {
    EXPECT_FALSE(w->isEnabled());
  }
  EXPECT_FALSE(dono->testAttribute(Qt::WA_ForceDisabled));  // not walked, not switched

  // The result is the position reached in the text: seven letters read from 0 give 7.
  EXPECT_EQ(SetsEnabled(&j.janela, texto, 0), 7);
  EXPECT_EQ(j.proprios(), antes);
  EXPECT_TRUE(j.edit->isEnabled());
  EXPECT_TRUE(j.botao->isEnabled());
  EXPECT_FALSE(j.edit2->isEnabled());
}

TEST(MiscelanGui, ShortTextLeavesTheRemainingControlsAsTheyAre) {
  Janela j;
  std::string texto;
  GetsEnabled(&j.janela, false, texto);
  EXPECT_EQ(texto, "SSSSSSS");
  // edit, group, check: enabled; everything after stays disabled.
  EXPECT_EQ(SetsEnabled(&j.janela, "SSS", 0), 3);
  EXPECT_TRUE(j.edit->isEnabled());
  EXPECT_TRUE(j.check->isEnabled());
  EXPECT_FALSE(j.interno->isEnabled());
  EXPECT_FALSE(j.botao->isEnabled());
  EXPECT_FALSE(j.botao2->isEnabled());
  // Any character other than "S" disables; a position past the end changes nothing.
  EXPECT_EQ(SetsEnabled(&j.janela, "xSS", 0), 3);
  EXPECT_FALSE(j.edit->isEnabled());
  EXPECT_EQ(SetsEnabled(&j.janela, "SSS", 3), 3);
  EXPECT_FALSE(j.edit->isEnabled());
}

// Ends in the way acao asks. The counter and the record belong to the test, so both can be read
// after the form is gone.
class FormularioFalso : public FormularioEMail {
 public:
  enum class Acao { Envia, Cancela, Falha };
  FormularioFalso(Acao acao, int& vivos, std::string& recebido) : acao_(acao), vivos_(vivos), recebido_(recebido) {
    ++vivos_;
  }
  ~FormularioFalso() override { --vivos_; }
  int executar(const std::string& de, const std::string& nome, const std::string& para, const std::string& assunto,
               const std::string& mensagem, const std::string& anexo, bool prioridade,
               const std::string& chave) override {
    // Recorded before the possible throw. The bars keep an empty argument visible as two bars in a
    // row.
    recebido_ = de + "|" + nome + "|" + para + "|" + assunto + "|" + mensagem + "|" + anexo + "|" +
                (prioridade ? "alta" : "normal") + "|" + chave;
    if (acao_ == Acao::Falha) throw std::runtime_error("SMTP não configurado");
    return acao_ == Acao::Envia ? 1 : 0;
  }

 private:
  Acao acao_;
  int& vivos_;
  std::string& recebido_;
};

TEST(EnviaEMail, OpensAFreshFormAndFreesItWhateverHappens) {
  int vivos = 0;
  std::string recebido;
  FormularioFalso::Acao acao = FormularioFalso::Acao::Envia;
  // The factory captures acao by reference, so changing the variable alters the next form without
  // registering again.
  setFabricaFormularioEMail([&] { return std::make_unique<FormularioFalso>(acao, vivos, recebido); });

  EXPECT_EQ(EnviaEMail("a@b.com", "Ana", "c@d.com", "Folha", "Segue", "/tmp/f.pdf", true, "42"), 1);
  EXPECT_EQ(recebido, "a@b.com|Ana|c@d.com|Folha|Segue|/tmp/f.pdf|alta|42");
  EXPECT_EQ(vivos, 0);

  acao = FormularioFalso::Acao::Cancela;
  EXPECT_EQ(EnviaEMail("a@b.com", "Ana", "c@d.com", "Folha", "Segue", "", false), 0);
  EXPECT_EQ(recebido, "a@b.com|Ana|c@d.com|Folha|Segue||normal|");
  EXPECT_EQ(vivos, 0);

  acao = FormularioFalso::Acao::Falha;
  EXPECT_THROW(EnviaEMail("a@b.com", "Ana", "c@d.com", "Folha", "Segue", "", false), std::runtime_error);
  // The exception reaches the caller, and the form was still destroyed on the way out.
  EXPECT_EQ(vivos, 0);

  std::vector<std::string> log;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  // With no factory the answer is 0, the same as a cancelled form; only the log line tells them
  // apart. It also drops the references to this test's locals.
  setFabricaFormularioEMail({});
  EXPECT_EQ(EnviaEMail("a@b.com", "Ana", "c@d.com", "Folha", "Segue", "", false), 0);
  plat::ui::setLogSink({});
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
