#pragma once
// The synchronisation data module's tables: the five systems' company tables
// and GEQW's clients (CLI), the dated history of a company's registry, the
// branches, GEQW's client history, states, municipalities and the eSocial
// file check; and the gathering of synchronisation candidates over them.
//
// One object is one set of table definitions, never changed after the
// constructor. A table and its data sources belong to one thread at a time and
// the engine fills in look-ups and index fields lazily, so an object is never
// shared between threads: each run builds its own (building opens no file, and
// reads nothing from the database).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWTable.h"

class TSincronizacao;

// One company found in a base: its code in its system (for a GEQW client, the
// code of the GEQW company whose client table holds it) and the base.
struct TDadosEmpresas {
  int CodigoEmpresa = 0;
  std::string Grupo;
};

class TDMSincronizacaoCadastroEmpresas {
 public:
  TDMSincronizacaoCadastroEmpresas();
  virtual ~TDMSincronizacaoCadastroEmpresas();
  TDMSincronizacaoCadastroEmpresas(const TDMSincronizacaoCadastroEmpresas&) = delete;
  TDMSincronizacaoCadastroEmpresas& operator=(const TDMSincronizacaoCadastroEmpresas&) = delete;

  QWTable TBEmpresasATQW{"TBEmpresasATQW"};
  QWTable TBEmpresasDPQW{"TBEmpresasDPQW"};
  QWTable TBEmpresasEFQW{"TBEmpresasEFQW"};
  QWTable TBEmpresasSCQW{"TBEmpresasSCQW"};
  QWTable TBEmpresasGEQW{"TBEmpresasGEQW"};
  QWTable TBClientesGEQW{"TBClientesGEQW"};
  QWTable TBEmpRANomDPQW{"TBEmpRANomDPQW"};
  QWTable TBEmpRAEndDPQW{"TBEmpRAEndDPQW"};
  QWTable TBEmpRAOrgDPQW{"TBEmpRAOrgDPQW"};
  QWTable TBEmpRANomSCQW{"TBEmpRANomSCQW"};
  QWTable TBEmpRAEndSCQW{"TBEmpRAEndSCQW"};
  QWTable TBEmpRAOrgSCQW{"TBEmpRAOrgSCQW"};
  QWTable TBEmpRANomEFQW{"TBEmpRANomEFQW"};
  QWTable TBEmpRAEndEFQW{"TBEmpRAEndEFQW"};
  QWTable TBEmpRAInscEFQW{"TBEmpRAInscEFQW"};
  QWTable TBFiliais{"TBFiliais"};
  QWTable TBAltrContrSocNome{"TBAltrContrSocNome"};
  QWTable TBEnderecosCtrSoc{"TBEnderecosCtrSoc"};
  QWTable TBAltOrgRegGEQW{"TBAltOrgRegGEQW"};
  QWTable TBEstados{"TBEstados"};
  QWTable TBMunic{"TBMunic"};
  QWTable TBCheck{"TBCheck"};

  // The gathering: reads the company tables of every selected base (the
  // systems folder and the selection come from the database first), then
  // rewrites the candidates (tb_sincronizacao_opecoes) and the companies known
  // to two systems or more (tb_sincronizacao) in one transaction, so a failure
  // leaves both tables as they were. Gatherings of the process run one at a
  // time. Uses and restores the calling thread's record-engine folders. Once
  // per object; raises on failure.
  void processarSincronizacao();

  // Systems of the synchronisation: 1 ATQW, 2 DPQW, 3 EFQW, 4 SCQW, 5 GEQW.
  static std::string getSiglaSistema(int sistema);        // empty for another number
  static int getNumeroSistema(const std::string& sigla);  // any case; -1 for another
  // The company table of the system; nullptr for another number.
  QWTable* getTabelaEmpresas(int sistema);

 private:
  // Texts compared without regard to case.
  struct MenorSemCaixa {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // Equal CNPJs keep every entry; a new one goes in front of the older ones.
  using ListaCNPJs = std::multimap<std::string, TDadosEmpresas, MenorSemCaixa>;

  void carregarCaminhoPastaSistemas();
  void carregarBasesProcessar();
  void carregarEmpresasDasBases();
  void carregarEmpresasDaBase(const std::string& base, int sistema);
  void carregarClientesGE(const std::string& pasta, const std::string& base, int codigo);
  void gravarCandidatos();
  ListaCNPJs* getListaCNPJs(int sistema);
  static void adicionar(ListaCNPJs& lista, const std::string& cnpj, TDadosEmpresas dados);

  std::string caminhoPastaQWSFTW;
  ListaCNPJs listaCNPJsATQW;
  ListaCNPJs listaCNPJsGEQWClientes;
  ListaCNPJs listaCNPJsSCQW;
  ListaCNPJs listaCNPJsDPQW;
  ListaCNPJs listaCNPJsEFQW;
  std::set<std::string, MenorSemCaixa> listaTodosCNPJs;
  std::set<std::string, MenorSemCaixa> listaCNPJsInseridos;
  std::vector<std::unique_ptr<TSincronizacao>> listaBasesProcessar;
};
