// Checks of values stored into fields, and the lock dates that protect the
// closed periods of the desktop programs.
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWSenhas.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Valida.h"

namespace {

// Overrides of lock dates for the rest of the run: "<table key>;<yyyymmdd>".
std::mutex datasMutex;
// Built on first use. Code that touches the list holds datasMutex for as long as it does, and
// there is at most one entry per key, because a new date replaces the old one.
std::vector<std::string>& datasBloqueioTemporarias() {
  static std::vector<std::string> lista;
  return lista;
}

// Used inside messages, so a date that FormData refuses is shown as plain digits instead of
// raising a second error over the first.
std::string dataBarras(int data) {
  if (data <= 0) return std::string();
  try {
    return FormData(std::to_string(data));
  } catch (const plat::Exception&) {
    return std::to_string(data);
  }
}

// The lower bound also rejects the zero that an unreadable number turns into, before DataStr is
// called.
bool dataValida(int data) {
  if (data < 19000101) return false;
  return ValData(DataStr(data), false);
}

// The lock date of the data source's folder kind: an explicit data source
// reads its own folder.
int lerDataComPasta(QWDataSource& ds, int (VARIAVEISGLOBAIS::*ler)(TiposDiretoriosDS)) {
  if (ds.getDiretorioTipo() != tdsExplicito) {
    TiposDiretoriosDS tipo = ds.getDiretorioTipo();
    // tdsTabela defers to the table's own folder kind, which is translated here to the data
    // source's enumeration. Without a table the kind is passed on unchanged.
    if (tipo == tdsTabela && ds.getTabela()) {
      switch (ds.getTabela()->DiretorioTipo) {
        case tdExplicito: tipo = tdsExplicito; break;
        case tdPrincipal: tipo = tdsPrincipal; break;
        case tdSecundario: tipo = tdsSecundario; break;
        case tdSecundarioMovel: tipo = tdsSecundarioMovel; break;
        case tdDadosGerais: tipo = tdsDadosGerais; break;
      }
      if (tipo == tdsExplicito) {
        // The reader receives a folder kind and no path, so the path is put in
        // vg.DiretorioExplicito just for the duration of the call.
        plat::FlagRestore pasta(vg.DiretorioExplicito, ds.GetDiretorio());
        return (vg.*ler)(tdsExplicito);
      }
    }
    return (vg.*ler)(tipo);
  }
  plat::FlagRestore pasta(vg.DiretorioExplicito, ds.GetDiretorio());
  return (vg.*ler)(tdsExplicito);
}

}  // namespace

// Codes not listed give an empty string, which means there is no text for them.
std::string QWDataSource::ErrnoOpen(int erro) {
  switch (erro) {
    case 2: return "Arquivo n\u00e3o encontrado.";
    case 4: return "Muitos arquivos abertos simultaneamente.";
    case 5: return "Arquivo em uso momentaneamente.";
    case 12: return "C\u00f3digo de acesso inv\u00e1lido.";
    default: return {};
  }
}

// Checks the form of a value by field type; types without a case are accepted. campo must be a
// valid index in the table.
bool QWDataSource::ValidaConteudo(const std::string& valor, QWTiposCampos tipo, int campo) const {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  switch (tipo) {
    case qwCaractere: {
      // Outside filter building any character value passes; the list of options is consulted only
      // for filters.
      if (!montandoFiltro) return true;
      std::string v = valor;
      ChavesTabela::TransfChaveTextoBD(v, true, false);
      const auto& opcoes = c.getOpcoes();
      // Just the even positions from 2 on are compared. Option and value go through the same
      // transformation, and the option is first converted from UTF-8 to the Windows code page.
      for (std::size_t i = 2; i < opcoes.size(); i += 2) {
        std::string o = plat::cp1252::fromUtf8(opcoes[i]);
        ChavesTabela::TransfChaveTextoBD(o, true, false);
        if (o == v) return true;
      }
      return false;
    }
    case qwData:
    case qwDataMesAno: {
      // The year is extracted only once the date is known to be valid, and must then lie from 1900
      // to 2100.
      if (!ValData(valor, false)) return false;
      const int ano = RetornaData(valor, 2);
      return ano >= 1900 && ano <= 2100;
    }
    case qwDataAno: {
      // Text that is not a number becomes 0 and so fails the range test.
      const int ano = plat::strToIntDef(valor, 0);
      return ano >= 1900 && ano <= 2100;
    }
    case qwValor:
    case qwValorDown: return ValDecimais(valor, static_cast<signed char>(c.getDecimais())) == 1;
    case qwMoeda:
    case qwMoedaSigned: return ValDecimais(valor, 2) == 1;
    case qwCNPJ: return ValCNPJ(valor, false);
    case qwCPF: return ValCPF(valor, false);
    case qwCEI: return ValCEI(valor, false);
    case qwPIS: return ValPIS(valor, false);
    case qwInscricaoMista: return ValInscMista(valor, false);
    case qwCRC: return ValCRC(valor, false);
    case qwClassificacao: return ValClassif(valor, c.getFormato());
    default: return true;
  }
}

bool QWDataSource::VerificaMaxMin(const std::string& valor, QWTiposCampos, int campo) const {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  // A maximum of practically zero means the field has no limits, and then the minimum is not
  // checked either.
  if (c.getMaxVal() <= 0.000099) return true;
  const double v = StrToValor(valor);
  // The tolerance absorbs floating-point noise: with a maximum of 10, 10.00005 passes and 10.0002
  // does not.
  return !(v - c.getMaxVal() > 0.000099) && !(c.getMinVal() - v > 0.000099);
}

// Completes a date typed in part, changing valor in place. The missing parts come from the file
// name's date if the field is tied to it, otherwise from the value already in the field. If
// neither can supply them, valor stays short. It works on digits without separators, day first.
void QWDataSource::CompletaDatas(std::string& valor, QWTiposCampos tipo, int campo, int elemento) {
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const bool porArquivo = c.getDataLimTabela();
  auto atual = [&]() {
    const int64_t n = GV(campo, elemento).inteiro();
    return n == 0 ? std::string() : DataStr(static_cast<int>(n));
  };
  if (tipo == qwData) {
    // Day alone: "15" with a file of March 2024 becomes "15032024". Both month and year must be
    // known from the file name; otherwise they are taken from the current value.
    if (valor.size() == 2) {
      if (porArquivo && mesNomeArq_ != 0 && anoNomeArq_ != 0) {
        valor += plat::strprintf("%02d%04d", mesNomeArq_, anoNomeArq_);
        return;
      }
      const std::string a = atual();
      if (a.size() == 8) {
        valor += a.substr(2);
        return;
      }
    }
    // Day and month: only the year is missing, so the file name needs to supply no more than that.
    if (valor.size() == 4) {
      if (porArquivo && anoNomeArq_ != 0) {
        valor += plat::strprintf("%04d", anoNomeArq_);
        return;
      }
      const std::string a = atual();
      if (a.size() == 8) valor += a.substr(4);
    }
  } else if (tipo == qwDataMesAno) {
    if (valor.size() == 2) {
      if (porArquivo && anoNomeArq_ != 0) {
        valor += plat::strprintf("%04d", anoNomeArq_);
        return;
      }
      const std::string a = atual();
      // Six digits are month and year, so dropping the first two leaves the year.
      if (a.size() == 6) valor += a.substr(2);
    }
  } else if (tipo == qwDataAno) {
    // Two digits above 40 belong to the 1900s and the rest to the 2000s: "41" gives 1941 and "40"
    // gives 2040. A single digit such as "7" gives 2007.
    if (valor.size() == 2)
      valor = (plat::strToIntDef(valor, 0) > 40 ? "19" : "20") + valor;
    else if (valor.size() == 1)
      valor = "200" + valor;
  }
}

// Applies up to three limits, each switched on by the field: the lock date, the permitted period
// and the date in the file name. Returns quietly if the value is acceptable and raises an
// exception if not. Only the lock can be lifted by the user, through
// VerificaDatasBloqueioTemporarias.
void QWDataSource::VerificaLimitesData(const std::string& valor, QWTiposCampos tipo, int campo) {
  if (tipo != qwData && tipo != qwDataMesAno && tipo != qwDataAno) return;
  QWDefineCampos& c = tabela_->CamposDef[campo];
  if (!c.getDataLimBloqueio() && !c.getDataLimPeriodo() && !c.getDataLimTabela()) return;
  int d = DataNum(valor);
  try {
    // Month-year and year values are widened to full yyyymmdd dates so that they can be compared
    // with the limits as plain integers. One that can't be widened becomes 0, which the lock and
    // period tests let through.
    if (tipo == qwDataMesAno && d != 0) d = DataCompleta(d / 100, 1, 1);
    if (tipo == qwDataAno && d != 0) d = DataCompleta(d, 2, 1);
  } catch (const plat::Exception&) {
    d = 0;
  }
  // The title is the part before the first semicolon; if it is empty, the display name stands in
  // for it in the messages.
  std::string titulo = plat::split(c.getTitulo(), ';').empty() ? std::string() : plat::split(c.getTitulo(), ';')[0];
  if (titulo.empty()) titulo = c.getDisplayName();
  if (c.getDataLimBloqueio() && validarCampos) {
    const int bloqueio = lerDataComPasta(*this, &VARIAVEISGLOBAIS::GetDataBloqueio);
    // The lock date itself is still locked: with 20240331, that day is stopped and 20240401
    // passes. Filling in default values is exempt.
    if (!preenchendoPadroes && bloqueio != 0 && d != 0 && bloqueio >= d)
      VerificaDatasBloqueioTemporarias(d, bloqueio, titulo);
  }
  if (c.getDataLimPeriodo() && validarCampos) {
    const int inicio = lerDataComPasta(*this, &VARIAVEISGLOBAIS::GetDataInicio);
    // The start follows the data source's folder, but the end is read from the main one. The test
    // applies only if both are set, and both end days are permitted.
    const int fim = vg.GetDataFinal(tdsPrincipal);
    if (inicio != 0 && fim != 0 && d != 0 && (d < inicio || d > fim))
      throw plat::Exception("'" + titulo + "' fora do per\u00edodo permitido: '" + dataBarras(inicio) + "' a '" +
                            dataBarras(fim) + "'");
  }
  if (c.getDataLimTabela() && tabela_->getCompNomeArq() != tcnaNormal) {
    const int dia = d % 100, mes = d / 100 % 100, ano = d / 10000;
    // Only parts that the file name has and the field type can express are compared: a year field
    // ignores month and day, and a month-year field ignores the day.
    const bool difere = (anoNomeArq_ != 0 && anoNomeArq_ != ano) ||
                        (tipo != qwDataAno && mesNomeArq_ != 0 && mesNomeArq_ != mes) ||
                        (tipo == qwData && diaNomeArq_ != 0 && diaNomeArq_ != dia);
    if (difere) {
      std::string partes;
      if (diaNomeArq_ != 0) partes += plat::strprintf("%02d/", diaNomeArq_);
      if (mesNomeArq_ != 0) partes += plat::strprintf("%02d/", mesNomeArq_);
      if (anoNomeArq_ != 0) partes += plat::strprintf("%04d", anoNomeArq_);
      throw plat::Exception("'" + titulo + "' fora da configura\u00e7\u00e3o: '" + partes + "'");
    }
  }
}

// Returns if the date may be changed and raises an exception otherwise. An override given earlier
// in the run is tried first; if it doesn't free the date, the user may enter a new lock date after
// giving the master password.
void QWDataSource::VerificaDatasBloqueioTemporarias(int data, int dataBloqueio, const std::string& titulo) {
  // The key ties an override to this table, its file and the secondary folder, so other tables
  // keep their own lock date.
  const std::string chave = tabela_->getArquivo() + tabela_->Name() + vg.DiretorioSecundario;
  bool bloqueado = true;
  {
    // The mutex is held for the lookup alone. The dialogs come after it is released, so a user who
    // takes long to answer doesn't hold up other threads.
    std::lock_guard<std::mutex> trava(datasMutex);
    for (const std::string& entrada : datasBloqueioTemporarias()) {
      const auto ponto = entrada.find(';');
      if (entrada.substr(0, ponto) != chave) continue;
      const int nova = ponto == std::string::npos ? 0 : plat::strToIntDef(entrada.substr(ponto + 1, 100), 0);
      // An entry without a valid date changes nothing. A valid one replaces the lock date, which
      // the dialogs below then show, and frees the date only if it is earlier: 20240131 frees
      // 20240215.
      if (dataValida(nova)) {
        dataBloqueio = nova;
        if (nova < data) bloqueado = false;
      }
      break;
    }
  }
  if (bloqueado) {
    plat::ui::MessageRequest pergunta;
    pergunta.title = "Data de Bloqueio";
    pergunta.text = "'" + titulo + "' na op\u00e7\u00e3o '" + tabela_->NomeOpcao +
                    "' em per\u00edodo j\u00e1 bloqueado: '" + dataBarras(dataBloqueio) +
                    "'\r\nDeseja alterar temporariamente data de bloqueio para os arquivos desta "
                    "op\u00e7\u00e3o,\r\nat\u00e9 a pr\u00f3xima sa\u00edda do sistema?";
    pergunta.icon = plat::ui::Icon::Question;
    pergunta.buttons = plat::ui::Yes | plat::ui::No;
    pergunta.defaultButton = plat::ui::No;
    if (plat::ui::showMessage(pergunta) == plat::ui::Yes) {
      std::string nomeMaster, senhaMaster;
      if (vg.NomeUsuario.empty() || !QWSenhas::buscarMaster(nomeMaster, senhaMaster)) {
        ShowMensagem("ATEN\u00c7\u00c3O: Nenhum usu\u00e1rio com 'Nome' contendo 'Master', no cadastro "
                     "de senhas.");
      } else {
        plat::ui::InputRequest pedido;
        pedido.title = "Altera\u00e7\u00e3o tempor\u00e1ria da Data de Bloqueio";
        pedido.prompt = "Informe Senha do usu\u00e1rio '" + nomeMaster + "':";
        pedido.password = true;
        const auto digitada = plat::ui::inputQuery(pedido);
        if (digitada && !digitada->empty()) {
          // A wrong password raises an exception at once, whereas cancelling or leaving it empty
          // leads to the general refusal at the end.
          if (*digitada != senhaMaster) throw plat::Exception("Senha inv\u00e1lida.");
          plat::ui::InputRequest novaData;
          novaData.title = "Data Bloqueio: " + dataBarras(dataBloqueio);
          novaData.prompt = "Informe nova data limite para bloqueio: ";
          novaData.value = dataBarras(dataBloqueio);
          const auto resposta = plat::ui::inputQuery(novaData);
          if (resposta && !resposta->empty()) {
            // Separators are dropped, so "31/01/2024" and "31012024" are equal. Exactly eight
            // digits are required, which rules out shortened dates.
            std::string digitos;
            for (char ch : *resposta)
              if (ch >= '0' && ch <= '9') digitos += ch;
            if (!ValData(digitos, false) || digitos.size() != 8) {
              ShowMensagem("Nova data informada para bloqueio '" + *resposta +
                           " \u00e9 inv\u00e1lida. Informe 'dd/mm/aaaa' (dia/m\u00eas/ano)");
            } else {
              const int nova = DataNum(digitos);
              {
                // The old entry is removed and the new one added under a single lock. The lookup
                // stops at the first match, so a leftover entry would hide the new date.
                std::lock_guard<std::mutex> trava(datasMutex);
                auto& lista = datasBloqueioTemporarias();
                for (auto it = lista.begin(); it != lista.end(); ++it)
                  if (it->substr(0, it->find(';')) == chave) {
                    lista.erase(it);
                    break;
                  }
                lista.push_back(chave + ";" + std::to_string(nova));
              }
              // The new date has been kept by now even if it doesn't free this record, and later
              // checks with the same key will use it.
              if (nova < data)
                bloqueado = false;
              else
                ShowMensagem("Mesmo com nova data informada,'" + titulo + "' na op\u00e7\u00e3o '" +
                             tabela_->NomeOpcao + "' continua em per\u00edodo j\u00e1 bloqueado: " + dataBarras(nova));
            }
          }
        }
      }
    }
  }
  // Every path that did not free the date ends here: answering No, no master user, a cancelled
  // dialog or an unsuitable new date.
  if (bloqueado) throw plat::Exception("Procedimento Abortado.");
}

// Applies the lock to the file as a whole, using the date in its name. A name without a year has
// nothing to compare.
void QWDataSource::VerificaLimitesDataNomeArquivo() {
  exigirTabela();
  if (semVerificarDatas || Tag == 1000 || tabela_->getCompNomeArq() == tcnaNormal) return;
  const int bloqueio = lerDataComPasta(*this, &VARIAVEISGLOBAIS::GetDataBloqueio);
  if (bloqueio == 0 || anoNomeArq_ == 0) return;
  // Missing parts are taken as the end of the period, so a file is locked only when its whole
  // period is. For February 2024 the date is 20240229, and a lock of 20240228 leaves the file
  // open.
  const int mes = mesNomeArq_ == 0 ? 12 : mesNomeArq_;
  int dia = diaNomeArq_;
  if (dia == 0) dia = UltimoDiaMes(anoNomeArq_ * 100 + mes);
  const int data = anoNomeArq_ * 10000 + mes * 100 + dia;
  const int anoB = bloqueio / 10000, mesB = bloqueio / 100 % 100, diaB = bloqueio % 100;
  const bool bloqueado =
      anoNomeArq_ < anoB || (anoNomeArq_ == anoB && mes < mesB) || (anoNomeArq_ == anoB && mes == mesB && dia <= diaB);
  // The date passed on is the last day of the file's period, so a new lock date must be earlier
  // than that day to open it.
  if (bloqueado) VerificaDatasBloqueioTemporarias(data, bloqueio, tabela_->NomeOpcao);
}

// Runs over the current record's fields that are subject to the lock date, looking at the first
// element of each. VerificaLimitesData does the checking, so the period and file name limits of
// those fields apply as well, and the first violation raises an exception.
void QWDataSource::verificarLimitesDatasRegistro() {
  if (semVerificarDatas) return;
  for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    if (!c.getDataLimBloqueio()) continue;
    const int64_t n = GV(k, 0).inteiro();
    std::string texto;
    if (n != 0) {
      // A year goes as its bare digits; the other kinds are turned into date text first, since
      // VerificaLimitesData takes text as if it had been typed.
      if (c.getTipo() == qwDataAno)
        texto = std::to_string(n);
      else {
        try {
          texto = FormDataSB(std::to_string(n));
        } catch (const plat::Exception&) {
          continue;  // no date, nothing to protect
        }
      }
    }
    VerificaLimitesData(texto, c.getTipo(), k);
  }
}
