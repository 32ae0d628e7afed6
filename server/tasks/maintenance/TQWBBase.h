#pragma once
// The engine of the .QWB archives (FORMAT.md): one object serves one archive
// operation. It is configured through setters with the system, the folders,
// the groups and companies, the options and the exclusion filters, and then
// writes an archive or opens one and restores from it. What depends on the
// host (dates, temporary files, messages, opening the files to archive, the
// origin folder) is virtual; the server's engine is TQWBStudio.
//
// Folders and names are texts in Windows form, as the tasks and the database
// hold them; files are reached through the process's path mapper. Before a
// copy or a restore the engine takes the folders concerned through its folder
// access control (bloquearDiretorios), so the desktop programs stay out.
//
// The compression codec keeps no state of its own, so archive operations of
// different objects may run at once; two on the same folders exclude each
// other through the folder locks. One object is used by one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "server/tasks/maintenance/FormatoQWB.h"
#include "server/tasks/maintenance/TControleAcesso.h"
#include "server/tasks/maintenance/TProgressoQWB.h"

namespace plat {
class Clock;
}

// Windows message-box flags and answers, as the engine's questions use them.
namespace qwb {
inline constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                          MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
inline constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
}  // namespace qwb

// Layout of the first record of a company registry: where the name and the
// CNPJ text sit and how long the record is.
struct TLayoutCadastro {
  int16_t posicaoNome = 0;
  int16_t tamanhoNome = 0;
  int16_t posicaoCnpj = 0;
  int16_t tamanhoRegistro = 0;
};

class TQWBBase {
 public:
  TQWBBase();
  virtual ~TQWBBase();
  TQWBBase(const TQWBBase&) = delete;
  TQWBBase& operator=(const TQWBBase&) = delete;

  // Configuration; each takes effect at once.
  void setSistema(const std::string& sigla);  // upper-cased; registry file "EMPRESAS.QD"
  void setDiretorioDadosGerais(const std::string& pasta) { diretorioDadosGerais = pasta; }
  void setDiretorioSistemaDestino(const std::string& pasta) { diretorioSistemaDestino = pasta; }
  void setDiretorioDestino(const std::string& pasta) { diretorioDestino = pasta; }
  // Upper-cases the text, reads "||" as "|", splits it at "|" into the
  // exclusion filters and checks each in order, raising the first failure's
  // message (the filters stay set as read).
  void setFiltros(const std::string& filtros);
  void setNomeComposto(bool v) { nomeComposto = v; }
  void setCopiarMIQW(bool v) { copiarMIQW = v; }
  void setCopiarCache(bool v) { copiarCache = v; }
  void setManterXmlEsocial(bool v) { manterXmlEsocial = v; }
  void setManterXmlReinf(bool v) { manterXmlReinf = v; }
  // Silent: no progress shown and nothing can interrupt; before the operation.
  void setSilencioso(bool v) { silencioso = v; }
  void setVersaoSistema(const std::string& versao);  // "." read as "_"
  void setVersaoDados(const std::string& versao) { versaoDados = versao; }
  // More than one group empties the companies: they are chosen inside one.
  void setGrupos(const std::vector<std::string>& grupos);
  void setEmpresas(const std::vector<std::string>& empresas) { listaEmpresas = empresas; }
  // Where the progress goes (silent until set); the engine owns it.
  void setProgresso(std::unique_ptr<TProgressoQWB> novo);
  // The clock of the archive name's date; the machine's until set. Must
  // outlive the engine.
  void setRelogio(plat::Clock& relogio) { fRelogio = &relogio; }

  // The archive's full name, fixed on the first call: the destination (a
  // destination holding "@" means the origin system folder), the system and,
  // when composed, "_", the system version and "_", the data version and "_"
  // (each when not empty), the date d.m.yyyy, "_" and the time h.m.s, then
  // ".QWB".
  std::string getNomeArquivoCopia();
  // dataGeracao of the header last read or written.
  int32_t getDataCopia() const { return cabecalho.dataGeracao; }
  const std::string& getLogCopiaSombra() const { return logCopiaSombra; }

  // Whether the file escapes the archive: `nome` (the file name) and
  // `extensao` (with its dot) in capitals, `diretorio` its folder. XML files
  // of an eSocial or EFD-Reinf folder are kept when asked; otherwise the
  // first filter that matches excludes.
  bool excluirPorFiltro(const std::string& nome, const std::string& extensao, const std::string& diretorio) const;

  // The host's part. In this class the first five raise "Implemente o método
  // …() na Classe:" followed by the class name.
  virtual bool validarData(int32_t data);
  virtual int32_t diferencaEmDias(int32_t data1, int32_t data2);
  virtual std::string retornarArquivoTemporario();
  virtual void mostrarMensagem(const std::string& texto);
  // Windows message-box flags (qwb::MB_*) in, the button's identifier out.
  virtual int32_t mostrarMensagemBox(const std::string& texto, const std::string& titulo, uint32_t flags);
  // Takes every folder of the operation (the origin's group folders for a
  // copy, the receiving group folder for a restore) or, when any is busy,
  // lets all go and raises one message listing each busy folder and who is in
  // it. Any other error also lets all go first.
  virtual void bloquearDiretorios(bool copia);
  // The file to archive opened for reading; closed (no file) here.
  virtual plat::File abrirArquivoOrigem(const std::string& nome);
  // Checks the folder exists ("Diretório de Origem é inválido." otherwise)
  // and keeps it as the origin; true.
  virtual bool setDiretorioDoSistemaOrigem(const std::string& pasta);
  // After a copy that succeeded; nothing here.
  virtual void aposCopia() {}
  // Lets go of what bloquearDiretorios took for the same kind of operation.
  void liberarDiretorios(bool copia);

 protected:
  // Reading an opened archive (arquivoEntrada, its header in cabecalho): the
  // groups into listaGrupos, and the identifiers (every record checked when
  // only checking, else those of grupoSelecionado collected).
  virtual void carregarGrupos();
  virtual void carregarIdentificadores(bool somenteVerificar, std::vector<std::string>& codigos,
                                       std::vector<std::string>& cnpjs);

  // The progress; nothing when silent (avancarProgresso then answers true and
  // processoInterrompido false).
  void iniciarProgresso(const std::string& titulo, const std::string& texto, int64_t passos);
  bool avancarProgresso(int64_t passos);
  void fecharProgresso(const std::string& texto);
  bool processoInterrompido() const;

  // The registry layout of the system for archives of version 6 (and below)
  // or of version 8.
  void definirLayoutVersao6();
  void definirLayoutVersao8();

  // The class name that the messages of the host's part end with.
  std::string nomeClasse() const;

  TLayoutCadastro layoutCadastro;
  std::string arquivoCadastroEmpresas;
  std::string nomeArquivoCopia;
  std::string diretorioDadosGerais;
  qwb::TCabecalhoQWB cabecalho;
  qwb::TCabecalhoArquivoQWB cabecalhoArquivo;
  std::string diretorioDestino;
  std::string diretorioDestinoGrupo;
  std::string versaoSistema;
  std::string logCopiaSombra;
  std::string sigla;
  std::string versaoDados;
  std::string arquivoCopia;
  std::string novoGrupo;
  int32_t novoCodigoEmpresa = 0;
  std::string diretorioCache;
  std::string diretorioDadosMIQW;
  std::string diretorioDoSistemaOrigem;
  std::string diretorioSistemaDestino;
  bool copiarCache = false;
  bool copiarMIQW = false;
  bool nomeComposto = false;
  bool silencioso = false;
  bool manterXmlEsocial = false;
  bool manterXmlReinf = false;
  std::vector<std::string> listaGrupos;
  std::vector<std::string> listaEmpresas;
  std::vector<std::string> listaEmpresasArquivo;
  std::vector<std::string> listaFiltros;
  std::unique_ptr<TProgressoQWB> progresso;
  int64_t totalCompactado = 0;
  std::string identificadores;  // the identifier block being built
  std::unique_ptr<TControleAcesso> controleAcesso;
  int16_t grupoSelecionado = -1;
  std::string nomeGrupoSelecionado;
  plat::File arquivoEntrada;  // the archive being read

 private:
  std::vector<std::string> diretoriosDaOperacao(bool copia) const;
  plat::Clock* fRelogio;
};
