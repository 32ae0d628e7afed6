#include "sat/TfrmPrincipalSat.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Program.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/TTarefaWSSatController.h"
#include "sat/TTarefaWSSatCteController.h"
#include "sat/TTarefaWSSatNfceController.h"
#include "sat/TTarefaWSSatNfcomController.h"
#include "sat/TTarefaWSSatNfeController.h"
#include "server/core/tarefas/TPersisteTarefa.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/ArrayInteiros.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteAgenda.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/TQuery.h"

namespace {

constexpr int tipoNFe = 10009;
constexpr int tipoCTe = 10021;
constexpr int tipoNFCe = 10028;

// A row created for a company is due at once: its due time lies a little more
// than the two hours of the query cycle's own margin in the past.
constexpr std::string_view atrasoNovaLinha = "2 hours 1 minute";

std::string tipoDocumento(int tipoTarefa) {
  switch (tipoTarefa) {
    case tipoCTe: return "CTE";
    case tipoNFCe: return "NFCE";
    default: return "NFE";
  }
}

// The text form of a PostgreSQL text array, each element quoted, so that a
// work group holding a comma, a brace or a quote stays one element.
std::string arrayTextos(const std::vector<std::string>& valores) {
  std::string texto = "{";
  for (std::size_t i = 0; i < valores.size(); ++i) {
    if (i > 0) texto += ',';
    texto += '"';
    for (char c : valores[i]) {
      if (c == '"' || c == '\\') texto += '\\';
      texto += c;
    }
    texto += '"';
  }
  texto += '}';
  return texto;
}

std::string comBarra(std::string pasta) {
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

// The local form of a company folder in Windows form, with its separator;
// empty when the folder does not exist (an unmapped drive included).
std::string pastaLocalExistente(const std::string& pastaWindows) {
  const auto local = caminhoLocalDesktop(pastaWindows);
  if (local.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::is_directory(local, ec)) return {};
  std::string texto = local.string();
  if (texto.back() != '/') texto += '/';
  return texto;
}

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

// How a run of each document kind reports itself.
struct Tipo {
  const char* chave;
  const char* linhaDebug;  // the line naming the kind before the run; none when null
  bool depura;             // "tarefa->Executar" and the error as debug lines too
  const char* prefixoErro;
  const char* tituloErro;
};

// The kinds are told apart exactly: "nfe" or an empty kind is NF-e, like any
// text that is not one of the other three.
const Tipo& tipoDaLinha(const std::string& tipoDocumento) {
  static const Tipo cte{"CTE", "executarTarefaById CTE", true, "Erro em ServicoSat Cte:", "Distribuição Sat"};
  static const Tipo nfce{"NFCE", nullptr, false, "Erro em ServicoSat Nfce:", "Distribuição Sat"};
  static const Tipo nfcom{"NFCOM", nullptr, false, "Erro em ServicoSat NFCom:", "Distribuicao Sat"};
  static const Tipo nfe{"NFE", "executarTarefaById NFE", true, "Erro em ServicoSat Nfe:", "Distribuição Sat"};
  if (tipoDocumento == "CTE") return cte;
  if (tipoDocumento == "NFCE") return nfce;
  if (tipoDocumento == "NFCOM") return nfcom;
  return nfe;
}

constexpr int64_t umaHoraMs = 3600 * 1000;

}  // namespace

TfrmPrincipalSat::TfrmPrincipalSat(plat::Clock& relogio, std::filesystem::path pastaPrograma)
    : fRelogio(relogio), fPastaPrograma(pastaPrograma.empty() ? plat::programFolder() : std::move(pastaPrograma)) {
  fControladores["NFE"] = [] { return std::make_unique<TTarefaWSSatNfeController>(); };
  fControladores["CTE"] = [] { return std::make_unique<TTarefaWSSatCteController>(); };
  fControladores["NFCE"] = [] { return std::make_unique<TTarefaWSSatNfceController>(); };
  fControladores["NFCOM"] = [] { return std::make_unique<TTarefaWSSatNfcomController>(); };
  ajustarAfinidade();
}

TfrmPrincipalSat::~TfrmPrincipalSat() = default;

void TfrmPrincipalSat::registrarControlador(const std::string& tipoDocumento, CriadorControlador criador) {
  fControladores[tipoDocumento] = std::move(criador);
}

int TfrmPrincipalSat::timerInicioTimer() {
  try {
    debug("Iniciando ServicoSat");
    DMRecursosDB->carregarParametrosConexao();
    carregarConfig();
    const plat::TDateTime inicio = fRelogio.now();
    resetarUltimoNSU();
    resetarNSUEmpresa();

    // Waiting is where a window would handle its messages; here the only
    // message is the stop request, and each wait is followed by its check.
    // The 5 s waits are never cut short, the rest is, within a second.
    const auto espera = std::chrono::milliseconds(5000);
    for (;;) {
      // The limit is tested only as a pass begins: a long pass runs to its end.
      if (std::llabs(plat::toMillis(fRelogio.now()) - plat::toMillis(inicio)) / umaHoraMs > 2) {
        debug("Reiniciando automaticamente.");
        break;
      }
      if (encerrarAplicativo) break;
      fRelogio.sleep(espera);
      if (!atualizarTabelaDistribuicao() || encerrarAplicativo) break;
      fRelogio.sleep(espera);
      receberNovosDfes();
      if (encerrarAplicativo) break;
      fRelogio.sleep(espera);
      if (encerrarAplicativo) break;
      // No working-set trim between passes: the kernel reclaims idle pages itself.
      for (int i = 0; i < 45 && !encerrarAplicativo; ++i) fRelogio.sleep(std::chrono::milliseconds(1000));
    }
    encerrarAplicativo = true;
    debug("Fechando ServicoSat.");
    return 0;
  } catch (const std::exception& e) {
    ApplicationEvents1Exception(e.what());
  } catch (...) {
    ApplicationEvents1Exception("");
  }
  return 1;
}

void TfrmPrincipalSat::ApplicationEvents1Exception(const std::string& mensagem) {
  // Without the database (its definition failed, or it went away) the
  // service puts the error on the standard error for whoever started the
  // program.
  DMMensagens->inserirMsgErro("Erro capturado no ServicoSat:" + mensagem, "Distribuição Sat");
  encerrarAplicativo = true;
  debug("Fechando ServicoSat.");
}

void TfrmPrincipalSat::carregarConfig() {
  debug("carregarConfig()");
  const auto arquivo = fPastaPrograma / "conf.ini";
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return;
  // Written through: each deletion reaches the file at once, so a request
  // read is spent even when the run ends right after.
  plat::IniFile conf(arquivo, plat::IniFile::Mode::WriteThrough);
  resetarNSU = conf.readBool("VORN", "ResetarNSU", false);
  conf.deleteKey("VORN", "ResetarNSU");
  empresaResetarNSU = conf.readInteger("VORN", "EmpresaResetarNSU", -1);
  conf.deleteKey("VORN", "EmpresaResetarNSU");
  grupoResetarNSU = conf.readString("VORN", "GrupoResetarNSU", "");
  conf.deleteKey("VORN", "GrupoResetarNSU");
  conf.deleteKey("VORN", "Versao2");
}

void TfrmPrincipalSat::receberNovosDfes() {
  debug(" receberNovosDfes()");
  struct Fim {
    ~Fim() { debug("Fim do receberNovosDfes."); }
  } fim;
  if (idAgendamento == -1) idAgendamento = TPersisteAgenda().getIdAgendamentoContinuo();
  const plat::db::Result pendentes = selecionarDistribuicoesPendentes();
  if (pendentes.empty()) debug("Nenhum resultado encontrado.");
  for (const auto& linha : pendentes) {
    executarTarefaById(idAgendamento, linha["id_tarefa"].asInt(), idHistorico, linha["codigo_empresa"].asInt(),
                       linha["grupo"].asString(), linha["tipo_documento"].asString());
    if (encerrarAplicativo) break;
  }
}

void TfrmPrincipalSat::executarTarefaById(int idAgendamento, int idTarefa, int /*idHistorico*/, int codigoEmpresa,
                                          const std::string& grupo, const std::string& tipoDocumento) {
  DMMensagens->inserirLogAviso("Distribuição SAT-SC - Processando empresa: " + grupo + "\\" +
                               std::to_string(codigoEmpresa));
  debug(" executarTarefaById ");
  struct Fim {
    ~Fim() { debug("Fim do executarTarefaById."); }
  } fim;

  const Tipo& tipo = tipoDaLinha(tipoDocumento);
  if (tipo.linhaDebug) debug(tipo.linhaDebug);
  const std::unique_ptr<TTarefaWSSatController> tarefa = fControladores.at(tipo.chave)();
  tarefa->setRelogio(fRelogio);
  tarefa->setPastaPrograma(fPastaPrograma);
  tarefa->setIdHistoricoAgendamento(1);
  tarefa->setIdAgendamento(idAgendamento);
  tarefa->setIdTarefa(idTarefa);
  tarefa->setCodigoEmpresa(codigoEmpresa);
  tarefa->setGrupo(grupo);
  if (tipo.depura) debug("executarTarefaById - tarefa->Executar");
  try {
    tarefa->Executar();
  } catch (const std::exception& e) {
    const std::string texto = tipo.prefixoErro + std::string(e.what());
    DMMensagens->inserirMsgErro(texto, tipo.tituloErro);
    if (tipo.depura) debug(texto);
  }
}

bool TfrmPrincipalSat::atualizarTabelaDistribuicao() {
  debug("atualizarTabelaDistribuicao()");
  TQuery comando;
  comando.execSQL("UPDATE tb_distribuicao_sc SET data_inicio = CAST($1 AS date) WHERE data_inicio IS NULL",
                  {"yesterday"});

  TQuery consulta;
  const plat::db::Result tarefas =
      consulta.open("SELECT * FROM tb_tarefas WHERE id_cad_tarefa = ANY(CAST($1 AS integer[]))",
                    {arrayInteiros({tipoNFe, tipoCTe, tipoNFCe})});
  consulta.close();

  TPersisteTarefa persisteTarefa;
  const auto tarefa = std::make_unique<TTarefaWSSatController>();
  std::vector<std::string> grupos;
  std::vector<int> alteradas;
  for (const auto& linha : tarefas) {
    persisteTarefa.preencherTarefa(linha, *tarefa);
    grupos.push_back(tarefa->getBase());
    if (!linha["alterada"].asBool()) continue;

    const std::string tipo = tipoDocumento(linha["id_cad_tarefa"].asInt());
    alteradas.push_back(tarefa->getId());
    std::vector<int> codigos;
    for (const auto& codigo : tarefa->getListaCodigosEmpresas()) codigos.push_back(std::stoi(codigo));

    // The database upkeep turns a NULL kind into NF-e; until it has run, such
    // rows belong to the NF-e tasks of their group.
    comando.execSQL("DELETE FROM tb_distribuicao_sc WHERE grupo = $1"
                    " AND (tipo_documento = $2 OR (CAST($3 AS boolean) AND tipo_documento IS NULL))"
                    " AND codigo_empresa <> ALL(CAST($4 AS integer[]))",
                    {tarefa->getBase(), tipo, tipo == "NFE", arrayInteiros(codigos)});

    for (int codigo : codigos) {
      // The table's insert trigger drops the row when it exists already, so
      // an existing row keeps its NSU, due time and start date.
      comando.execSQL("INSERT INTO tb_distribuicao_sc (ultimo_nsu, ultimo_timestamp, cnpj, grupo, codigo_empresa,"
                      " data_inicio, tipo_documento, id_tarefa)"
                      " VALUES ($1, now() - CAST($2 AS interval), $3, $4, $5, CAST($6 AS date), $7, $8)",
                      {0, atrasoNovaLinha, obterCnpjEmpresa(*tarefa, codigo), tarefa->getBase(), codigo, "yesterday",
                       tipo, tarefa->getId()});
    }
  }

  if (!grupos.empty()) {
    comando.execSQL("DELETE FROM tb_distribuicao_sc WHERE grupo <> ALL(CAST($1 AS text[]))", {arrayTextos(grupos)});
  }
  if (!alteradas.empty()) {
    comando.execSQL("UPDATE tb_tarefas SET alterada = $1 WHERE id_tarefa = ANY(CAST($2 AS integer[]))",
                    {false, arrayInteiros(alteradas)});
  }
  return true;
}

std::string TfrmPrincipalSat::obterCnpjEmpresa(TTarefaWSSatController& tarefa, int codigoEmpresa) {
  bool existe = false;
  const std::string secundario = tarefa.apontarPastasEmpresa(codigoEmpresa, existe);
  if (!existe) {
    DMMensagens->inserirMsgErro("Não foi possível encontrar o diretório da empresa: '" + secundario + "'",
                                "Distribuição Sat");
    return {};
  }
  debug("Diretório Atual:" + secundario);
  std::string cnpj;
  TTarefaWSSatController::lerRegistroEmpresa([&cnpj](QWDataSource& ds) {
    if (!ds.Eof()) cnpj = ds.GV("CNPJ").texto();
  });
  return cnpj;
}

void TfrmPrincipalSat::resetarUltimoNSU() {
  if (!resetarNSU) return;
  debug("resetarUltimoNSU()");
  TQuery comando;
  comando.execSQL("UPDATE tb_distribuicao_sc SET ultimo_nsu = $1, ultimo_timestamp = CAST($2 AS timestamp)",
                  {0, "yesterday"});
}

void TfrmPrincipalSat::resetarNSUEmpresa() {
  if (empresaResetarNSU < 1) return;
  const std::string pasta = comBarra(TPersisteSistema().getPastaSistemas()) + "EFQW\\" + grupoResetarNSU + "\\" +
                            std::to_string(empresaResetarNSU) + "\\";
  // A group that is not one plain folder name never reaches the disk: it is
  // a folder that does not exist.
  if (plat::isPlainName(grupoResetarNSU) && !pastaLocalExistente(pasta).empty()) {
    debug("resetarNSUEmpresa() " + grupoResetarNSU + ":" + std::to_string(empresaResetarNSU));
    TQuery comando;
    comando.execSQL("UPDATE tb_distribuicao_sc SET ultimo_nsu = $1, ultimo_timestamp = CAST($2 AS timestamp)"
                    " WHERE codigo_empresa = $3 AND upper(grupo) = upper($4)",
                    {0, "yesterday", empresaResetarNSU, grupoResetarNSU});
  } else {
    DMMensagens->inserirMsgErro("ResetarNSUEmpresa: Diretorio inválido:" + pasta, "Erro ao Resetar NSU");
  }
  empresaResetarNSU = -1;
  grupoResetarNSU.clear();
}

plat::db::Result TfrmPrincipalSat::selecionarDistribuicoesPendentes() {
  TQuery consulta;
  return consulta.open("SELECT * FROM tb_distribuicao_sc WHERE ultimo_timestamp < now() AND tipo_documento <> $1",
                       {"NFSE"});
}
