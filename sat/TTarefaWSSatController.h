#pragma once
// The task controller of one due row of the distribution program: it prepares
// the company (the record engine's current folders, the registration numbers
// of the company and of its accountant, whether the accountant or the office
// holds a valid certificate, the import folders). The kind controllers derive
// from it and run their distribution after it; this base downloads nothing.
// The distribution's table upkeep also uses one as a plain task object.
//
// A controller lives for one row and one thread. Paths keep the Windows form
// of the systems folder in what they report; the files are reached through
// the process-wide plat::PathMapper, names found without regard to case.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/core/tarefas/TTarefaController.h"

class QWDataSource;
class TDistribuicaoSat;

class TTarefaWSSatController : public TTarefaController {
 public:
  TTarefaWSSatController();
  ~TTarefaWSSatController() override;

  // Points the engine at the company, reads its registry and the
  // accountant's, chooses the requester by certificate and creates the
  // import folders. A missing company folder or no valid certificate is a
  // user message, not an exception; errors of the engine pass out.
  void Executar() override;

  void setIdTarefa(int32_t v) { fIdTarefa = v; }
  int32_t getIdTarefa() const { return fIdTarefa; }
  void setCodigoEmpresa(int32_t v) { fCodigoEmpresa = v; }
  int32_t getCodigoEmpresa() const { return fCodigoEmpresa; }
  // The row's work group, kept as the task's base.
  void setGrupo(const std::string& Grupo) { setBase(Grupo); }

  // Sets the calling thread's engine folders and company to the company of
  // the work group: main folder systems folder + "EFQW\" + base + "\",
  // secondary folder main + code + "\". Answers the company folder in
  // Windows form; `existe` tells whether it exists (a base that is not one
  // plain folder name never does).
  std::string apontarPastasEmpresa(int codigoEmpresa, bool& existe);
  // The company folder apontarPastasEmpresa last answered (Windows form).
  const std::string& getPastaEmpresa() const { return fPastaEmpresa; }

  // Opens the company registry (EMPRESAS) of the engine's secondary folder
  // for writing, as the desktop programs do (a missing file is created
  // empty), goes to its first record and hands it to `ler`; the data source
  // is closed on every path.
  static void lerRegistroEmpresa(const std::function<void(QWDataSource&)>& ler);

  // The certificate store searched for the requester: by default
  // [CERTIFICADOS] Pasta of conf.ini beside the program, else "certificados"
  // there.
  void setPastaCertificados(std::filesystem::path pasta) { fPastaCertificados = std::move(pasta); }
  // The folder of the program's conf.ini (certificates, the services'
  // settings); empty, the default: the running program's folder.
  void setPastaPrograma(std::filesystem::path pasta) { fPastaPrograma = std::move(pasta); }
  const std::filesystem::path& getPastaPrograma() const { return fPastaPrograma; }

  const std::string& getCpfContabilista() const { return cpfContabilista; }
  const std::string& getCnpjEscritorio() const { return cnpjEscritorio; }
  const std::string& getInscricaoEmpresa() const { return inscricaoEmpresa; }
  const std::string& getInscricaoRequerente() const { return inscricaoRequerente; }

 protected:
  // The kind controllers' run after Executar: the download object `criar`
  // makes serves the company for the kind `tipoDocumento` and is freed
  // before anything passes out. A company folder that is not there gets no
  // download folders: its run ends at once, as one without a requester
  // ("Inscrição do Requerente não foi informada.").
  void executarDistribuicao(const std::function<std::unique_ptr<TDistribuicaoSat>()>& criar,
                            const std::string& tipoDocumento);

  int32_t fIdTarefa = 0;
  int32_t fCodigoEmpresa = 0;
  std::string cpfContabilista;
  std::string cnpjEscritorio;
  std::string inscricaoEmpresa;
  std::string inscricaoRequerente;

 private:
  // Whether the store holds a certificate of the registration still valid
  // now; an empty registration never matches.
  bool temCertificadoValido(const std::string& inscricao);

  std::filesystem::path fPastaCertificados;
  std::filesystem::path fPastaPrograma;
  std::string fPastaEmpresa;
  bool fPastaExiste = false;
};
