#pragma once
// Test support for the NF-e import: a company of a work group in a systems
// folder of real record files (the folder named by the task settings in the
// database), the task set up for one document, its links and history, and
// readers of the import text.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Secrets.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"
#include "server/tasks/fiscal/tests/VinculosTeste.h"

namespace importacao_teste {

// The lines of a text, each without its CR LF.
inline std::vector<std::string> linhas(const std::string& texto) {
  std::vector<std::string> r;
  for (std::size_t p = 0; p < texto.size();) {
    const std::size_t fim = texto.find("\r\n", p);
    if (fim == std::string::npos) {
      r.push_back(texto.substr(p));
      break;
    }
    r.push_back(texto.substr(p, fim - p));
    p = fim + 2;
  }
  return r;
}

// The fields of one record line, its code first (campos[0]).
inline std::vector<std::string> campos(const std::string& linha) {
  std::vector<std::string> r;
  if (linha.size() < 2 || linha.front() != '|' || linha.back() != '|') return r;
  const std::string miolo = linha.substr(1, linha.size() - 2);
  std::size_t p = 0;
  for (std::size_t q; (q = miolo.find('|', p)) != std::string::npos; p = q + 1) r.push_back(miolo.substr(p, q - p));
  r.push_back(miolo.substr(p));
  return r;
}

// The records of a code in a text, as fields.
inline std::vector<std::vector<std::string>> registros(const std::string& texto, const std::string& codigo) {
  std::vector<std::vector<std::string>> r;
  for (const std::string& l : linhas(texto))
    if (std::vector<std::string> c = campos(l); !c.empty() && c[0] == codigo) r.push_back(std::move(c));
  return r;
}

// The codes of the records of a text, in order.
inline std::vector<std::string> codigos(const std::string& texto) {
  std::vector<std::string> r;
  for (const std::string& l : linhas(texto))
    if (std::vector<std::string> c = campos(l); !c.empty()) r.push_back(c[0]);
  return r;
}

// A field of a record image, set by the table's definition.
inline void definirCampo(QWTable& tabela, std::string& registro, const std::string& nome, const std::string& bytes) {
  if (registro.empty()) registro.assign(static_cast<std::size_t>(tabela.getTamanhoRegistro()), '\0');
  registro.replace(static_cast<std::size_t>(tabela.CamposDef[tabela.CodCampoTabela(nome)].Offset), bytes.size(), bytes);
}

class ImportacaoNfeDb : public PastaSistemasDb {
 protected:
  ImportacaoNfeDb() {
    tarefa.setDescricao("Importa\u00e7\u00e3o NF-e");
    tarefa.getSistema().setSigla("EFQW");
    tarefa.setBase("GRUPO");
    tarefa.setDiretorioExplicito("Q:\\SIS\\EFQW\\GRUPO\\1\\");
    tarefa.setDiretorioPrincipalDaTarefa("Q:\\SIS\\EFQW\\GRUPO\\");
    doc.setAnoMes(202405);
    tarefa.getParametros().setEsquemaVinculos(1);
    tarefa.getInformacoesComplementares().setPasta(pastaEmpresa().string() + "/");
    empresa("SP");
    definirCampo(tarefa.DMInterligacoesEfqw.TBHistoricos, doc.stHistorico, "Codigo", std::string(4, '\0'));
  }
  // The company record: its UF and CNPJ, and the flags the writers read.
  void empresa(const std::string& uf, bool geracaoSped = false, bool ipi = false,
               const std::string& cnpj = "99888777000166") {
    QWTable& t = tarefa.TBEmpresasEFQW;
    definirCampo(t, tarefa.stEmpresa, "UF", uf);
    definirCampo(t, tarefa.stEmpresa, "CNPJ", cnpj);
    definirCampo(t, tarefa.stEmpresa, "GeracaoSPED", std::string(1, geracaoSped ? '\1' : '\0'));
    definirCampo(t, tarefa.stEmpresa, "IPI", std::string(1, ipi ? '\1' : '\0'));
  }
  void historico(const std::string& campo, int valor) {
    definirCampo(tarefa.DMInterligacoesEfqw.TBHistoricos, doc.stHistorico, campo,
                 std::string(1, static_cast<char>(valor)));
  }

  // The document in hand, as an exit of the company unless told otherwise.
  void documento(const std::string& xml, bool entrada = false) {
    doc.Documento = std::make_unique<plat::xml::Document>(plat::xml::Document::parse(xml));
    tarefa.getParametros().setEntrada(entrada);
    doc.setIndicadorDoEmitente(entrada ? ieTerceiros : iePropria);
  }

  // A data source of the task's on a table of a folder, open for writing.
  void gravar(QWTable& tabela, const std::filesystem::path& pasta,
              const std::function<void(QWDataSource&)>& preencher) {
    QWDataSource ds("DSGravarTeste");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta.string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    preencher(ds);
    ds.Post();
    ds.Close();
  }

  // The group's links, and history records up to their highest code, so
  // that the per-document step finds the history of its CFOPs (a history's
  // code is its record number).
  void vinculos(const std::vector<vinculos_teste::Entrada>& entradas) {
    vinculos_teste::gravarVinculos(grupo(), entradas);
    int32_t maior = 0;
    for (const vinculos_teste::Entrada& e : entradas) maior = std::max(maior, e.historico);
    QWDataSource ds("DSHistoricosTeste");
    ds.SetTabela(&tarefa.DMInterligacoesEfqw.TBHistoricos);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(grupo().string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (int64_t n = ds.CountReg() + 1; n <= maior; ++n) {
      ds.Insert();
      ds.SV("Descricao", "HISTORICO " + std::to_string(n));
      ds.Post();
    }
    ds.Close();
  }

  TTarefaImportacaoNfe tarefa;
  // The document in hand, as the task builds one per file, and its inside
  // (through the tests' seam), whose writers the tests drive one by one.
  TDocumentoImportacaoNfe documentoNfe{tarefa};
  TDocumentoImportacaoNfeRegistros& doc = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
};

inline constexpr const char* kPrefixo = "Pf#1";
inline constexpr const char* kSufixo = "sufixo-9ABC";

// The same, with made-up stamp texts in a secrets file of the test's own and
// the task's clock at 2024-03-15 09:05:04.
class ArquivoImportacaoDb : public ImportacaoNfeDb {
 protected:
  ArquivoImportacaoDb() {
    const auto arquivo = segredos.path() / "secrets.conf";
    std::ofstream(arquivo) << "integridade_prefixo=" << kPrefixo << "\nintegridade_sufixo=" << kSufixo << "\n";
    ::chmod(arquivo.c_str(), 0600);
    plat::secrets::setPath(arquivo);
    tarefa.setRelogio(relogio);
  }
  std::filesystem::path pastaImportar() const { return dadosGerais() / "EFQW" / "Arquivos_Importar"; }
  std::vector<std::string> arquivosDaPasta() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(pastaImportar())) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }
  // Record 0000 or 0150 alone, as fields.
  std::vector<std::string> registro(void (TDocumentoImportacaoNfeRegistros::*escritor)()) {
    doc.Arquivo.clear();
    doc.setQuantidadeRegistros(0);
    // Through std::invoke: g++ 12 with -fsanitize=vptr checks `this` from a
    // register it never set when a member pointer is called on a reference
    // member directly.
    std::invoke(escritor, doc);
    const auto linhasEscritas = linhas(doc.Arquivo);
    return linhasEscritas.empty() || linhasEscritas[0].empty() ? std::vector<std::string>{} : campos(linhasEscritas[0]);
  }

  vorn_test::TempDir segredos;
  RelogioTeste relogio{plat::encodeDateTime({2024, 3, 15, 9, 5, 4, 0})};
};

// An NF-e of the company (emitter, SP) to a party of PR: its items, the
// content of "total", the content of "ide" and what follows "total" (cobr,
// pag, infAdic), each as XML text; no "total" when its content is empty.
inline std::string nota(const std::string& itens, const std::string& total = "<ICMSTot><vNF>0.00</vNF></ICMSTot>",
                        const std::string& ide = "<mod>55</mod><serie>1</serie><nNF>77</nNF><tpNF>1</tpNF>"
                                                 "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi>",
                        const std::string& depois = "") {
  return R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe"><NFe>)"
         R"(<infNFe Id="NFe35240511222333000181550010000000771000000770" versao="4.00"><ide>)" +
         ide + "</ide><emit><CNPJ>99888777000166</CNPJ><xNome>EMITENTE</xNome><enderEmit><UF>SP</UF></enderEmit>" +
         "</emit><dest><CNPJ>11222333000181</CNPJ><xNome>DESTINO</xNome><enderDest><UF>PR</UF></enderDest></dest>" +
         itens + (total.empty() ? std::string() : "<total>" + total + "</total>") + depois +
         "</infNFe></NFe></nfeProc>";
}

// One item of the document.
inline std::string item(int n, const std::string& prod, const std::string& imposto) {
  return "<det nItem=\"" + std::to_string(n) + "\"><prod>" + prod + "</prod><imposto>" + imposto + "</imposto></det>";
}

}  // namespace importacao_teste
