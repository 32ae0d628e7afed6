#pragma once
// The NF-e vault download task (kind 10017): for every company of the task,
// in one work group of the fiscal-books program, it asks the vault service
// for the access keys of the documents received in a short window, downloads
// the XML of each key the company's folders and caches do not hold yet,
// files it where the import tasks look for it, and records every NF-e,
// NFC-e and CT-e in the vault-closing table (TRegistroFechamentoCofre).
//
// The service is reached through the one HTTPS client of platform/http with
// the process's trusted certificates (ConfiguracaoInternet). Its address is
// a setting, conf.ini [COFRE] EnderecoBase (empty: each run only logs that
// it has nothing to ask); [COFRE] TempoLimiteSilencio (seconds, 300) is how
// long the key search may receive nothing before it counts as cut.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/tasks/fiscal/TRegistroFechamentoCofre.h"

struct ConfiguracaoCofre {
  std::string enderecoBase;  // scheme and host, no trailing "/"
  std::chrono::milliseconds tempoLimiteSilencio{300000};
};

// Reads [COFRE] of `pastaPrograma`/conf.ini (a missing file: the defaults).
ConfiguracaoCofre lerConfiguracaoCofre(const std::filesystem::path& pastaPrograma);

class TTarefaDownloadDocumentosCofre : public TTarefaControllerDireruzi {
 public:
  TTarefaDownloadDocumentosCofre();
  ~TTarefaDownloadDocumentosCofre() override;

  void Executar() override;

  // The settings of this task object; until set, read from the server's
  // conf.ini at the first use.
  void setConfiguracaoCofre(ConfiguracaoCofre c) { Configuracao = std::move(c); }
  const ConfiguracaoCofre& getConfiguracaoCofre();

  // Start of the search window, dd/mm/yyyy: four days before the last day of
  // the month before the task clock's month; computed once per object.
  const std::string& getDataInicial();
  // Yesterday by the task's clock, dd/mm/yyyy.
  std::string getDataFinal();

  // The key-search request body, compact, keys in the service's order.
  static std::string corpoPesquisa(const std::string& usuario, const std::string& chaveUsuario,
                                   const std::string& origem, const std::string& tipo, const std::string& dataInicial,
                                   const std::string& dataFinal, const std::string& inscricao);
  // The keys of a key-search response (see the run's rules); `erroParametros`
  // is set when the service answered that the parameters are wrong.
  static std::vector<std::string> extrairChaves(const std::string& resposta, bool& erroParametros);
  // An access key may become a file name: one plain name of at most 100
  // characters.
  static bool chaveValida(const std::string& chave);
  static bool isChaveNfse(const std::string& chave);

 private:
  struct Par {
    const char* origem;
    const char* tipo;
    bool cancelada;
  };
  void processarEmpresa(int codigo);
  void executarGrupo(const std::vector<Par>& pares, bool cte);
  std::vector<std::string> buscarChavesCofre(const std::string& origem, const std::string& tipo);
  void baixarDocumentos(const std::vector<std::string>& chaves, bool cancelada);
  bool chaveNoPeriodo(const std::string& chave);
  // The path that stands for the filed document (cache or NFS-e import
  // file); empty when nothing was written.
  std::string gravarDocumento(std::string& texto, const std::string& chave, bool cancelada);
  bool consultarCancelamentoNfse(const std::string& chave, std::string& texto, bool tomador);
  bool possuiTarefaImportacao(int tipo);
  void registrarNfe(const std::string& arquivo, bool cancelada);
  void registrarCte(const std::string& arquivo, bool cancelada);

  // The vault client: the response text; empty (with its message posted)
  // after a failed call.
  std::string pesquisarChavesCofre(const std::string& corpo);
  std::string baixarDocumentoCofre(const std::string& endereco, const std::string& chave);
  std::string enderecoDownload(const std::string& chave, bool vinculados) const;

  void lerUsuarioCofre();
  void erro(const std::string& mensagem, bool comTitulo = true);
  void definirPastaAtual();

  std::optional<ConfiguracaoCofre> Configuracao;
  std::string DiretorioTrabalho;
  std::string DiretorioNfeArquivosImportar, DiretorioNfeArquivosProcessados;
  std::string DiretorioNfseArquivosImportar, DiretorioNfseArquivosProcessados;
  std::string DiretorioCteArquivosImportar, DiretorioCteArquivosProcessados;
  std::string DiretorioCacheNfe, DiretorioCacheCte;
  QWTable TBEstados{"TBEstados"}, TBMunicEFQW{"TBMunicEFQW"}, TBContabEFQW{"TBContabEFQW"},
      TBEmpresasEFQW{"TBEmpresasEFQW"};
  QWDataSource DSEmpresas{"DSEmpresas"};
  int CodigoEmpresa = 0;
  std::string CnpjEmpresa;     // CNPJ, as stored
  std::string InscricaoConta;  // CNPJ, or the responsible's CPF
  int CodigoContabilista = 0;
  std::string Usuario, ChaveUsuario;
  std::string DataInicial;
  bool ProcessandoCte = false;
  bool PossuiTarefaConversao = false;
  bool VerificouTarefaConversao = false;
  // A key search or a download call of the company failed.
  bool FalhaChamada = false;
  TRegistroFechamentoCofre Registros;
};
