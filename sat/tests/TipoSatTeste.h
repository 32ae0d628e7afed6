#pragma once
// The document kinds' tests: a kind run against the fake distribution service
// (pages queued by the test, gzip + Base64 batches), and what it filed read
// back: the closing table's rows, the folders' names.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/files/IoFaults.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/tests/DistribuicaoTeste.h"
#include "server/model/FuncoesGerais.h"

namespace sat_teste {

namespace fs = std::filesystem;

// A kind with its steps reachable, answering each request with the next page
// the test queued (the last one stays) at the kind's path.
template <class Tipo>
class TipoTeste : public Tipo {
 public:
  TipoTeste(TTarefaWSSatController* tarefa, const std::filesystem::path& programa,
            plat::http::test::TlsServer& servidor, std::string caminho)
      : Tipo(tarefa, programa), servidor_(servidor), caminho_(std::move(caminho)) {}
  using Tipo::validarXML;
  std::deque<std::string> paginas;

  void gerarConsulta() override {
    Tipo::gerarConsulta();
    if (paginas.empty()) return;
    servidor_.answer("POST", caminho_, 200, paginas.front());
    paginas.pop_front();
  }

 private:
  plat::http::test::TlsServer& servidor_;
  std::string caminho_;
};

// Valid registration numbers of parties other than the office: a company's
// CNPJ and a person's CPF (short texts: nothing allocated at start-up).
inline const std::string kCnpjOutro = "11444777000161";
inline const std::string kCpf = "52998224725";

// A 44-digit key of its own for each NSU.
inline std::string chave(int nsu) {
  char sufixo[20];
  std::snprintf(sufixo, sizeof sufixo, "%019d", nsu);
  return "4224031122233300018155001" + std::string(sufixo);
}

// The kinds' fixture: the company's run against the fake service, and the
// closing table and folders read back.
template <class Tipo>
class TipoSatDb : public DistribuicaoDb {
 protected:
  TipoSatDb(std::string caminho, std::string pastaTipo, std::string lote, std::string retorno)
      : caminho_(std::move(caminho)), lote_(std::move(lote)), retorno_(std::move(retorno)) {
    const plat::DateTimeParts p = plat::decode(relogio_.now());
    char texto[11];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d", p.year, p.month, p.day);
    hoje_ = texto;
    dataHoje_ = p.year * 10000 + p.month * 100 + p.day;
    importar_ = naEmpresa(pastaTipo == "CTE"     ? "Cte/Arquivos_Importar"
                          : pastaTipo == "NFCOM" ? "Nfcom/Arquivos_Importar"
                                                 : "Nfe/Arquivos_Importar");
    cache_ = local("DADOSGERAIS\\EFQW\\" + pastaTipo + "\\CACHE");
  }

  std::unique_ptr<TipoTeste<Tipo>> nfe() {
    return std::make_unique<TipoTeste<Tipo>>(&tarefa_, programa_, *servidor_, caminho_);
  }

  // Status 118 with the items in a batch whose root declares a prefix they
  // do not use.
  std::string pagina(int ultNSU, int ultNSURet, const std::string& itens) {
    const std::string lote = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + lote_ +
                             " xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                             itens + "</" + lote_ + ">\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
           "soap-envelope\"><soap:Body><" +
           retorno_ +
           " versao=\"2.00\"><cStat>118</cStat><xMotivo>ok</xMotivo>"
           "<ultNuNSU>" +
           std::to_string(ultNSU) + "</ultNuNSU><ultNuNSURet>" + std::to_string(ultNSURet) +
           "</ultNuNSURet><loteDistComp>" + compactar(lote) + "</loteDistComp></" + retorno_ +
           "></soap:Body></soap:Envelope>";
  }
  // Each write of a run of the page `lote` (its documents at NSUs 1 to
  // `documentos`, all of them for the import folder) failing in turn, alone
  // (a device that fails once) or with every write after it (the disk full
  // from it on): whether or not the run ends failed, no document is set
  // aside and no NSU is stored past a document not filed in the cache and
  // the import folder; the next run, with room again, files them all.
  void conferirEscritasQueFalham(const std::string& lote, int documentos) {
    const auto nsuGuardado = [&] { return sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(); };
    const auto arquivado = [&](int nsu) {
      return fs::exists(cache_ / (chave(nsu) + ".xml")) && fs::exists(importar_ / (chave(nsu) + ".xml"));
    };
    const auto recomecar = [&] {
      fs::remove_all(cache_);
      fs::remove_all(importar_);
      sql("UPDATE tb_distribuicao_sc SET ultimo_nsu = 0");
    };
    // Counted on a run after the first, which also makes the closing table.
    ASSERT_EQ(executar({lote}), documentos);
    recomecar();
    uint64_t escritas = 0;
    {
      plat::io::CountScope contagem;
      ASSERT_EQ(executar({lote}), documentos);
      escritas = contagem.count(plat::io::Op::Write);
    }
    ASSERT_GE(escritas, static_cast<uint64_t>(2 * documentos));
    for (const uint64_t quantas : {uint64_t{1}, plat::io::FaultScope::kFromThenOn})
      for (uint64_t n = 1; n <= escritas; ++n) {
        SCOPED_TRACE("escrita " + std::to_string(n) + (quantas == 1 ? " sozinha" : " e as seguintes"));
        recomecar();
        {
          plat::io::FaultScope disco(plat::io::Op::Write, n, ENOSPC, quantas);
          auto d = nfe();
          d->paginas = {lote};
          try {
            executar(*d);
          } catch (const plat::Exception&) {
            // The run ends failed; what it left is checked below.
          }
          EXPECT_TRUE(disco.fired());
        }
        for (int nsu = 1; nsu <= nsuGuardado(); ++nsu) EXPECT_TRUE(arquivado(nsu)) << nsu;
        for (const std::string& nome : arquivos(cache_)) EXPECT_NE(nome.rfind("Erro_", 0), 0u) << nome;

        sql("UPDATE tb_distribuicao_sc SET ultimo_nsu = 0");
        EXPECT_EQ(executar({lote}), documentos);
        for (int nsu = 1; nsu <= documentos; ++nsu) EXPECT_TRUE(arquivado(nsu)) << nsu;
        EXPECT_EQ(nsuGuardado(), documentos);
      }
  }

  // An event item: one attribute, the event below it.
  static std::string itemEvento(int nsu, const std::string& chaveNota, int tpEvento, const std::string& dhEvento) {
    return "<distNFeSC NSU=\"" + std::to_string(nsu) + "\">" + evento(nsu, chaveNota, tpEvento, dhEvento) +
           "</distNFeSC>";
  }
  void executar(TipoTeste<Tipo>& d) { d.processarConsultas(kCnpjEscritorio, kCnpjEscritorio, tipo_); }
  // One run of a company on those pages; the run's object is gone afterwards,
  // so its closing table is closed.
  int executar(std::deque<std::string> paginas) {
    auto d = nfe();
    d->paginas = std::move(paginas);
    executar(*d);
    return d->contadorDFEs;
  }
  void tarefaImportacao(int tipo) {
    const int id = inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES"
                           " ('importar', $1, 'G', false) RETURNING id_tarefa",
                           {tipo});
    sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES ($1, 5)", {id});
  }

  struct Linha {
    int codigo;
    std::string texto;  // Tipo|Chave|NSU|DataEmissao|Numero|Inscricao|Nome|Modelo|Status|Valor|Icms|TipoEvento
  };
  // The rows of the closing table of the date's month, in record order.
  std::vector<Linha> linhas(int32_t data) {
    std::vector<Linha> r;
    TDMFecha fecha;
    QWDataSource ds("DSLer");
    ds.SetTabela(&fecha.TBDistribuicaoSat);
    ds.SetDiretorioTipo(tdsSecundario);
    ds.SetMesNomeArq(data / 100 % 100);
    ds.SetAnoNomeArq(data / 10000);
    ds.SetTag(1000);
    ds.SetValidarCampos(false);
    ds.SetSemVerificarDatas(true);
    ds.Open(false);
    ds.SetSemVerificarDatas(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {  // NOLINT
      std::string t;
      for (const char* campo :
           {"Tipo", "Chave", "NSU", "DataEmissao", "Numero", "Inscricao", "Nome", "Modelo", "Status"})
        t += ds.GV(campo).texto() + "|";
      t += formatarDecimal(ds.GV("Valor").real(), 2) + "|" + formatarDecimal(ds.GV("Icms").real(), 2) + "|" +
           ds.GV("TipoEvento").texto();
      r.push_back({static_cast<int>(ds.GV("Codigo").inteiro()), t});
    }
    ds.Close();
    return r;
  }
  std::vector<std::string> textos(int32_t data) {
    std::vector<std::string> r;
    for (const auto& l : linhas(data)) r.push_back(l.texto);
    return r;
  }
  std::vector<std::string> arquivos(const fs::path& pasta) {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
  // The copy of `chaveDoc` in the cache stands alone: it starts with
  // `inicio` and keeps no declaration of the batch's unused prefix.
  void esperarDocumentoSozinho(const std::string& chaveDoc, const std::string& inicio) {
    const std::string texto = vorn_test::readText(cache_ / (chaveDoc + ".xml"));
    EXPECT_EQ(texto.substr(0, inicio.size()), inicio);
    EXPECT_EQ(texto.find("xmlns:xsi"), std::string::npos);
  }
  // The last NSU a request asks from, with or without the kind's prefix.
  static std::string ultNuNSU(const std::string& corpo) {
    const auto i = corpo.find("ultNuNSU>") + 9;
    return corpo.substr(i, corpo.find('<', i) - i);
  }
  static std::string dataTexto(int32_t d) { return std::to_string(d); }

  std::string caminho_;
  std::string lote_;
  std::string retorno_;
  std::string tipo_ = "NFE";
  std::string hoje_;
  int32_t dataHoje_ = 0;
  fs::path importar_;
  fs::path cache_;
};

}  // namespace sat_teste
