/*
 * Saves and restores a form's place and size, and the report options of PedeRel1, as one SVCFRM
 * record per key. Saving and loading each build their own table definition, bind a data source to
 * it, open it and scan for the key. Saving then edits the match or inserts a record; loading tests
 * the stored numbers against the current screen before applying them. In both, conf is declared
 * before ds, so the table outlives the data source bound to it.
 */
#include "qwvcl/recordengine/Svcconf.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace {

std::vector<std::string> simNao() { return {"Check", "1", "Sim", "0", "N\u00e3o"}; }

// Records are found by the filter's rule for a text field, both sides
// folded, compared in code: a key is outside input and never becomes part of
// a filter expression.
std::string dobrada(const std::string& utf8) {
  // The folding changes the text in place and takes Windows-1252 bytes, hence the conversion
  // first.
  std::string t = plat::cp1252::fromUtf8(utf8);
  ChavesTabela::TransfChaveTextoBD(t, true, false);
  return t;
}

// Leaves the data source on the first record whose Chave matches; false when
// none does.
bool posicionar(QWDataSource& ds, const std::string& chave) {
  const std::string procurada = dobrada(chave);
  ds.First();
  while (ds.RegistroAtual() >= 0) {
    // Compared before Eof is tested, so the record the source stands on is never skipped when the
    // scan ends.
    if (dobrada(ds.GT("Chave")) == procurada) return true;
    if (ds.Eof()) break;
    ds.Next();
  }
  return false;
}

}  // namespace

TSvcConfT::TSvcConfT() {
  QWTable& t = TB1;
  // The returned reference serves only the statement that adds the field, before the next Add().
  auto campo = [&](const char* nome, QWTiposCampos tipo) -> QWDefineCampos& {
    QWDefineCampos& c = t.CamposDef.Add().setNome(nome).setTipo(tipo).setRequerido(false);
    c.setTitulo(nome);
    return c;
  };
  auto oculto = [](QWDefineCampos& c) {
    c.setConsulta(false).setConsultaPermite(false).setRelatorio(false).setRelatorioPermite(false);
  };
  campo("Codigo", qwCodigoAutoIncLong).setRequerido(true).setAlteracao(false);
  campo("Chave", qwTexto).setTamanho(200).setRequerido(true);
  campo("Cores", qwCodigoLong);
  campo("Altura", qwCodigoLong);
  campo("Tamanho", qwCodigoLong);
  campo("Top", qwCodigoLong);
  campo("Left", qwCodigoLong);
  oculto(campo("ModoRel", qwCodigoChar));
  oculto(campo("PapelRel", qwCodigoChar));
  oculto(campo("AlturaRel", qwCodigo));
  oculto(campo("MargemTop", qwCodigo));
  oculto(campo("MargemBottom", qwCodigo));
  oculto(campo("FrenteVerso", qwCaractere).setOpcoes(simNao()));
  oculto(campo("Resolucao", qwCaractere).setOpcoes(simNao()).setTitulo("Resolu\u00e7\u00e3o"));
  oculto(campo("PDF", qwCaractere).setOpcoes({"Combo", "0", "N\u00e3o", "1", "PDF", "2", "Excel"}));
  oculto(campo("Vertical", qwCaractere).setOpcoes(simNao()));
  oculto(campo("Espacos", qwTexto).setTamanho(188));
  t.setArquivo("SVCFRM");
  t.setNomeEstrutura("SVCFRM");
  t.DiretorioTipo = tdPrincipal;
  t.Loaded();
  // The user part adds two characters to the six of SVCFRM, making eight.
  t.setExclusivoUsuario(true);
}

void SalvaConfForm(QWFormConf& form, const std::string& chave) {
  TSvcConfT conf;
  QWDataSource ds("DS1", "SvcConfT");
  ds.SetTabela(&conf.TB1);
  ds.Open(false);
  FecharAoSair fecha{ds};
  // Joined without a separator: PedeRel1 with chave X is stored under PedeRel1X. CarregaConfForm
  // must build the key the same way.
  const std::string nomeChave = form.Name() + chave;
  if (posicionar(ds, nomeChave)) {
    ds.Edit();
  } else {
    ds.Insert();
    ds.SV("Chave", nomeChave);
  }
  ds.SV("Cores", form.Tag());
  ds.SV("Altura", form.Height());
  // Tamanho holds the width; CarregaConfForm reads it back as largura.
  ds.SV("Tamanho", form.Width());
  ds.SV("Top", form.Top());
  ds.SV("Left", form.Left());
  if (form.Name() == "PedeRel1") {
    const OpcoesPedeRel o = form.LerPedeRel();
    // With no radio button checked modo is -1 and nothing is stored, so an edited record keeps its
    // earlier ModoRel. The indexes below turn -1 into 0 instead.
    if (o.modo >= 0 && o.modo <= 3) ds.SV("ModoRel", o.modo);
    ds.SV("PapelRel", std::max(0, o.papel));
    ds.SV("AlturaRel", plat::strToIntDef(o.altura, 0));
    ds.SV("MargemTop", plat::strToIntDef(o.margemTop, 0));
    ds.SV("MargemBottom", plat::strToIntDef(o.margemBottom, 0));
    ds.SV("FrenteVerso", o.frenteVerso ? 1 : 0);
    ds.SV("Resolucao", o.resolucao ? 1 : 0);
    ds.SV("Vertical", o.vertical ? 1 : 0);
    ds.SV("PDF", std::max(0, o.pdf));
  }
  ds.Post();
}

void CarregaConfForm(QWFormConf& form, const std::string& chave) {
  TSvcConfT conf;
  QWDataSource ds("DS1", "SvcConfT");
  ds.SetTabela(&conf.TB1);
  ds.Open(false);
  FecharAoSair fecha{ds};
  const int sh = form.ScreenHeight(), sw = form.ScreenWidth();
  if (!posicionar(ds, form.Name() + chave)) {
    if (form.Position() != poScreenCenter) return;
    form.SetPosition(poDesigned);
    // Without a record only a screen-centred form is moved. One inside a parent or MDI frame goes
    // to 0,0, since screen measures do not fit its coordinates; otherwise a 400-high form on a
    // 1080-high screen gets top 340.
    if (form.TemParent() || form.FormStyle() == fsMDIChild)
      form.SetPos(0, 0);
    else
      form.SetPos((sh - form.Height()) / 2, (sw - form.Width()) / 2);
    return;
  }
  auto inteiro = [&](const char* campo) { return static_cast<int>(ds.GV(campo).inteiro()); };
  const int altura = inteiro("Altura"), largura = inteiro("Tamanho");
  const int top = inteiro("Top"), left = inteiro("Left");
  // Height and width are applied together or not at all: a layout 900 high is dropped on a
  // 768-high screen, while its position is still judged on its own below.
  if (altura > 0 && altura <= sh && largura > 0 && largura <= sw && form.Redimensionavel())
    form.SetSize(altura, largura);
  // Keeps a corner of the form reachable after a change of screen: at 768 high, top 757 is
  // accepted and 758 refused.
  if (top >= 0 && top < sh - 10 && left >= 0 && left < sw - 10) {
    if (form.Position() == poScreenCenter && form.FormStyle() != fsNormal) form.SetPosition(poDesigned);
    form.SetPos(top, left);
  }
  if (form.Name() == "PedeRel1") {
    OpcoesPedeRel o;
    const int modo = inteiro("ModoRel");
    // A stored mode outside 0 to 3 falls back to 2.
    o.modo = modo >= 0 && modo <= 3 ? modo : 2;
    o.papel = inteiro("PapelRel");
    const int alturaRel = inteiro("AlturaRel");
    // Only multiples of 127 are accepted, 0 included: 2794 is 22 times 127 and stays, 2800 is
    // replaced by 2794.
    o.altura = alturaRel % 127 == 0 ? std::to_string(alturaRel) : "2794";
    const int mt = inteiro("MargemTop"), mb = inteiro("MargemBottom");
    // 999 is kept, 1000 becomes 0.
    o.margemTop = mt < 1000 ? std::to_string(mt) : "0";
    o.margemBottom = mb < 1000 ? std::to_string(mb) : "0";
    o.frenteVerso = inteiro("FrenteVerso") != 0;
    o.resolucao = inteiro("Resolucao") != 0;
    o.vertical = inteiro("Vertical") != 0;
    o.pdf = inteiro("PDF");
    form.AplicarPedeRel(o);
  }
}

void CarregaConfigForm(QWFormConf& form, const std::string& chave) { CarregaConfForm(form, chave); }
