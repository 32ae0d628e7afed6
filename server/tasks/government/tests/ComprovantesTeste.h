#pragma once
// The fixture of the payment-receipt task's tests: drive C: holds the
// systems folder C:\QWSFTW\ (work group G1) and the test marker folder
// C:\temp\; the server program's folder is a folder of the test with its
// conf.ini (ServidorGovernoTeste.h). The task's clock starts at 15/03/2024
// 10:00 and its seconds pass at once. Desktop records are written through the record engine.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TBConfSerpro.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/model/TCampoFormulario.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"
#include "server/tasks/government/tests/ServidorGovernoTeste.h"

namespace comprovantes_teste {

namespace fs = std::filesystem;

using governo_teste::gravar;

inline plat::TDateTime momento(int ano, int mes, int dia, int hora = 10) {
  return plat::encodeDateTime({ano, mes, dia, hora, 0, 0, 0});
}

class ComprovantesDb : public governo_teste::ServidorGovernoTeste {
 protected:
  explicit ComprovantesDb(plat::TDateTime inicio = momento(2024, 3, 15))
      : ServidorGovernoTeste("C:\\QWSFTW"), relogio_(inicio) {
    fs::create_directories(grupo("EFQW"));
    fs::create_directories(grupo("DPQW"));
    configurar("");
    tarefa_ = std::make_unique<TTarefaDownloadComprArrecadController>();
    tarefa_->setDescricao("Comprovantes de arrecada\u00e7\u00e3o");
    tarefa_->setBase("G1");
    tarefa_->setRelogio(relogio_);
    campo("comboSistemas", {"EFQW - Escrita Fiscal"});
    campo("checkProcessoSerpro", {"TRUE"});
  }
  ~ComprovantesDb() override { tarefa_.reset(); }

  fs::path grupo(const std::string& sigla) const { return unidadeC() / "QWSFTW" / sigla / "G1"; }
  fs::path dadosGerais() const { return unidadeC() / "QWSFTW" / "DADOSGERAIS"; }
  fs::path marcadores() const { return unidadeC() / "temp"; }

  void campo(const std::string& nome, std::vector<std::string> valores) {
    for (int i = 0; i < tarefa_->getCampos().count(); ++i) {
      TCampoFormulario* c = tarefa_->getCampos().get(i);
      if (c->getDefinicao().getNome() == nome) c->getValores() = std::move(valores);
    }
  }

  // Appends records to a table of the work group's folder of `sigla` (a
  // year file when `ano` is given).
  void inserir(const std::string& sigla, QWTable& tabela, int ano,
               const std::vector<std::function<void(QWDataSource&)>>& registros) {
    vg.DiretorioPrincipal = grupo(sigla).string() + "/";
    QWDataSource ds("DSTeste");
    ds.SetTabela(&tabela);
    if (ano != 0) ds.SetAnoNomeArq(ano);
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const auto& preencher : registros) {
      ds.Insert();
      preencher(ds);
      ds.Post();
    }
    ds.Close();
  }
  // A guide of company 7 (unless the filler changes it).
  static std::function<void(QWDataSource&)> guia(std::function<void(QWDataSource&)> preencher) {
    return [preencher](QWDataSource& ds) {
      ds.SV("CodEmpresa", 7);
      preencher(ds);
    };
  }
  void serpconf(const std::string& inscricao, const std::string& senha, const std::string& chave,
                const std::string& segredo, const std::string& certificado) {
    QWTable t("TBConfSerpro");
    definirTBConfSerpro(t);
    QWDataSource ds("DSConf");
    ds.SetTabela(&t);
    ds.SetDiretorioTipo(tdsExplicito);
    fs::create_directories(dadosGerais());
    ds.SetPastaExplicita(dadosGerais().string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    ds.SV("InscricaoContratante", inscricao);
    ds.SV("SenhaCertificado", senha);
    ds.SV("ConsumerKey", chave);
    ds.SV("ConsumerSecret", segredo);
    ds.SV("CaminhoCertificado", certificado);
    ds.Post();
    ds.Close();
  }
  // The folders of company 7 as the run sets them.
  void pastasEmpresa7(const std::string& sigla = "EFQW") {
    auto& t = *tarefa_;
    t.sistemaAtual = sigla == "DPQW" ? tsDPQW : tsEFQW;
    t.CodigoEmpresa = "7";
    t.definirPastasEmpresa();
    t.PastaComprovantes = "C:\\QWSFTW\\" + sigla + "\\G1\\7\\COMPROVANTES_ECAC\\";
    t.PastaProcessamento = t.PastaComprovantes + "PROCESSO\\";
    t.PastaPDF = t.PastaProcessamento + "PDF\\";
    fs::create_directories(processo(sigla) / "PDF");
  }
  fs::path processo(const std::string& sigla = "EFQW") const {
    return grupo(sigla) / "7" / "COMPROVANTES_ECAC" / "PROCESSO";
  }

  VARIAVEISGLOBAIS::ContextoPastas pastas_;
  RelogioTeste relogio_;
  std::unique_ptr<TTarefaDownloadComprArrecadController> tarefa_;
  TDMDownloadPagGuias dm_;
};

}  // namespace comprovantes_teste
