#pragma once
// The DF-e synchronisation task (kind 10031): for every company of the task
// it asks the local DF-e service (plain HTTP on the machine itself) to
// synchronise the company's NF-e from the national distribution, and posts
// the service's answer as the company's message. The service files the
// documents itself; no program is started.
//
// Settings in the server's conf.ini: [DFE] Endereco (127.0.0.1) and
// [DFE] Porta (8765). A company ends 10005 when the call failed or the
// service answered an error status; its message says so.
#include <chrono>
#include <optional>
#include <string>

#include "server/core/cadastro/TTarefaControlerAplicacaoAuxiliar.h"

struct ConfiguracaoDfe {
  std::string endereco = "127.0.0.1";
  int porta = 8765;
  std::chrono::milliseconds tempoLimiteConexao{120000};
  std::chrono::milliseconds tempoLimiteResposta{1800000};
};

// Reads [DFE] of `pastaPrograma`/conf.ini (a missing file: the defaults).
ConfiguracaoDfe lerConfiguracaoDfe(const std::filesystem::path& pastaPrograma);

class TTarefaDownloadDocumentoDfe : public TTarefaControlerAplicacaoAuxiliar {
 public:
  explicit TTarefaDownloadDocumentoDfe(std::string Aplicacao = {});
  ~TTarefaDownloadDocumentoDfe() override;

  bool carregarDadosEmpresa(int codigo) override;
  void lerRegistroEmpresa(QWDataSource& ds) override;
  bool executarAplicacao(int codigo) override;
  std::string ClassName() const override { return "TTarefaDownloadDocumentoDfe"; }

  // The settings of this object; until set, read from the server's conf.ini
  // at the first use.
  void setConfiguracaoDfe(ConfiguracaoDfe c) { Configuracao = std::move(c); }
  const ConfiguracaoDfe& getConfiguracaoDfe();

  // The request body, compact, keys in the service's order; numbers bare.
  static std::string corpoSincronizacao(int idTarefa, int codigoEmpresa, const std::string& interessado,
                                        const std::string& codigoUf);
  // The two-digit state code of a municipality code ("4-205407" → "42");
  // empty when its first two characters, hyphens dropped, are not digits.
  static std::string codigoUfDoMunicipio(const std::string& codigoIbge);

  const std::string& getCodigoUfAutor() const { return CodigoUfAutor; }

 private:
  std::optional<ConfiguracaoDfe> Configuracao;
  std::string CodigoUfAutor;
};
