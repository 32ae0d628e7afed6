#pragma once
// Definition of one desktop-program table: where its files live, how their
// names are composed, its fields (CamposDef) and indexes (IndicesDef), its key
// field and the access flags the cursor obeys. The table holds no data and
// opens no file; a data source bound to it does.
//
// A table is built in code the way the desktop programs read it from their
// stored form: it starts in the loading state, where Arquivo, CampoChave and
// NomeEstrutura take their values unchecked (the other setters check as
// always), and Loaded() ends it. After Loaded() every setter checks as the
// designer's editors did. QWVerificaDefinicao (QWVerificaDefinicao.h) reports
// what the editors would have refused in a definition built this way.
//
// Not thread-safe: a table and the data sources bound to it belong to one
// thread at a time (name lookups and the record size are computed lazily).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDefCampos.h"
#include "qwvcl/recordengine/QWDefIndices.h"
#include "qwvcl/util/Datas.h"  // TiposCompNomeArq: one enum for the date part of file names

class QWDataSource;

enum TiposDiretorios { tdExplicito, tdPrincipal, tdSecundario, tdSecundarioMovel, tdDadosGerais };

using QWNotifyEvent = std::function<void(QWDataSource*)>;
using QWOnCalcDigChave = std::function<void(std::string& Value)>;

// Base of every table; the declared type of a field's lookup table.
class QWBaseTable {
 public:
  virtual ~QWBaseTable() = default;
};

class QWTable : public QWBaseTable {
 public:
  // name: the component name (in messages); owner: the name of the data module
  // or form that holds it (empty: none). Tables with an owner take part in the
  // checks for names already used by another table.
  explicit QWTable(std::string name = {}, std::string owner = {});
  ~QWTable() override;
  QWTable(const QWTable&) = delete;
  QWTable& operator=(const QWTable&) = delete;

  const std::string& Name() const { return nome_; }
  const std::string& Owner() const { return dono_; }

  // Every table constructed with an owner and not yet destroyed, in creation
  // order: the tables of the program's data modules. A snapshot; the caller
  // must not keep the pointers beyond the tables' lives.
  static std::vector<QWTable*> TabelasComDono();

  // Opens the structure editor on this table, without waiting. The editor is
  // a window of the Qt library, which installs the opener at start-up
  // (setAbridorEdicao); without it the call does nothing.
  void AbreEdicao();
  using AbridorEdicao = std::function<void(QWTable&)>;
  // Main thread, before the program opens any window; empty removes it.
  static void setAbridorEdicao(AbridorEdicao abridor);

  // Ends the loading state and marks both collections for a rebuild of their
  // name lookups.
  void Loaded();
  bool Carregando() const { return carregando_; }

  QWDefCampos CamposDef;
  QWDefIndices IndicesDef;

  TiposDiretorios DiretorioTipo = tdSecundario;
  TiposCompNomeArq getCompNomeArq() const { return fCompNomeArq; }
  QWTable& setCompNomeArq(TiposCompNomeArq k);
  bool getExclusivoUsuario() const { return fExclusivoUsuario; }
  QWTable& setExclusivoUsuario(bool v);
  // The folder of the table's files, used as a prefix unchanged (it carries
  // its trailing separator): the explicit folder, or the engine's folder of
  // the kind (VARIAVEISGLOBAIS, current thread).
  std::string getDiretorio() const;
  QWTable& setDiretorio(const std::string& pasta);  // ignored unless tdExplicito
  QWTable& setDiretorioTipo(TiposDiretorios k);
  const std::string& getArquivo() const { return fArquivo; }
  QWTable& setArquivo(const std::string& v);
  bool PermiteDuplicarArquivo = false;
  std::string MensDelete;
  bool Exclusao = false;
  const std::string& getNomeEstrutura() const { return fNomeEstrutura; }
  QWTable& setNomeEstrutura(const std::string& v);
  const std::string& getNomeArquivoEstrutura() const { return fNomeArquivoEstrutura; }
  QWTable& setNomeArquivoEstrutura(const std::string& v);
  const std::string& getCampoChave() const { return fCampoChave; }
  QWTable& setCampoChave(const std::string& v);
  int getCampoChaveDigitos() const { return fCampoChaveDigitos; }
  QWTable& setCampoChaveDigitos(int v);
  std::string NomeOpcao;
  const std::string& getIndiceConsulta() const { return fIndiceConsulta; }
  QWTable& setIndiceConsulta(const std::string& v);
  bool PermiteFiltroVisual = true;
  bool PermiteDestaqueVisual = true;
  // A fixed highlight expression; the setter refuses one the filter checker
  // does not accept ("'<text>' :<reason>"), keeping the old value.
  const std::string& getDestaqueFixo() const { return fDestaqueFixo; }
  QWTable& setDestaqueFixo(const std::string& v);
  bool PermiteConfAcesso = true;
  bool CacheLeitura = false;
  bool ValidarCache = false;
  bool getGerarDefines() const { return fGerarDefines; }
  QWTable& SetGerarDefines(bool v);
  void SetGerarDefinesExterno(bool v) { fGerarDefines = v; }

  QWNotifyEvent BeforeOpen, BeforePost, BeforeInsert, BeforeDelete, BeforeEdit, BeforeClose, BeforeCancel, AfterOpen,
      AfterPost, AfterInsert, AfterDelete, AfterEdit, AfterClose, AfterCancel;
  QWOnCalcDigChave OnCalcDigChave;

  // Run-time members, kept at their construction values by the servers.
  bool PermiteInclusao = true;
  bool PermiteAlteracao = true;
  bool PermiteEliminacao = true;
  bool PermiteConfColunas = true;
  bool PossuiMarcas = true;
  bool Reindexando = false;  // set while a data source rebuilds the indexes
  bool PossuiExcluido = true;
  bool EmbaralhaRegistros = false;
  bool MantemArquivoVazio = false;
  std::string NomeArquivoFixo;
  int16_t PosicaoCampoChave = 0;

  // Set for a definition read from a structure file with an unconfirmed part
  // (QWEstruturas.h): such a table is read as usual, but inserts, edits and
  // deletes are refused unless the installation accepts unconfirmed
  // definitions.
  bool EstruturaNaoConfirmada = false;
  // Whether the engine may write this table now.
  bool podeGravar() const;
  // Throws "Estrutura de '<Arquivo>' não confirmada." when podeGravar is false.
  void exigirGravacao() const;

  // The checks that Arquivo, NomeEstrutura and CampoChave skip while loading,
  // as their setters make them afterwards; each throws the setter's message.
  void verificarArquivo(const std::string& v) const;
  void verificarNomeEstrutura(const std::string& v) const;
  void verificarCampoChave(const std::string& v) const;

  static int getTamCompNomeArq(int k);
  int getTamCompUsNomeArq() const { return fExclusivoUsuario ? 2 : 0; }
  int CodCampoTabela(const std::string& nome) { return CamposDef.getPosicaoCampo(nome); }
  int CodIndiceTabela(const std::string& nome) { return IndicesDef.getPosicaoIndice(nome); }
  // Record size in bytes; computes the field offsets and memo slots on first
  // use and caches them for the table's life. Throws the "QWErroFinal" texts
  // for more than 9 memo fields or more than 65535 bytes (nothing cached).
  int getTamanhoRegistro();

  // Full name of a file of the table in `pasta` (a folder ending with its
  // separator): NomeArquivoFixo with its extension replaced, or Arquivo + the
  // date part + the user part + the extension (".QD" when empty). dia, mes and
  // ano are the data source's; referencia (its form and component name) ends
  // the message of a missing date part.
  std::string MontaNomeArq(const std::string& pasta, const std::string& extensao, int dia, int mes, int ano,
                           const std::string& referencia) const;

 private:
  void verificarOitoCaracteres(int compNomeArq, std::size_t tamArquivo, int tamUsuario) const;

  std::string nome_, dono_;
  bool carregando_ = true;
  TiposCompNomeArq fCompNomeArq = tcnaNormal;
  bool fExclusivoUsuario = false;
  std::string fDiretorio;
  std::string fArquivo;
  std::string fNomeEstrutura;
  std::string fNomeArquivoEstrutura;
  std::string fCampoChave;
  int fCampoChaveDigitos = 0;
  std::string fIndiceConsulta;
  std::string fDestaqueFixo;
  bool fGerarDefines = false;
  int tamanhoRegistro_ = 0;
  bool tamanhoCalculado_ = false;
};
