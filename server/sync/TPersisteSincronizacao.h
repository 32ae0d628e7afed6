#pragma once
// Data access of the synchronisation settings: the bases that take part
// (tb_bases_sincronizacao), one row per company known to at least two systems
// with its base and code in each (tb_sincronizacao), and the candidates of
// each company and system (tb_sincronizacao_opecoes).
//
// Rows travel as TSincronizacao objects in JSON form. Flags read from the
// database travel as the texts "True" and "False"; a flag given as text takes
// "true" or "false" in any case, anything else raises. Codes given in JSON
// are integers or texts of integers. A key missing from a JSON element raises.
//
// A system's column pair (baseDPQW, codigoEmpresaDPQW ...) and the order
// column of getEmpresasSincronizacao are taken only from the fixed list of
// the table's thirteen columns, without regard to case; any other text raises
// before a statement runs.
//
// The replacing operations run in one transaction (joining the caller's when
// the object is built over the caller's connection): a failure leaves the
// previous rows. One object serves one operation on one thread; database
// errors reach the caller as plat::db::DatabaseError.

#include <string>
#include <vector>

#include "server/model/ModeloJson.h"
#include "server/persistence/TDataAccessObject.h"

inline constexpr const char* NENHUM_RESULTADO = "NENHUM*RESULTADO";
inline constexpr const char* MAIS_DE_1_RESULTADO = "MAIS*DE*1*RESULTADO";

class TPersisteSincronizacao : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // ---- the client's settings
  // Replaces the base selection with the array's {"sistema", "base",
  // "sincronizar"} objects; then, when no stored base is marked, deletes the
  // first task of kind 10013 with its schedule links. With podeExcluirTarefa
  // false a call that would delete that task raises `recusa` before anything
  // changes.
  void inserirBasesSincronizacao(const mjson::Json& bases, bool podeExcluirTarefa = true,
                                 const std::string& recusa = {});
  // Replaces every company row with the array's objects (bases upper-cased,
  // sincronizacaoinicial false); candidates are not touched.
  void inserirEmpresasSincronizacao(const mjson::Json& empresas);
  // Sets the five bases (as given) and codes of the first element's CNPJ row.
  void atualizarEmpresaPorCNPJ(const mjson::Json& empresas);
  bool basesJaForamSelecionadas();
  bool verificarExisteBasesMarcadas();
  bool existeConjuntoMarcadoParaSincronizar();
  bool empresasJaForamSincronizadas();
  // [{sistema, base, sincronizar ...}] of every stored base.
  mjson::JsonPtr getBasesSelecionadasSinc();
  // Every company row ordered by the column `ordem`.
  mjson::JsonPtr getEmpresasSincronizacao(const std::string& ordem);
  // The candidates of the CNPJ and system, with base and codEmpresa.
  mjson::JsonPtr getOpecoesEmpresasSincronizacao(const std::string& cnpj, const std::string& sistema);

  // ---- the gathering of candidates
  void excluirOpcoesEmpresasSincronizacao();
  void inserirOpcaoEmpresaSincronizacao(const std::string& cnpj, const std::string& sistema, const std::string& base,
                                        int codigoEmpresa);
  // With `atualizar` and an existing row of the CNPJ: its five bases and
  // codes are set, unless one base is "MAIS*DE*1*RESULTADO" (then nothing is
  // written); its flags stay. Otherwise a new row with sincronizacaoinicial
  // false. Pairs in the order EFQW, DPQW, SCQW, ATQW, GEQW.
  void gravarEmpresaSincronizacao(bool atualizar, const std::string& cnpj, const std::string& sincronizar, int codigoEF,
                                  const std::string& baseEF, int codigoDP, const std::string& baseDP, int codigoSC,
                                  const std::string& baseSC, int codigoAT, const std::string& baseAT, int codigoGE,
                                  const std::string& baseGE);
  void excluirEmpresasSincronizacao();
  bool totalEmpresasDiferente(int total);
  // Deletes the rows of every CNPJ not in `lista` (compared without regard to
  // case, as the gathering's list finds its texts), one statement per CNPJ.
  void excluirEmpresasForaDaLista(const std::vector<std::string>& lista);

  // ---- the synchronisation task; `sistema` an abbreviation in any case
  bool deveSincronizar(const std::string& cnpj);
  // "NENHUM*RESULTADO" without a row.
  std::string getBasePorSistema(const std::string& sistema, const std::string& cnpj);
  // Empty without a row.
  std::string getBaseSistema(const std::string& sistema, const std::string& cnpj);
  std::string getCodigoEmpresaSistema(const std::string& sistema, const std::string& cnpj);
  void marcarSincronizar(const std::string& cnpj);
  void marcarSincronizacaoInicial(const std::string& cnpj);

  bool existeTarefaSincronizacao();
  // True when an element's "sincronizar" reads true.
  static bool algumaBaseMarcada(const mjson::Json& bases);
  // The column of tb_sincronizacao named so without regard to case, as the
  // statements write it; raises for any other name.
  static std::string colunaSincronizacao(const std::string& nome);

 private:
  bool existeLinha(const char* sql, const plat::db::Params& parametros = {});
  // The column of the CNPJ's first row; `achou` false without a row.
  std::string lerColuna(const std::string& coluna, const std::string& cnpj, bool& achou);
};
