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
#include <map>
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
inline constexpr uint32_t MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40;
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

// How the reader lets the user choose one of an archive's work groups when it
// holds several (the server's restore windows give a window). Answers the
// chosen name, empty when the user gave none.
class TEscolhaGrupoQWB {
 public:
  virtual ~TEscolhaGrupoQWB() = default;
  virtual std::string escolher(const std::vector<std::string>& grupos) = 0;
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

  // Where the reader asks for a group (none: a choice among several groups is
  // always empty); the engine owns it.
  void setEscolhaGrupo(std::unique_ptr<TEscolhaGrupoQWB> escolha) { escolhaGrupo = std::move(escolha); }

  // Writing an archive of the configured groups (the origin set first). The
  // archive is written to a temporary file beside the final name, of this
  // run alone ("~" + the system + "." + the process id + "-" + a number of
  // the process's runs + ".QWB"), checked through the descriptor that wrote
  // it, and only then renamed over the final name, so a failed run leaves
  // the previous archive as it was and removes its temporary file. Several
  // runs may write into one folder at once. Raises the failure's message;
  // the folders are released on every path.
  void compactar();
  virtual void executarCompactacao();
  // Reads the finished archive back with every check of the reader; true
  // when it passed and was not interrupted.
  bool verificarArquivo(const std::string& nome);
  // Free bytes of the file system holding the path (Windows form or local);
  // -1 when it cannot be examined.
  int64_t espacoLivreDisco(const std::string& caminho);

  // Reading an archive chosen for a restore, in this order: setArquivoCopia,
  // carregarArquivo (checks it and reads its groups), selecionarGrupo,
  // carregarEmpresas (lists the companies and their files with a mark per
  // file). Every failure raises its message; the archive is closed again.
  void setArquivoCopia(const std::string& caminho);
  virtual bool carregarArquivo();
  std::string selecionarGrupo(const std::string& naoUsado = "");
  const std::vector<std::string>& carregarEmpresas();
  // Walks every entry: checks them (verificar) or lists those of the chosen
  // group. Reads through arquivoEntrada, opened by the caller.
  virtual void carregarArquivos(bool verificar);
  void obterListasEmpresa(int32_t codigo, std::vector<std::string>& nomes, std::vector<std::string>& posicoes,
                          std::vector<std::string>& marcas) const;
  void marcarArquivo(int32_t codigo, int32_t indice, bool marcar);
  void marcarArquivosEmpresa(int32_t codigo, bool marcar);
  // "Arquivo: " + name + " de " + date and time + "  com " + size + " Byte(s)   "
  // and the attribute words in parentheses.
  virtual std::string descreverArquivo(int64_t posicao, const std::string& nome);
  const std::vector<std::string>& getListaGrupos() const { return listaGrupos; }
  int64_t getTotalCompactado() const { return totalCompactado; }

  // Restoring the marked files of the listed companies (setEmpresas) into the
  // group folder given (or a new group, setNovoGrupo), each company into its
  // own folder or all under setNovoCodigoEmpresa, and the shared data into
  // "BACKUP_RESTAURADO\" under the shared data folder. Each file is written
  // beside its target and renamed over it only once whole; an entry name that
  // would leave the target folder is refused before anything of it is
  // written.
  void setNovoGrupo(const std::string& grupo) { novoGrupo = grupo; }
  void setNovoCodigoEmpresa(int32_t codigo);
  const std::string& getDiretorioDadosGerais() const { return diretorioDadosGerais; }
  void restaurar(const std::string& diretorioGrupo);
  virtual void executarRestauracao();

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

  // The writer's passes and pieces.
  int64_t processarGrupos(int passo);
  int64_t compactarDiretorio(const std::string& diretorio, bool nivelGrupo, int passo, int16_t codigoGrupo,
                             int16_t codigoEmpresa, const std::string& nomeGrupo);
  int64_t compactarArquivo(const std::string& nome);
  void gravarGrupos();
  void gravarIdentificadores();
  void gerarIdentificadores(int16_t codigoGrupo, const std::string& diretorioGrupo,
                            const std::vector<std::string>& empresas, std::string& destino);
  // The first record of company `c`'s registry in the group folder (Windows
  // form), decoded, in a zeroed buffer of at least 5000 bytes; empty when the
  // registry does not exist. A short record raises "Erro identificando
  // Empresa '…' do Grupo '…'." followed by `complemento`.
  std::string lerPrimeiroRegistro(const std::string& c, const std::string& pastaGrupo, const std::string& complemento);
  // Every byte of the archive being written goes through here, at the
  // output's position; answers the count written (short or -1 on failure).
  virtual int64_t gravarBloco(const void* dados, std::size_t tamanho);
  // gravarBloco for all of it, raising "Erro gravando arquivo de compactação"
  // when any of it was not written.
  void gravarBlocoInteiro(const void* dados, std::size_t tamanho);

  // verificarArquivo's reading of arquivoEntrada, already open (its progress
  // begun); `nome` becomes arquivoCopia.
  bool verificarArquivoAberto(const std::string& nome);

  // Opens arquivoCopia as arquivoEntrada, denying every other opener; raises
  // `mensagem` + the archive's name when it cannot.
  void abrirArquivoCopia(const std::string& mensagem);

  // The restore's pieces.
  // `destino` the Windows form (for the messages), `local` the checked path.
  void extrairArquivo(const std::string& destino, const std::string& local);
  // Walks every entry (refusing a damaged layout), fills `entradas` with
  // their positions in file order and answers those of the shared data.
  std::vector<int64_t> listarDadosGerais(std::vector<int64_t>& entradas);
  void restaurarDadosGerais(const std::vector<int64_t>& posicoes);
  void limparDiretorio(const std::string& pasta);
  // When the user interrupted: asks whether to stop the restore, raising
  // "Restauração Interrompida." on Yes.
  void confirmarInterrupcao();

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
  plat::File arquivoSaida;    // the archive being written
  plat::File arquivoOrigem;   // the file being archived
  // Per company code, the entries of the chosen group in entry order.
  struct TArquivosEmpresa {
    std::vector<std::string> posicoes, nomes, marcas;
  };
  std::map<int32_t, TArquivosEmpresa> arquivosEmpresas;
  std::unique_ptr<TEscolhaGrupoQWB> escolhaGrupo;

 private:
  std::vector<std::string> diretoriosDaOperacao(bool copia) const;
  plat::Clock* fRelogio;
};
