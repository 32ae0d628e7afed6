#pragma once
// The per-system choices of the synchronisation task's source and writer
// algorithms (TTarefaSincronizacaoController), and the helpers both use.
// Internal to this folder. A new system adds a profile here, not a copy of an
// algorithm. Profiles are constant tables: nothing is built at start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/SistemaCadastro.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"

class QWDataSource;

using TabelaModulo = QWTable TDMSincronizacaoCadastroEmpresas::*;

// Which record of the company-folder table a writer rewrites and its change
// tests and seeds read.
enum class Registro {
  Primeiro,   // the table's first record
  DoCodigo,   // the company's own record, found by its code
  DoCliente,  // GEQW's client, found by the record's federal inscription
};

// One field a writer stores, element 0, with validation cleared.
struct CampoDestino {
  enum Modo {
    Texto,           // the text through SV (cut to a text field's width less one)
    SemHifen,        // the text with its first "-" removed, through SV
    Direto,          // the date number, 32-bit little-endian, straight into the record
    TipoLogradouro,  // the street-type code of the text, through SV
    CodigoEstadual,  // the state code of the text's municipality (looked up by the writer)
    Vazio,           // the empty text, through SV
  };
  const char* campo;
  Modo modo;
  std::string TDados::*texto = nullptr;
  uint32_t TDados::*data = nullptr;
};

// One comparison of a history's change test against the company-folder record.
struct Comparacao {
  enum Modo {
    Texto,           // the text as it will be stored against the field's bytes
    NumeroSemHifen,  // the text less its first "-" against the number as decimal text
    TextoSemHifen,   // the text less its first "-" against the field's bytes less theirs
    Data,            // the date number against the field's
    Opcao,           // the text read as a number (0 when none) against the option code
  };
  const char* campoEmpresa;
  Modo modo;
  std::string TDados::*texto = nullptr;
  uint32_t TDados::*data = nullptr;
};

// One field of a seed row, taken from the company-folder record.
struct CampoSemente {
  const char* campoHistorico;
  const char* campoEmpresa;  // nullptr: the empty text
  bool semHifen = false;     // the value's first "-" removed
};

struct PerfilHistorico {
  enum Semente {
    Campos,            // dataSemente, or dataSementeAlternativa when it is 0
    AnoInicial,        // the text "3112" + AnoInicial, as the date field takes it
    CampoOuAnoInicial  // dataSemente, or 31 December of AnoInicial when it is 0
  };
  TabelaModulo tabela;
  TabelaModulo tabelaEmpresas;  // the company table, read in the company folder
  uint32_t TDados::*dataAlteracao;
  std::span<const CampoDestino> campos;  // history field <- data
  std::span<const Comparacao> comparacoes;
  bool comparacaoSomenteLeitura;
  std::span<const CampoSemente> semente;
  // The seed's date: the first field, or the second when the first is 0.
  const char* dataSemente;
  const char* dataSementeAlternativa;  // nullptr: none
  const char* arquivoCheck;            // nullptr: no integrity-check update
  Semente modoSemente = Campos;
  // The record of the company folder the change test and the seed read.
  Registro registro = Registro::Primeiro;
  // The field of a row that names its company (or client).
  const char* campoChave = "CodigoEmpresa";
  // Rows carry the company's record number in the group table (LinkEmpresa).
  bool linkEmpresa = true;
  // nullptr: the row of a date is the first of that date, whoever's it is
  // (index Data). Otherwise the row of the key and the date, through this
  // index of key then date.
  const char* indiceChaveData = nullptr;
  // The seed's date when every date the seed would take is 0.
  uint32_t dataSementeFixa = 0;
};

struct PerfilDestino {
  SistemaCadastro sistema;
  TabelaModulo tabela;
  std::span<const CampoDestino> campos;
  // Names, address, register office (HistoricoCadastro's order); empty when
  // the system keeps none.
  std::span<const PerfilHistorico* const> historicos;
  bool atualizarCheck;       // the eSocial integrity check after each rewritten file
  bool logarEmpresaAusente;  // an error log line for a code missing from the group table
  // The company-folder record written. DoCodigo: a table without it fails
  // the company step before its histories. DoCliente: no such client, a
  // client whose Sincronizar option is off, or one gone before the write
  // answer true quietly; the histories are keyed by the client's number.
  Registro registro;
  // A DPQW record's CodigoFederal is looked up in the group's MUNICIP first.
  bool codigoFederalDoMunicipio;
  // The group table is written first (false: only the company folder).
  bool passoGrupo = true;
  // The file of the company-folder table, as a missing-file message names it.
  const char* arquivo = "EMPRESAS.QD";
};

// One field a source or an initial reader takes from the company record.
struct CampoOrigem {
  enum Modo {
    Texto,   // the text as the engine gives it (an option: its code)
    Numero,  // a number field, as decimal text
  };
  const char* campo;
  std::string TDados::*texto = nullptr;
  uint32_t TDados::*data = nullptr;  // a date, as its unsigned 32-bit number
  Modo modo = Texto;
};

// One history a source reads the newest entry of.
struct HistoricoOrigem {
  TabelaModulo tabela;
  bool somenteLeitura;
};

// The histories a source reads in the company folder: the change dates of
// the names and the address, the seal and protocol of the register office.
struct HistoricosOrigem {
  HistoricoOrigem nome;
  HistoricoOrigem endereco;
  HistoricoOrigem orgaoRegistro;
  // Rows name a GEQW client by its number in the 16-bit CodigoLink, the key
  // being the client's number as text (numeroCliente); otherwise a company
  // by its code in CodigoEmpresa, the key being a whole decimal integer.
  bool cliente = false;
};

struct PerfilOrigem {
  SistemaCadastro sistema;
  TabelaModulo tabela;
  // In reading order.
  std::span<const CampoOrigem> campos;
  SistemaCadastro destinos[4];
  // nullptr: the system keeps none. The initial reader uses the seal and
  // protocol.
  const HistoricosOrigem* historicos = nullptr;
  // The line is group*code|inscription and names GEQW's client of that
  // inscription in the company folder's table, which takes part only when
  // its own Sincronizar option is set (false: group*code, the company of the
  // code in the group table). A client's histories are keyed by its number.
  bool cliente = false;
};

const PerfilOrigem& perfilOrigem(SistemaCadastro sistema);
const PerfilDestino& perfilDestino(SistemaCadastro sistema);
// The target's history of that kind; nullptr when the system keeps none.
const PerfilHistorico* historicoDestino(const PerfilDestino& perfil, HistoricoCadastro historico);

extern const PerfilHistorico historicoNomeDPQW;
extern const PerfilHistorico historicoEnderecoDPQW;
extern const PerfilHistorico historicoOrgaoRegistroDPQW;
extern const PerfilHistorico historicoNomeEFQW;
extern const PerfilHistorico historicoEnderecoEFQW;
extern const PerfilHistorico historicoOrgaoRegistroEFQW;
extern const PerfilHistorico historicoNomeSCQW;
extern const PerfilHistorico historicoEnderecoSCQW;
extern const PerfilHistorico historicoOrgaoRegistroSCQW;
extern const PerfilHistorico historicoNomeGEQW;
extern const PerfilHistorico historicoEnderecoGEQW;
extern const PerfilHistorico historicoOrgaoRegistroGEQW;
// What GEQW's source reads of a client's histories; the client look-ups of
// SuporteTarefaSincronizacao.h read them too.
extern const HistoricosOrigem historicosClienteGEQW;

namespace sincronizacao {

// A Windows-form path in local form; empty on an unmapped drive.
std::string local(const std::string& windows);
// A Windows-form folder as the engine takes it (local, ending with '/'); a
// folder on an unmapped drive gives an empty text.
std::string pastaEngine(const std::string& windows);
bool existeArquivo(const std::string& windows);
bool existePasta(const std::string& windows);

// "NENHUM*RESULTADO" or "MAIS*DE*1*RESULTADO": the system does not hold the
// company (or the user has not chosen which), and nothing is written there.
bool ehMarcador(const std::string& base);
// A whole decimal integer (an optional '-', then digits); nothing otherwise.
std::optional<int> inteiroDecimal(std::string_view texto);
std::string semPrimeiroHifen(std::string texto);
// The today's date number, read from the short date text as the desktop does.
uint32_t dataHoje();

// The Windows-1252 bytes SV stores for the text into the field: a text
// field's are cut to its width less one byte.
std::string bytesGravados(QWTable& tabela, const std::string& campo, const std::string& texto);
// The field's bytes in the record read, up to the first zero.
std::string bytesCampo(QWDataSource& ds, const std::string& campo);
// Stores a text into a field as a writer does (cut as above).
void gravarTexto(QWDataSource& ds, const std::string& campo, const std::string& texto);
// `codigoEstadual`: the looked-up value a CodigoEstadual field stores.
void gravarCampo(QWDataSource& ds, const CampoDestino& campo, const TDados& dados,
                 const std::string& codigoEstadual = {});
bool usaCodigoEstadual(std::span<const CampoDestino> campos);

// A data source of the table in folders of that kind, with validation cleared
// (writers store values as they come) and, when given, its current index.
void preparar(QWDataSource& ds, QWTable& tabela, TiposDiretoriosDS tipo, const char* indice = nullptr);
// Opens a prepared company table on the company's record: the one of the
// code when given (the filter built from the integer), else the first; false
// when there is none.
bool abrirEmpresa(QWDataSource& ds, std::optional<int> codigo, bool somenteLeitura);
// Opens a prepared GEQW client table on the first client, in the file's
// order, whose InscFederal is the whole inscription, compared without regard
// to letter case (Windows-1252) and without wildcards; false when none.
bool abrirCliente(QWDataSource& ds, const std::string& inscricao, bool somenteLeitura);
// Opens a prepared company-folder table on the record of that kind: the
// company's of `codigo`, the client's of `inscricao`, or the first.
bool abrirRegistro(QWDataSource& ds, Registro registro, int codigo, const std::string& inscricao, bool somenteLeitura);
// The index a company-folder table is read in for that kind of record (a
// client is searched in the file's order).
const char* indiceRegistro(Registro registro);
// Whether the client the data source stands on takes part (its Sincronizar
// option is other than 0).
bool clienteSincroniza(QWDataSource& ds);
// Reads the map's fields from the record the data source stands on: every
// one, or (`soVazios`) only those still empty, a date only while 0.
void lerCampos(QWDataSource& ds, std::span<const CampoOrigem> campos, TDados& dados, bool soVazios);
// "Cadastro de Clientes do GEQW", or "Cadastro de Empresas do " + sigla.
std::string nomeCadastro(SistemaCadastro sistema);

struct MaisRecente {
  int64_t data = 0;
  std::string texto;
};
// The key's entries of one of the source's histories in the thread's
// secondary folder, walked in the table's order: the greatest date above 0,
// and `campoTexto` of the first entry that reached it. The key is compared in
// code, no filter text; a key that is no number of its kind has no entries,
// nor has a missing history file, which is never created.
MaisRecente maisRecente(TDMSincronizacaoCadastroEmpresas& modulo, const HistoricosOrigem& historicos,
                        const HistoricoOrigem& historico, const std::string& chave, const char* campoTexto);

}  // namespace sincronizacao
