#pragma once
// The company registry of the desktop systems ATQW, DPQW, EFQW, SCQW and GEQW
// (system indexes 1 to 5, tb_sistemas ids 10001 to 10005): the companies of a
// work group (getEmpresasDoGrupo), whether a company counts as closed
// (getEmpresaBaixada, from the list bufferizarCadastros rebuilds once a day),
// the work groups of a system (getGruposDoSistema: none here, the server's
// subclass lists the folders) and the report of data folders still in an
// older structure version (gerarRelatorioDeConversoes).
//
// A process makes one object and keeps it for its whole run; any thread may
// call any operation at any time. The object keeps only process-wide state:
// the conf.ini flags, the systems folder and system records once loaded
// (inicializar, under a lock; a failure is tried again by the next call) and
// the closed-company list, replaced whole under a mutex so no caller sees it
// half built. Every operation that reads a company table builds its own
// tables for the call (TTabelasCadastroEmpresas), and the record engine's
// folders it sets are the calling thread's own (VARIAVEISGLOBAIS).
//
// Folders are built in Windows form, as messages, log lines and the report
// show them, and mapped to local paths (caminhoLocalDesktop) only where the
// engine or the file system reads them; a folder on an unmapped drive counts
// as missing. Names are found without regard to case.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/model/ModeloJson.h"

template <class T>
class TListaGenerica;
class TEmpresa;
class TSistema;
namespace plat {
class Clock;
}

class TDMCadastroEmpresas {
 public:
  // `pastaPrograma`: where conf.ini ([CARREGARCADASTRO], read here once) and
  // the report live; empty: the server program's folder. `relogio` gives
  // today for the closed-company threshold (the machine's when null); it
  // must outlive the object.
  explicit TDMCadastroEmpresas(std::filesystem::path pastaPrograma = {}, plat::Clock* relogio = nullptr);
  virtual ~TDMCadastroEmpresas();
  TDMCadastroEmpresas(const TDMCadastroEmpresas&) = delete;
  TDMCadastroEmpresas& operator=(const TDMCadastroEmpresas&) = delete;

  // The companies of the work group, in code order, owned by the caller;
  // empty when the group has no EMPRESAS.QD. Leaves the calling thread's main
  // and secondary folders at the group. Raises for an invalid sigla, for a
  // group that is not one plain folder name ("Grupo inválido: " + Grupo), and
  // with the engine's or the database's errors.
  std::unique_ptr<TListaGenerica<TEmpresa>> getEmpresasDoGrupo(const std::string& siglaDoSistema,
                                                               const std::string& Grupo, int TipoDaTarefa);
  // The same as a JSON array of TEmpresa objects.
  mjson::JsonPtr retornarEmpresasDoGrupo(const std::string& Sistema, const std::string& Grupo, int TipoDaTarefa);
  // Whether the company is in the closed-company list; never raises.
  bool getEmpresaBaixada(const std::string& Sistema, const std::string& Grupo, int CodigoEmpresa) const;
  // Rebuilds the closed-company list from the DPQW and EFQW groups.
  virtual void bufferizarCadastros();
  // The work groups of a system: none here.
  virtual std::vector<std::string> getGruposDoSistema(const std::string& SiglaDoSistema);
  // Writes "conversoes.txt" (Windows-1252, CR LF) in the program's folder and
  // answers its path. Raises "Erro abrindo arquivo:" + path when a version
  // file exists but cannot be opened; nothing is written then.
  std::filesystem::path gerarRelatorioDeConversoes();
  // The systems folder as configured, with a trailing backslash; empty before
  // the first operation that loads it.
  std::string getCaminhoPastaQWSFTW() const;
  // 1 to 5 for ATQW, DPQW, EFQW, SCQW, GEQW in any case of letters; raises
  // "Erro getIndiceFromSigla: sigla inválida.:" + the upper-cased text.
  static int getIndiceFromSigla(const std::string& sigla);
  // "ATQW" … "GEQW" for 1 to 5.
  static const char* siglaDoIndice(int indice);
  bool getCarregarSistema(int indice) const { return CarregarSistema.at(static_cast<std::size_t>(indice)); }

  // Current structure version of each system's record files and the record
  // size of its company table, by system index (entry 0 unused).
  static constexpr std::array<int32_t, 6> VersoesConversao{0, 4, 28, 60, 13, 19};
  static constexpr std::array<int32_t, 6> TamanhoEstrutura{0, 1938, 2432, 3454, 4650, 2697};

 protected:
  // Whether the group's company table opens (pastaGrupo ends with "\") and
  // whether its version file holds at least the current version (pastaGrupo
  // without the final "\"); both true here.
  virtual bool verificarEstruturaCadastro(int indice, const std::string& pastaGrupo);
  virtual bool verificarVersaoConversao(int indice, const std::string& pastaGrupo);

  // Loads the systems folder and the five system records once.
  void inicializar();
  // The sigla of system record i as stored (lower case in tb_sistemas), or
  // the fixed one when the record has none. After inicializar.
  std::string getSigla(int indice) const;
  // Adds the closed companies of every group of system i (when its flag is
  // on) to `lista`.
  void bufferizarSistema(int indice, std::set<std::string>& lista);
  void bufferizarGrupo(int indice, const std::string& grupo, std::set<std::string>& lista);
  // Makes `lista` the closed-company list.
  void substituirEmpresasBaixadas(std::set<std::string> lista);
  const std::filesystem::path& getPastaPrograma() const { return pastaPrograma_; }

  // "SIGLA:GRUPO:code", sigla and group upper-cased.
  static std::string chaveEmpresa(const std::string& sigla, const std::string& grupo, int codigo);

 private:
  std::filesystem::path pastaPrograma_;
  plat::Clock* relogio_;
  std::array<bool, 6> CarregarSistema{};

  mutable std::mutex fInicializacao;
  std::atomic<bool> inicializado{false};
  std::string caminhoPastaQWSFTW;  // written once under fInicializacao
  std::array<std::unique_ptr<TSistema>, 6> listaSistemas;

  mutable std::mutex fBaixadas;
  std::shared_ptr<const std::set<std::string>> ListaEmpresasBaixadas;
};

// The process's registry object: the first one made, until it is destroyed
// (the server makes it with its modules, before the scheduler starts).
extern TDMCadastroEmpresas* DMCadastroEmpresas;
