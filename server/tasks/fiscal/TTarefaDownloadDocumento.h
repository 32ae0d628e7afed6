#pragma once
// The NFS-e consumer task (kind 10029): per company of the work group the
// consumer program downloads the company's NFS-e from the national portal
// with the company's certificate file into the company's NFS-e import
// folder; its output becomes the company's message (the auxiliary-program
// base). After the loop, also after a stop request, the work group's
// DIAS_RETROATIVOS.QD is deleted; it stays when the loop broke off on an
// error (an invalid group touches no folder).
//
// The certificate file's password (vg.SenhaCertificado, the password of
// the certificate exports) goes on the consumer's command line, which is
// never logged; local users can still read it from the process table while
// the consumer runs, as the consumer takes it nowhere else.
#include <filesystem>
#include <optional>
#include <string>

#include "server/core/cadastro/TTarefaControlerAplicacaoAuxiliar.h"

class TTarefaDownloadDocumento : public TTarefaControlerAplicacaoAuxiliar {
 public:
  // `Aplicacao`: the consumer's name without extension; time limit 10 min.
  explicit TTarefaDownloadDocumento(std::string Aplicacao);
  ~TTarefaDownloadDocumento() override;

  void Executar() override;
  bool carregarDadosEmpresa(int codigo) override;
  void lerRegistroEmpresa(QWDataSource& ds) override;
  // The consumer's command line in Windows form; empty, with the error
  // "Executável auxiliar não encontrado: " + path, when the program file is
  // not there.
  std::string getParametrosAplicacao(int codigo) override;
  std::string ClassName() const override { return "TTarefaDownloadDocumento"; }

  const std::string& getCodigoIbgeEmpresa() const { return CodigoIbgeEmpresa; }

  // The folder of the program; until set, the server program's folder.
  void setPastaPrograma(std::filesystem::path p) { PastaPrograma = std::move(p); }
  std::filesystem::path getPastaPrograma() const;

 private:
  std::optional<std::filesystem::path> PastaPrograma;
  std::string CodigoIbgeEmpresa;
};
