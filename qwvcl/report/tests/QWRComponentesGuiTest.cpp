// The report, band, label and picture components and their property rules.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;

namespace {

// The text of the message f shows (the program's message handler gets it).
std::string mensagemDe(const std::function<void()>& f) {
  // Starts empty, so an f that shows no message gives an empty string, and with several messages
  // the last one is kept.
  std::string texto;
  // The handler answers Ok at once, so a message raised inside f does not stop the test waiting
  // for a user.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& m) {
    texto = m.text;
    return plat::ui::Ok;
  });
  f();
  // The handler holds a reference to the local texto, so it must be gone before this function
  // returns.
  plat::ui::setMessageHandler({});
  return texto;
}

// The form is the common parent on which the criar calls register their components. As a fixture
// member it outlives the unique_ptrs local to a test body, so components are destroyed while their
// form still exists.
class QWRComponentesGui : public ::testing::Test {
 protected:
  QWidget form;
};

// A band needs a report on the same form, and labels and pictures need a band. A refused criar
// answers null and shows the message instead of throwing, which is why mensagemDe is used here and
// not erroDe.
TEST_F(QWRComponentesGui, RefusedConstructionsShowTheMessageAndMakeNothing) {
  std::unique_ptr<QWRBand> semReport;
  EXPECT_EQ(mensagemDe([&] { semReport = QWRBand::criar(&form); }), "Falta 'QWReport'");
  EXPECT_EQ(semReport, nullptr);
  auto rep = QWReport::criar(&form);
  ASSERT_NE(rep, nullptr);
  // The limit is one report per form: rep is still alive on form, so the second call is refused.
  std::unique_ptr<QWReport> segundo;
  EXPECT_EQ(mensagemDe([&] { segundo = QWReport::criar(&form); }), "J\u00e1 existe QWReport neste 'Form'");
  EXPECT_EQ(segundo, nullptr);
  std::unique_ptr<QWRLabel> semBanda;
  EXPECT_EQ(mensagemDe([&] { semBanda = QWRLabel::criar(&form); }), "Falta 'QWRBand'");
  EXPECT_EQ(semBanda, nullptr);
  std::unique_ptr<QWRImage> imagem;
  EXPECT_EQ(mensagemDe([&] { imagem = QWRImage::criar(&form); }), "Falta 'QWRBand'");
  EXPECT_EQ(imagem, nullptr);
  // The one entry is rep. The four refused calls left nothing behind in the form's list.
  EXPECT_EQ(QWRComponente::componentesDe(&form).size(), 1u);
}

TEST_F(QWRComponentesGui, NewLabelState) {
  auto rep = QWReport::criar(&form);
  auto band = QWRBand::criar(&form);
  auto l = QWRLabel::criar(&form);
  EXPECT_EQ(l->System(), ltNone);
  EXPECT_FALSE(l->AutoStretch());
  EXPECT_FALSE(l->WordWrap);
  EXPECT_FALSE(l->AutoSize);
  EXPECT_EQ(l->NumCaracteres(), 0);
  EXPECT_EQ(l->Angulo(), 0);
  EXPECT_EQ(l->alturaGravada, -1);
  EXPECT_EQ(l->linhaTextoGravada, -1);
  EXPECT_EQ(l->Font.Name, "Courier New");
  EXPECT_EQ(l->Report(), rep.get());
  EXPECT_EQ(l->Band(), band.get());
  EXPECT_EQ(band->BandType(), tbHeader);
  EXPECT_EQ(band->Fonte.Size(), 12);
  EXPECT_FALSE(band->Fonte.Bold());
  l->SetNumCaracteres(13);  // only stored: the designer sizes labels
  EXPECT_EQ(l->NumCaracteres(), 13);
  // Asking for 13 characters leaves the width at its initial 120.
  EXPECT_EQ(l->Width, 120);
}

// The parent is chosen at creation: l1 is made while b1 is the last band and stays there after b2
// appears, while l2 and img go to b2.
TEST_F(QWRComponentesGui, ComponentsListInCreationOrderAndLabelsJoinTheLastBand) {
  auto rep = QWReport::criar(&form);
  auto b1 = QWRBand::criar(&form);
  auto l1 = QWRLabel::criar(&form);
  auto b2 = QWRBand::criar(&form);
  auto l2 = QWRLabel::criar(&form);
  auto img = QWRImage::criar(&form);
  const std::vector<QWRComponente*> esperado{rep.get(), b1.get(), l1.get(), b2.get(), l2.get(), img.get()};
  EXPECT_EQ(QWRComponente::componentesDe(&form), esperado);
  EXPECT_EQ(l1->Parent(), b1.get());
  EXPECT_EQ(l2->Parent(), b2.get());
  EXPECT_EQ(img->Parent(), b2.get());
  EXPECT_EQ(b1->Parent(), rep.get());
  // The picture also has b2 as its parent, but labels() lists QWRLabel objects alone.
  EXPECT_EQ(b2->labels(), std::vector<QWRLabel*>{l2.get()});
  // Band width: the report less both margins in pixels (816 - 12 - 8).
  EXPECT_EQ(b1->Width, 796);
  EXPECT_EQ(b1->Height, 60);
  EXPECT_EQ(l1->Width, 120);
  // Destroying a component takes it out of the form's list, so the six entries become five.
  l1.reset();
  EXPECT_EQ(QWRComponente::componentesDe(&form).size(), 5u);
}

TEST_F(QWRComponentesGui, ReportDefaultsAndRulers) {
  auto rep = QWReport::criar(&form);
  rep->Name = "rep1";
  EXPECT_TRUE(rep->PrintlEmpty);
  EXPECT_EQ(rep->GridHeight(), 16);
  EXPECT_EQ(rep->GridWidth(), 51);
  EXPECT_EQ(rep->PageNumberFirst, 1);
  EXPECT_TRUE(rep->FrenteVersoFolhaNumberFirst);
  // A height of 3 is ignored without an error and 16 stays, yet 0 is accepted as a value of its
  // own.
  rep->SetGridHeight(3);
  EXPECT_EQ(rep->GridHeight(), 16);
  rep->SetGridHeight(0);
  EXPECT_EQ(rep->GridHeight(), 0);
  // The width behaves differently from the height: a value that is too small is raised, so 4
  // becomes 5, while 20 is taken as given.
  rep->SetGridWidth(4);
  EXPECT_EQ(rep->GridWidth(), 5);
  rep->SetGridWidth(20);
  EXPECT_EQ(rep->GridWidth(), 20);
  // The title is passed on to the window title of the form that holds the report.
  rep->SetTitulo("Balancete");
  EXPECT_EQ(form.windowTitle().toStdString(), "Balancete");
}

// The permission must be set before the mode, and the paper's orientation can take both away
// again.
TEST_F(QWRComponentesGui, TextModeNeedsPermissionAndALandscapeFreePaper) {
  auto rep = QWReport::criar(&form);
  rep->Name = "rep1";
  EXPECT_EQ(erroDe([&] { rep->SetModoTexto(true); }),
            "ModoTexto='true' n\u00e3o permitido por 'PermiteModoTexto=false' em 'rep1'");
  EXPECT_FALSE(rep->ModoTexto());
  rep->SetPermiteModoTexto(true);
  rep->SetModoTexto(true);
  // Turning the paper withdraws the permission and the mode together, without an error. The next
  // check shows that the permission cannot be given back while the paper stays turned.
  rep->Paper().SetOrientacao(toVertical);
  EXPECT_FALSE(rep->PermiteModoTexto());
  EXPECT_FALSE(rep->ModoTexto());
  EXPECT_EQ(erroDe([&] { rep->SetPermiteModoTexto(true); }),
            "PermiteModoTexto='true' n\u00e3o permitido por 'Paper->Orientacao=toVertical' em 'rep1'");
}

// The rule against page totals in a detail band is kept from both sides: when the band changes its
// type and when the label changes its System.
TEST_F(QWRComponentesGui, DetailBandAndPageTotalLabels) {
  auto rep = QWReport::criar(&form);
  auto band = QWRBand::criar(&form);
  auto label = QWRLabel::criar(&form);
  label->SetSystem(ltPageTotal);
  // A Tag of 100 on the band lifts the check, so the band becomes a detail band although its label
  // shows the page total.
  band->Tag = 100;
  band->SetBandType(tbDetail);
  EXPECT_EQ(band->BandType(), tbDetail);
  // The band goes back to header first, so that the same change can be tried again with Tag 0 and
  // be refused.
  band->SetBandType(tbHeader);
  band->Tag = 0;
  EXPECT_EQ(erroDe([&] { band->SetBandType(tbDetail); }),
            "Existe(m) QWRLabel(s) nesta banda com 'System' indicando total de p\u00e1ginas.");
  EXPECT_EQ(band->BandType(), tbHeader);

  // The label has to drop its total before the band may become a detail band; the loop then tries
  // the rule from the label's side.
  label->SetSystem(ltNone);
  band->SetBandType(tbDetail);
  for (qwRLabelTSys v : {ltPageTotal, ltPageNumberPageTotal, ltFolhaTotal}) {
    EXPECT_EQ(erroDe([&] { label->SetSystem(v); }),
              "Total de p\u00e1ginas de um relat\u00f3rio n\u00e3o pode ser indicado em banda "
              "detalhe.");
    EXPECT_EQ(label->System(), ltNone);
  }
  // The page number without a total is allowed in a detail band.
  label->SetSystem(ltPageNumber);
  EXPECT_EQ(label->System(), ltPageNumber);
}

TEST_F(QWRComponentesGui, LabelAngleStretchAndFontRules) {
  auto rep = QWReport::criar(&form);
  auto band = QWRBand::criar(&form);
  auto label = QWRLabel::criar(&form);
  EXPECT_EQ(erroDe([&] { label->SetAngulo(45); }), "Informe '0' ou '90'.");
  EXPECT_EQ(label->Angulo(), 0);
  label->SetAngulo(90);
  EXPECT_EQ(label->Angulo(), 90);

  // AutoStretch carries WordWrap with it in both directions, and AutoSize stays off.
  label->SetAutoStretch(true);
  EXPECT_TRUE(label->WordWrap);
  EXPECT_FALSE(label->AutoSize);
  label->SetAutoStretch(false);
  EXPECT_FALSE(label->WordWrap);

  EXPECT_EQ(label->Fonte.Size(), 12);
  // A label's size must come from the short list in the message. A refused size leaves both Fonte
  // and the underlying Font at 12.
  EXPECT_EQ(erroDe([&] { label->Fonte.SetSize(9); }), "'Size' 'QWFont' deve ser 7,10,12 ou 15");
  EXPECT_EQ(label->Fonte.Size(), 12);
  EXPECT_EQ(label->Font.Size, 12);
  // Tag 999 on a label lifts the size list, so the 9 refused above is now stored in Font.
  label->Tag = 999;
  label->Fonte.SetSize(9);
  EXPECT_EQ(label->Font.Size, 9);
  band->Fonte.SetSize(9);  // a band's font takes any size
  EXPECT_EQ(band->Font.Size, 9);

  // The face is Courier New unless Tag is 999.
  label->Font.Name = "Arial";
  label->AtualizaFonte();
  EXPECT_EQ(label->Font.Name, "Arial");
  label->Tag = 0;
  // These values are set on Font directly, past Fonte. AtualizaFonte restores the face, but size
  // 10 and bold survive and are visible through Fonte.
  label->Font.Size = 10;
  label->Font.Bold = true;
  label->AtualizaFonte();
  EXPECT_EQ(label->Font.Name, "Courier New");
  EXPECT_TRUE(label->Fonte.Bold());
  EXPECT_EQ(label->Fonte.Size(), 10);

  // The band's font reaches its labels.
  band->Fonte.SetColor(0x0000FF);
  EXPECT_EQ(band->Font.Color, 0x0000FFu);
  label->Font.Color = 0x00FF00;
  // After the band's update the label's Fonte reports the colour set on its own Font, 0x00FF00,
  // and not the band's 0x0000FF.
  band->Fonte.AtualizaParent();
  EXPECT_EQ(label->Fonte.Color(), 0x00FF00u);
}

TEST_F(QWRComponentesGui, LabelBindingsAreCheckedAgainstTheTable) {
  QWTable tabela("TESTE", "");
  // Three elements make 0, 1 and 2 the valid indexes, so 3 is the first one refused below.
  tabela.CamposDef.Add().setNome("VALOR").setTipo(qwValor).setTamanho(8).setElementos(3);
  QWDataSource ds;
  ds.SetTabela(&tabela);
  auto rep = QWReport::criar(&form);
  auto band = QWRBand::criar(&form);
  auto label = QWRLabel::criar(&form);
  // The error texts quote the label's and the form's names, so both must be set before the checks.
  label->Name = "lb1";
  form.setObjectName("FormTeste");

  // System and DataSource exclude each other, whichever is set first. System must return to ltNone
  // before the data source is accepted.
  label->SetSystem(ltDate);
  EXPECT_EQ(erroDe([&] { label->SetDataSource(&ds); }),
            "'System' Indicado para 'QWRLabel' n\u00e4o permite uso de 'DataSource'");
  EXPECT_EQ(label->DataSource(), nullptr);
  label->SetSystem(ltNone);
  label->SetDataSource(&ds);
  EXPECT_EQ(erroDe([&] { label->SetSystem(ltDate); }),
            "Uso de 'DataSource' n\u00e4o permite uso de 'System' em QWRLabel");

  EXPECT_EQ(erroDe([&] { label->SetDataField("NADA"); }),
            "DataField='NADA', n\u00e3o encontrado no QWRLabel:'lb1',Form:'FormTeste'");
  // The field comes before the element, because the element is checked against the field's own
  // count.
  label->SetDataField("VALOR");
  for (int n : {0, 1, 2}) {
    label->SetDataElemento(n);
    EXPECT_EQ(label->DataElemento(), n);
  }
  EXPECT_EQ(erroDe([&] { label->SetDataElemento(3); }),
            "DataElemento='3', inv\u00e1lido em QWRLabel:'lb1',Form:'FormTeste'");
  // The refused 3 leaves the last accepted index, 2, in place.
  EXPECT_EQ(label->DataElemento(), 2);
  EXPECT_EQ(erroDe([&] { label->SetDataFieldLK("NOME"); }),
            "'DataFieldLK=NOME' n\u00e3o encontrado para QWRLabel='lb1' em 'FormTeste'");
  // The LK pair has its own check: element 1, which SetDataElemento accepted, is refused here.
  EXPECT_EQ(erroDe([&] { label->SetDataElementoLK(1); }),
            "Elemento='1' inv\u00e1lido em QWRLabel:'lb1',Form:'FormTeste'");
}

}  // namespace
