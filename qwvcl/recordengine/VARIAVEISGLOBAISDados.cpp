// The engine's small settings store: the lock date and the allowed period of
// a company, and three limits of the applications, each kept in the first
// record of a one-record engine table (SVCDATAS in the folder of the kind
// asked for, SVCGERAL in the main folder).
#include <memory>

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// The container of the two engine tables, made anew for each use.
struct TUtilQWT {
  QWTable TB1{"TB1", "UtilQWT"};
  QWDataSource DS1{"DS1", "UtilQWT"};
  QWTable TB2{"TB2", "UtilQWT"};
  QWDataSource DS2{"DS2", "UtilQWT"};

  TUtilQWT() {
    TB1.setArquivo("SVCDATAS");
    TB1.setNomeEstrutura("SVCDATAS");
    TB1.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoInc).setRequerido(false);
    TB1.CamposDef.Add().setNome("DataBloqueio").setTipo(qwData).setRequerido(false);
    TB1.CamposDef.Add().setNome("DataInicio").setTipo(qwData).setRequerido(false);
    TB1.CamposDef.Add().setNome("Espacos").setTipo(qwTexto).setTamanho(250).setRequerido(false);
    TB1.Loaded();
    DS1.SetTabela(&TB1);

    TB2.setArquivo("SVCGERAL");
    TB2.setNomeEstrutura("SVCGERAL");
    TB2.DiretorioTipo = tdPrincipal;
    TB2.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoInc).setRequerido(false);
    TB2.CamposDef.Add().setNome("DataFinal").setTipo(qwData).setRequerido(false);
    TB2.CamposDef.Add().setNome("TamLimExcArq").setTipo(qwCodigoLong).setRequerido(false);
    TB2.CamposDef.Add().setNome("RegLimIndArq").setTipo(qwCodigoLong).setRequerido(false);
    TB2.CamposDef.Add().setNome("TamLimIndArq").setTipo(qwCodigoLong).setRequerido(false);
    TB2.CamposDef.Add().setNome("Espacos").setTipo(qwTexto).setTamanho(250).setRequerido(false);
    TB2.Loaded();
    DS2.SetTabela(&TB2);
  }
  ~TUtilQWT() {
    // The data sources go before their tables; each closes quietly.
    for (QWDataSource* ds : {&DS1, &DS2}) try {
        if (ds->estado() != qwInactive) ds->Close();
      } catch (...) {
        // In a destructor: nothing is left to tell.
      }
  }
};

void mostrar(const std::exception& e) {
  try {
    ShowMensagem(e.what());
  } catch (...) {
    // Shown or logged already; the store never raises to its caller.
  }
}

void prepararPasta(QWDataSource& ds, TiposDiretoriosDS tipo) {
  ds.SetDiretorioTipo(tipo);
  if (tipo == tdsExplicito) ds.SetPastaExplicita(vg.DiretorioExplicito);
  if (tipo == tdsDadosGerais) {
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(vg.DiretorioDadosGerais);
  }
}

enum class Tabela { Datas, Geral };

int ler(Tabela qual, const char* campo, TiposDiretoriosDS tipo) {
  auto util = std::make_unique<TUtilQWT>();
  QWDataSource& ds = qual == Tabela::Datas ? util->DS1 : util->DS2;
  try {
    prepararPasta(ds, tipo);
    ds.Open(true);
    ds.First();
    const int valor = static_cast<int>(ds.GV(campo).inteiro());
    ds.Close();
    return valor;
  } catch (const std::exception& e) {
    util.reset();
    mostrar(e);
    return 0;
  }
}

bool gravar(Tabela qual, const char* campo, TiposDiretoriosDS tipo, const QWVariant& valor) {
  auto util = std::make_unique<TUtilQWT>();
  QWDataSource& ds = qual == Tabela::Datas ? util->DS1 : util->DS2;
  try {
    prepararPasta(ds, tipo);
    ds.Open(false);
    ds.First();
    if (ds.CountReg() > 0)
      ds.Edit();
    else
      ds.Insert();
    ds.SV(campo, 0, valor);
    ds.Post();
    ds.Close();
    return true;
  } catch (const std::exception& e) {
    try {
      if (ds.estado() == qwEdit || ds.estado() == qwInsert) ds.Cancel();
    } catch (...) {
      // Best effort: the error that led here is shown below.
    }
    util.reset();
    mostrar(e);
    return false;
  }
}

// Dates go in as their display digits, ddmmyyyy; 0 clears the date.
QWVariant textoData(int data) {
  if (data == 0) return std::string();
  return FormDataSB(std::to_string(data));
}

}  // namespace

int VARIAVEISGLOBAIS::GetDataBloqueio(TiposDiretoriosDS tipo) { return ler(Tabela::Datas, "DataBloqueio", tipo); }

void VARIAVEISGLOBAIS::SetDataBloqueio(int data, TiposDiretoriosDS tipo) {
  try {
    gravar(Tabela::Datas, "DataBloqueio", tipo, textoData(data));
  } catch (const std::exception& e) {
    mostrar(e);
  }
}

int VARIAVEISGLOBAIS::GetDataInicio(TiposDiretoriosDS tipo) { return ler(Tabela::Datas, "DataInicio", tipo); }

void VARIAVEISGLOBAIS::SetDataInicio(int data, TiposDiretoriosDS tipo) {
  try {
    gravar(Tabela::Datas, "DataInicio", tipo, textoData(data));
  } catch (const std::exception& e) {
    mostrar(e);
  }
}

int VARIAVEISGLOBAIS::GetDataFinal(TiposDiretoriosDS tipo) { return ler(Tabela::Geral, "DataFinal", tipo); }

void VARIAVEISGLOBAIS::SetDataFinal(int data, TiposDiretoriosDS tipo) {
  try {
    gravar(Tabela::Geral, "DataFinal", tipo, textoData(data));
  } catch (const std::exception& e) {
    mostrar(e);
  }
}

int VARIAVEISGLOBAIS::GetLimTamExclArq() { return LimTamExclArq = ler(Tabela::Geral, "TamLimExcArq", tdsPrincipal); }

void VARIAVEISGLOBAIS::SetLimTamExclArq(int valor) {
  if (gravar(Tabela::Geral, "TamLimExcArq", tdsPrincipal, valor)) LimTamExclArq = valor;
}

int VARIAVEISGLOBAIS::GetLimRegIndArq() { return LimRegIndArq = ler(Tabela::Geral, "RegLimIndArq", tdsPrincipal); }

void VARIAVEISGLOBAIS::SetLimRegIndArq(int valor) {
  if (gravar(Tabela::Geral, "RegLimIndArq", tdsPrincipal, valor)) LimRegIndArq = valor;
}

int VARIAVEISGLOBAIS::GetLimTamIndArq() { return LimTamIndArq = ler(Tabela::Geral, "TamLimIndArq", tdsPrincipal); }

void VARIAVEISGLOBAIS::SetLimTamIndArq(int valor) {
  if (gravar(Tabela::Geral, "TamLimIndArq", tdsPrincipal, valor)) LimTamIndArq = valor;
}
