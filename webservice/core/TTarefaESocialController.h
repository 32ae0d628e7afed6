#pragma once
// The eSocial send task of WebServiceVorn: for the company of the command,
// runs a requested clean-up of the restricted-production base, then, per
// environment folder of the work group and under the company's exclusivity
// file, sends the pending events of its eSocial log batch by batch, consults
// the processing results of accepted batches and records the outcome of the
// initialisation events in INIESOC.
//
// Units: TTarefaESocialController.cpp (the cycle), SelecaoEventosESocial.cpp
// (which events a pass works on next), RegrasEventosESocial.cpp (the rules
// between events: S-2299 pairs, S-1200 before S-1210, the termination
// receipts of an old-layout S-1210), LimpezaOnlineESocial.cpp (the clean-up).
//
// One controller serves one command on the program's main thread; the
// return processing calls marcar1200ComSucesso back on that thread while a
// consult runs.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "webservice/core/TTarefaEnvioController.h"
#include "webservice/core/TipoRetornoWS.h"

class QWDataSource;
class QWTable;
class TDMESocial;
class TLoteESocial;

// What a send pass picks: the free events (send order 1 and the S-1000),
// the initialisation events (origin "INI"), or everything.
enum TipoEventosEnvio { teeLivres = 0, teeInicializacao = 1, teeTodos = 2 };

class TTarefaESocialController : public TTarefaEnvioController {
 public:
  // The program's folder (conf.ini, the certificate store, the reduced-wait
  // marker, the "eSocial" answer folder) is plat::programFolder().
  TTarefaESocialController();
  ~TTarefaESocialController() override;

  void setInicializacao(int codReg, int envio, int eventosIniciais) override;
  // The work group comes from getBaseTarefa (an invalid one is the empty
  // group); then executarGrupo. Before any environment is taken, the
  // event log, the closing panel and the start table must be writable
  // (structure definitions confirmed or accepted): otherwise nothing is
  // sent and "Estrutura de '<arquivo>' não confirmada." is raised.
  void Executar() override;
  // The cycle for the group folder (Windows form, trailing backslash): the
  // company folder's check, the clean-up request, then the restricted
  // environment before production, each only when its INIESOC.QD exists.
  void executarGrupo(const std::string& pastaGrupo);
  // One environment under the company's exclusivity file, released with a
  // fresh stamp on every way out; held by another program: a warning and
  // nothing more.
  void executarAmbiente(const std::string& pastaAmbiente, int ambiente);
  // One send pass in a mode. The log cursor and the batch live for the pass
  // and are freed on every way out; the log is reindexed when a selection
  // was walked. Errors inside the walk become the error message
  // "Erro enviando eventos do e-Social: " + text.
  TipoRetornoWS executarEnvio(int ambiente, TipoEventosEnvio modo);
  // Writes the company's INIESOC record of the current environment
  // (getDiretorioIniEsoc); a missing record is an error message.
  void atualizarInicializacao(int codReg, int envio, int status, int eventosIniciais);
  // True when the current event passed its schema check; otherwise it is
  // marked Erro "Arquivo não validado pelo XSD.".
  bool verificarValidacaoXSD();

  // Positions the pass's log cursor on the next group of events to work on;
  // false when nothing is left (or a retry is not due yet).
  bool selecionarProximosEventos(bool& continuarAposErro);
  // Installs the pending filter (Gerado events the pass's mode allows) on
  // the current view; whether any record passes.
  bool filtrarPendentes();

  // Narrows the S-2298/S-2299 view to the paired terminations.
  bool selecionarPares2299();
  // The origin keys of the S-1200 events of the current view.
  void carregarChaves1200();
  // An S-1200 of origin `chave` was processed with success: its S-1210 may go.
  virtual void marcar1200ComSucesso(const std::string& chave);
  // False for an S-1210 whose origin still has a pending S-1200.
  bool liberado1210();
  // The termination-receipt check of an old-layout S-1210 and the completion
  // of its XML file; false marks the event Erro.
  bool inserirRecibosRCT();

  // The clean-up of the restricted-production base asked for by the request
  // file (deleted at once); nothing when the file does not exist.
  void executarLimpezaOnline(const std::string& arquivo);
  // The clean-up S-1000 for an employer inscription, one line of XML.
  std::string montarXmlLimpezaOnline(const std::string& inscricao);
  std::string gerarIdEventoLimpeza(const std::string& inscricao);

  int getInicializacaoCodReg() const { return inicializacaoCodReg; }
  int getInicializacaoEnvio() const { return inicializacaoEnvio; }
  int getInicializacaoEventosIniciais() const { return inicializacaoEventosIniciais; }

  // Tests place the program's folder elsewhere.
  void setPastaPrograma(std::filesystem::path pasta) { fPastaPrograma = std::move(pasta); }

 protected:
  // The eSocial tables and the auxiliary log cursor, made once (the
  // government structures must be loaded).
  void prepararModulo();
  // A fresh batch on the task's clock and the program's folder.
  virtual std::unique_ptr<TLoteESocial> criarLote();
  // The file of the current event of `ds` (its folder created).
  static std::string arquivoXmlAtual(QWDataSource& ds);
  // pump(), remembered: once the program must stop, it stays so.
  bool terminando();

  std::string MensagemErroRCT;
  bool EnviandoS1000 = false;
  int inicializacaoEnvio = 0;
  int inicializacaoCodReg = 0;
  int inicializacaoEventosIniciais = 0;
  std::unique_ptr<TDMESocial> DMESocial;
  std::unique_ptr<QWDataSource> DSLogAuxiliar;
  std::set<std::string> listaChaves1200;
  std::set<std::string> listaEventos2299;
  std::vector<std::string> listaIdes2299;
  std::vector<std::string> listaRecibos2299;
  TipoEventosEnvio EventosEnviando = teeLivres;
  // The group and company folders of the run, Windows form.
  std::string fPastaGrupo;
  std::string fPastaEmpresa;
  std::filesystem::path fPastaPrograma;
  bool fTerminando = false;

 private:
  // The view of the log cursor: order, optional range (empty index: none),
  // no filter, first record.
  void prepararVista(const std::string& ordem, const std::string& indiceRange = {}, const std::string& inicio = {},
                     const std::string& fim = {});
  void instalarFiltro(bool (TTarefaESocialController::*aceita)(QWDataSource&));
  bool aceitaPendente(QWDataSource& ds);
  bool aceitaPar2299(QWDataSource& ds);
  void lerRecibosDoDesligamento(const std::string& recibo);
};
