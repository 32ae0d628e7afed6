#pragma once
// Field definitions of a desktop table: one QWDefineCampos per field, in the
// collection QWDefCampos that a QWTable owns. The order of the fields and the
// widths their types give fix the record layout byte for byte; the desktop
// programs build the same layout from the same definitions.
//
// Setters check the new value and throw plat::Exception with the exact
// Portuguese message, leaving the value unchanged (setTamanho has already reset
// the width caches; the three lookup setters empty their own property first).
// Setters return the item so definitions read as one chain in code.
//
// Not thread-safe: a definition belongs to its table's thread (QWTable.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWTable;
class QWBaseTable;
class QWDefCampos;
class QWDataSource;
class QWVariant;

// Field events: a value check (element, value, data source; it refuses by
// throwing), the display text (element, text, data source) and the folder of
// a lookup table (folder by reference, data source).
using QWOnValidate = std::function<void(int Elemento, QWVariant& Valor, QWDataSource* DS)>;
using QWOnGetGT = std::function<void(int Elemento, std::string& Texto, QWDataSource* DS)>;
using QWOnDiretorioLK = std::function<void(std::string& Diretorio, QWDataSource* DS)>;

enum QWTiposCampos {
  qwTexto,              // 0
  qwHiperTexto,         // 1
  qwCaractere,          // 2
  qwCodigoChar,         // 3
  qwCodigo,             // 4
  qwCodigoLong,         // 5
  qwCodigoAutoInc,      // 6
  qwCodigoAutoIncLong,  // 7
  qwData,               // 8
  qwDataMesAno,         // 9
  qwDataAno,            // 10
  qwValor,              // 11
  qwValorDown,          // 12
  qwMoeda,              // 13
  qwCNPJ,               // 14
  qwCPF,                // 15
  qwCEI,                // 16
  qwPIS,                // 17
  qwInscricaoMista,     // 18
  qwInscricaoEstadual,  // 19
  qwCRC,                // 20
  qwTelefone,           // 21
  qwCEP,                // 22
  qwUF,                 // 23
  qwClassificacao,      // 24
  qwMoedaSigned,        // 25
};

enum TiposDigitos { tdLivre, tdDigitos, tdAlfa, tdDigitosAlfa };

// Types whose fields take MaxVal and MinVal (codes, year dates, values and
// money); the others refuse them and keep both at 0.
bool aceitaLimites(QWTiposCampos t);

// Position of the field in list views and reports.
struct QWConsultaOrdem {
  int Ordem = 0;
};
struct QWRelatorioOrdem {
  int Ordem = 0;
};

class QWDefineCampos {
 public:
  // Joins the collection; while the table is not being read from its stored
  // form the new field is ordered after every existing one.
  explicit QWDefineCampos(QWDefCampos& colecao);

  QWDefCampos& Collection() const { return *colecao_; }
  int ID() const { return id_; }
  int Index() const;

  // Properties, in the stored order.
  QWTiposCampos getTipo() const { return fTipo; }
  QWDefineCampos& setTipo(QWTiposCampos t);
  std::string getDisplayName() const;  // Nome, or "Campo" + ID
  const std::string& getNome() const { return fNome; }
  QWDefineCampos& setDisplayName(const std::string& nome);
  QWDefineCampos& setNome(const std::string& nome) { return setDisplayName(nome); }
  int getTamanho() const { return fTamanho; }
  QWDefineCampos& setTamanho(int tamanho);
  QWDefineCampos& setTamanhoEntrada(int tamanho);
  bool getRequerido() const { return fRequerido; }
  QWDefineCampos& setRequerido(bool v) {
    fRequerido = v;
    return *this;
  }
  bool getGerarDefines() const { return fGerarDefines; }
  QWDefineCampos& SetGerarDefines(bool v);
  void SetGerarDefinesExterno(bool v) { fGerarDefines = v; }
  int getDecimais() const { return fDecimais; }
  QWDefineCampos& setDecimais(int v);
  bool getConsulta() const { return fConsulta; }
  QWDefineCampos& setConsulta(bool v);
  bool getConsultaPermite() const { return fConsultaPermite; }
  QWDefineCampos& setConsultaPermite(bool v);
  bool getRelatorio() const { return fRelatorio; }
  QWDefineCampos& setRelatorio(bool v);
  bool getRelatorioPermite() const { return fRelatorioPermite; }
  QWDefineCampos& setRelatorioPermite(bool v);
  bool getComparacaoExata() const { return fComparacaoExata; }
  QWDefineCampos& setComparacaoExata(bool v);
  const std::string& getTitulo() const { return fTitulo; }
  QWDefineCampos& setTitulo(const std::string& v);
  const std::string& getFormato() const { return fFormato; }
  QWDefineCampos& setFormato(const std::string& v);
  TiposDigitos getDigitos() const { return fDigitos; }
  QWDefineCampos& setDigitos(TiposDigitos v);
  const std::vector<std::string>& getOpcoes() const { return fOpcoes; }
  QWDefineCampos& setOpcoes(const std::vector<std::string>& linhas);
  int getElementos() const { return fElementos; }
  QWDefineCampos& setElementos(int v);
  bool getLimpaInsert() const { return fLimpaInsert; }
  QWDefineCampos& setLimpaInsert(bool v);
  bool getAlteracao() const { return fAlteracao; }
  QWDefineCampos& setAlteracao(bool v);
  bool getVerificacao() const { return fVerificacao; }
  QWDefineCampos& setVerificacao(bool v) {
    fVerificacao = v;
    return *this;
  }
  double getMaxVal() const { return fMaxVal; }
  QWDefineCampos& setMaxVal(double v);
  double getMinVal() const { return fMinVal; }
  QWDefineCampos& setMinVal(double v);
  QWBaseTable* getLKTabela() const { return fLKTabela; }
  QWDefineCampos& setLKTabela(QWBaseTable* tabela);
  const std::string& getLKCamposRetorno() const { return fLKCamposRetorno; }
  QWDefineCampos& setLKCamposRetorno(const std::string& v);
  const std::string& getLKCampo() const { return fLKCampo; }
  QWDefineCampos& setLKCampo(const std::string& v);
  const std::string& getLKIndiceConsulta() const { return fLKIndiceConsulta; }
  QWDefineCampos& setLKIndiceConsulta(const std::string& v);
  bool getDataLimBloqueio() const { return fDataLimBloqueio; }
  QWDefineCampos& setDataLimBloqueio(bool v);
  bool getDataLimPeriodo() const { return fDataLimPeriodo; }
  QWDefineCampos& setDataLimPeriodo(bool v);
  bool getDataLimTabela() const { return fDataLimTabela; }
  QWDefineCampos& setDataLimTabela(bool v);
  const QWConsultaOrdem& getConsOrdem() const { return fConsOrdem; }
  QWDefineCampos& setConsOrdem(const QWConsultaOrdem& v);
  const QWRelatorioOrdem& getRelOrdem() const { return fRelOrdem; }
  QWDefineCampos& setRelOrdem(const QWRelatorioOrdem& v);

  // Widths, computed once and cached (reset by setTipo and setTamanho).
  int getTamanhoNoRegistro();
  int getTamanhoEntrada();
  int getTamanhoNaConsulta();
  int getTamanhoNoRelatorio();
  // Bytes the field takes in the record: width per element x max(1, Elementos).
  int getTamanhoTotal() { return getTamanhoNoRegistro() * (fElementos != 0 ? fElementos : 1); }

  // Lookup link: number of the lookup data source the cursor made for this
  // field; throws "Faltou definir DSLKs para o campo: " while unset.
  int getIndiceLK() const;
  void setIndiceLK(int v) { indiceLK_ = static_cast<int16_t>(v); }
  std::string getChaveLK();

  std::string GetNamePath() const;
  void Changed();

  QWOnValidate OnValidate;
  QWOnGetGT OnGetGT;
  QWOnDiretorioLK OnDiretorioLK;

  // Set by QWTable::getTamanhoRegistro.
  int Offset = 0;        // offset of the first element in the record
  int SlotMemo = 0;      // rank among the memo fields, 0 to 8
  std::string FiltroLK;  // the lookup list's filter expression, empty for none
  // Day, month and year parts of a date-stamped lookup file, for the lookup
  // list; 0 when not given.
  int LKDia = 0, LKMes = 0, LKAno = 0;
  int16_t LarguraColunaLista = 0;

 private:
  void resetCaches();
  void resolverLKCampo(const std::string& nome);  // throws; leaves LKCampo set or emptied
  QWTable* tabela() const;

  QWDefCampos* colecao_;
  int id_;
  QWTiposCampos fTipo = qwTexto;
  std::string fNome;
  int fTamanho = 2;
  int fTamanhoEntradaExplicito = -1;
  bool fRequerido = true;
  bool fGerarDefines = false;
  int fDecimais = 0;
  bool fConsulta = true;
  bool fConsultaPermite = true;
  bool fRelatorio = true;
  bool fRelatorioPermite = true;
  bool fComparacaoExata = false;
  std::string fTitulo;
  std::string fFormato;
  TiposDigitos fDigitos = tdLivre;
  std::vector<std::string> fOpcoes;
  int fElementos = 0;
  bool fLimpaInsert = true;
  bool fAlteracao = true;
  bool fVerificacao = true;
  double fMaxVal = 0;
  double fMinVal = 0;
  QWBaseTable* fLKTabela = nullptr;
  std::string fLKCamposRetorno;
  std::string fLKCampo;
  std::string fLKIndiceConsulta;
  bool fDataLimBloqueio = false;
  bool fDataLimPeriodo = false;
  bool fDataLimTabela = false;
  QWConsultaOrdem fConsOrdem;
  QWRelatorioOrdem fRelOrdem;
  std::string ChaveLK;
  int16_t cacheRegistro_ = -1, cacheEntrada_ = -1, cacheConsulta_ = -1, cacheRelatorio_ = -1;
  int16_t indiceLK_ = -1;
};

class QWDefCampos {
 public:
  explicit QWDefCampos(QWTable& dono) : dono_(&dono) {}
  QWDefCampos(const QWDefCampos&) = delete;
  QWDefCampos& operator=(const QWDefCampos&) = delete;

  QWDefineCampos& Add();
  int Count() const { return static_cast<int>(itens_.size()); }
  QWDefineCampos& operator[](int i) const { return *itens_[static_cast<std::size_t>(i)]; }
  QWDefineCampos& Items(int i) const { return (*this)[i]; }
  // A new definition at position i (0 to Count()), before the one there.
  QWDefineCampos& Insert(int i);
  // Removes the item at i (the IDs of the others stay).
  void Delete(int i);

  // Position of the field of that name (case-insensitive; of two names that
  // differ only in case the later field wins), -1 when absent.
  int getPosicaoCampo(const std::string& nome);
  void atualizarCampos();
  void setAtualizarCampos(bool v) { sujo_ = v; }
  void Update() { sujo_ = true; }
  QWTable* GetOwner() const { return dono_; }

 private:
  friend class QWDefineCampos;
  QWTable* dono_;
  std::vector<std::unique_ptr<QWDefineCampos>> itens_;
  int proximoID_ = 0;
  bool sujo_ = true;
  std::vector<std::pair<std::string, int>> ordenados_;  // folded name -> position
};
