// The writer algorithm of the synchronisation task, the target profiles and
// the helpers the task's algorithms share.
#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "server/core/cadastro/PastasCadastro.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

// ---- helpers

namespace sincronizacao {

// Callers test the result for emptiness before any file call, since an empty path stands for a
// folder that has no local form, such as one on an unmapped drive.
std::string local(const std::string& windows) { return caminhoLocalDesktop(windows).string(); }

std::string pastaEngine(const std::string& windows) { return pastasCadastro::pastaEngine(windows); }

// The empty test comes first, so a path without a local form answers false and never reaches the
// file system as an empty name.
bool existeArquivo(const std::string& windows) {
  const std::string l = local(windows);
  return !l.empty() && plat::fileExists(l);
}

bool existePasta(const std::string& windows) {
  const std::string l = local(windows);
  return !l.empty() && plat::directoryExists(l);
}

// Accepts a text only when the whole of it is one decimal number: "12" and "007" give 12 and 7,
// "-3" gives -3. Empty texts, blanks, a leading plus, trailing characters ("12a") and numbers that
// overflow an int give nullopt, so callers can tell a bad code from code 0.
std::optional<int> inteiroDecimal(std::string_view texto) {
  int n = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  return n;
}

// Sets a data source up before it is opened: table, index, then the folder the file is looked for
// in. With a null `indice` no index is chosen, which suits a search that reads record by record.
void preparar(QWDataSource& ds, QWTable& tabela, TiposDiretoriosDS tipo, const char* indice) {
  ds.SetTabela(&tabela);
  if (indice) ds.SetIndiceNome(indice);
  ds.SetDiretorioTipo(tipo);
  ds.SetValidarCampos(false);
}

// Removes one hyphen and no more: "12-34-5" becomes "1234-5", and a text without a hyphen comes
// back unchanged.
std::string semPrimeiroHifen(std::string texto) {
  if (const auto p = texto.find('-'); p != std::string::npos) texto.erase(p, 1);
  return texto;
}

// Today's date as the number the desktop date fields hold: the date text loses its slashes and
// DataNum turns the remaining digits into the number.
uint32_t dataHoje() {
  std::string texto = plat::dateToStr(plat::today());
  texto.erase(std::remove(texto.begin(), texto.end(), '/'), texto.end());
  return static_cast<uint32_t>(DataNum(texto));
}

namespace {

// Finds a field's definition and makes sure its Offset can be used. The reference points into the
// table's own CamposDef, so it must not outlive the table; an unknown field name raises instead of
// indexing with a negative number.
QWDefineCampos& definicao(QWTable& tabela, const std::string& campo) {
  const int n = tabela.CodCampoTabela(campo);
  if (n < 0) throw plat::Exception("Campo não encontrado: " + campo);
  tabela.getTamanhoRegistro();  // places the fields
  return tabela.CamposDef[n];
}

// The field types whose contents are cut to the field's width. The others fall to the default and
// bytesGravados passes their text on whole, because a shortened number or date would be another
// value.
bool campoDeTexto(QWTiposCampos tipo) {
  switch (tipo) {
    case qwTexto:
    case qwCNPJ:
    case qwCPF:
    case qwCEI:
    case qwPIS:
    case qwInscricaoMista:
    case qwInscricaoEstadual:
    case qwCRC:
    case qwTelefone:
    case qwCEP:
    case qwUF:
    case qwClassificacao: return true;
    default: return false;
  }
}

}  // namespace

// The Windows-1252 bytes a text will occupy once stored, so that a comparison with bytesCampo does
// not report a change caused by the cut alone. A text field 41 bytes wide keeps at most 40 bytes,
// a field of one byte keeps its one. The cut is made after the conversion, where each character is
// one byte, so it cannot split an accented letter as a cut in UTF-8 could.
std::string bytesGravados(QWTable& tabela, const std::string& campo, const std::string& texto) {
  std::string bytes = plat::cp1252::fromUtf8(texto);
  QWDefineCampos& c = definicao(tabela, campo);
  if (!campoDeTexto(c.getTipo())) return bytes;
  const std::size_t largura = static_cast<std::size_t>(c.getTamanhoNoRegistro());
  // The desktop programs keep a zero behind every text; a one-byte field
  // holds its byte alone.
  const std::size_t limite = largura > 1 ? largura - 1 : largura;
  if (bytes.size() > limite) bytes.resize(limite);
  return bytes;
}

// Reads the field straight from the current record's buffer, up to the first zero byte or the full
// width when there is none. The data source must stand on a record. The result is Windows-1252,
// the same form as bytesGravados, and not UTF-8.
std::string bytesCampo(QWDataSource& ds, const std::string& campo) {
  QWDefineCampos& c = definicao(*ds.getTabela(), campo);
  const auto& registro = ds.BufferRegistro();
  const auto inicio = registro.begin() + c.Offset;
  const auto fim = std::find(inicio, inicio + c.getTamanhoNoRegistro(), uint8_t{0});
  return {inicio, fim};
}

// The text is cut as Windows-1252 and converted back to UTF-8 for SV, so the width is counted in
// stored bytes: "São" counts three, not the four it has in UTF-8.
void gravarTexto(QWDataSource& ds, const std::string& campo, const std::string& texto) {
  ds.SV(campo, 0, plat::cp1252::toUtf8(bytesGravados(*ds.getTabela(), campo, texto)));
}

// Stores one profile entry into the record being edited. The mode decides which member pointer is
// followed: Direto uses `data`, the other modes that read the record use `texto`. An entry must
// therefore set the pointer its mode needs, since following a null one is undefined.
// `codigoEstadual` matters to the mode of that name alone.
void gravarCampo(QWDataSource& ds, const CampoDestino& campo, const TDados& dados, const std::string& codigoEstadual) {
  switch (campo.modo) {
    case CampoDestino::Texto: gravarTexto(ds, campo.campo, dados.*campo.texto); return;
    case CampoDestino::SemHifen: gravarTexto(ds, campo.campo, semPrimeiroHifen(dados.*campo.texto)); return;
    case CampoDestino::TipoLogradouro:
      gravarTexto(ds, campo.campo, TTarefaSincronizacaoController::getCodigoTipoLogradouro(dados.*campo.texto));
      return;
    case CampoDestino::CodigoEstadual: gravarTexto(ds, campo.campo, codigoEstadual); return;
    // Writes an empty text, which clears what the target held instead of leaving it as it was.
    case CampoDestino::Vazio: gravarTexto(ds, campo.campo, {}); return;
    case CampoDestino::Direto: {
      // The date number as it is, no date conversion or check on the way.
      uint8_t bytes[4];
      plat::writeLE<uint32_t>(bytes, dados.*campo.data);
      // Writes four bytes at the field's offset past the engine's field handling, so a Direto
      // entry must name a field at least four bytes wide or its neighbour would be overwritten. A
      // date of 0 is stored as four zero bytes and clears the field.
      ds.GravarBytesRegistro(definicao(*ds.getTabela(), campo.campo).Offset, bytes);
      return;
    }
  }
}

// Lets gravarRegistro skip the municipality lookup for targets that have no field for the state
// code.
bool usaCodigoEstadual(std::span<const CampoDestino> campos) {
  return std::any_of(campos.begin(), campos.end(),
                     [](const CampoDestino& c) { return c.modo == CampoDestino::CodigoEstadual; });
}

// Opens the table and stands on its first matching record; without a code there is no filter and
// the first record of the table is taken. The filter is built from the parsed number, so a folder
// named "007" selects Codigo 7 and no quote can get into the expression. On false the table is
// still open, and closing it is left to the caller's FecharAoSair.
bool abrirEmpresa(QWDataSource& ds, std::optional<int> codigo, bool somenteLeitura) {
  if (codigo) {
    ds.SetFiltroExpr("Codigo = '" + std::to_string(*codigo) + "'");
    ds.SetFiltrado(true);
  }
  ds.Open(somenteLeitura, false);
  ds.First();
  return !ds.Eof();
}

// Reads from the first record until an inscription matches and leaves the data source on that
// client, ready to be read or edited. If two clients share the inscription, the first in reading
// order is taken; without a match the data source is left at the end.
bool abrirCliente(QWDataSource& ds, const std::string& inscricao, bool somenteLeitura) {
  // Compared in code, not through a filter built from the inscription: a
  // quote or a wildcard in it would select another client. The rule is the
  // filter's own for a text without wildcards (whole texts, upper-cased).
  const auto maiusculas = [](std::string t) {
    for (char& c : t) c = static_cast<char>(plat::cp1252::upper(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string procurada = maiusculas(plat::cp1252::fromUtf8(inscricao));
  ds.Open(somenteLeitura, false);
  for (ds.First(); !ds.Eof(); ds.Next())
    if (maiusculas(bytesCampo(ds, "InscFederal")) == procurada) return true;
  return false;
}

// Chooses the record by the profile's rule, so one writer can serve every target. `inscricao` is
// used for DoCliente only and `codigo` for DoCodigo only; Primeiro ignores both.
bool abrirRegistro(QWDataSource& ds, Registro registro, int codigo, const std::string& inscricao, bool somenteLeitura) {
  switch (registro) {
    case Registro::DoCliente: return abrirCliente(ds, inscricao, somenteLeitura);
    case Registro::DoCodigo: return abrirEmpresa(ds, codigo, somenteLeitura);
    case Registro::Primeiro: break;
  }
  return abrirEmpresa(ds, std::nullopt, somenteLeitura);
}

// A client is found by comparing inscriptions in code, so that search needs no index; preparar
// takes the null as "set none".
const char* indiceRegistro(Registro registro) { return registro == Registro::DoCliente ? nullptr : "Codigo"; }

// Reads the current record, so it may be called only after abrirCliente answered true. Any value
// but zero counts as taking part.
bool clienteSincroniza(QWDataSource& ds) { return ds.GV("Sincronizar").inteiro() != 0; }

std::string nomeCadastro(SistemaCadastro sistema) {
  return sistema == SistemaCadastro::GEQW
             ? "Cadastro de Clientes do GEQW"
             : "Cadastro de Empresas do " + TTarefaSincronizacaoController::getSiglaSistema(sistema);
}

}  // namespace sincronizacao

// ---- the target profiles

namespace {

using C = CampoDestino;
using S = SistemaCadastro;
using TDMS = TDMSincronizacaoCadastroEmpresas;

// Each entry is a target field, a mode and the TDados member it comes from; date entries leave the
// text pointer null and give the date pointer after it. This table has no CodigoFederal entry, and
// its IBGE code is stored without the hyphen: "35-50308" goes in as "3550308".
const CampoDestino kCamposDPQW[] = {
    {"InscricaoEstadual", C::Texto, &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", C::Texto, &TDados::InscricaoMunicipal},
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"Fantasia", C::Texto, &TDados::NomeFantasia},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"CodigoIBGE", C::SemHifen, &TDados::CodigoIbge},
    {"Cidade", C::Texto, &TDados::Cidade},
    {"Estado", C::Texto, &TDados::Estado},
    {"Telefone", C::Texto, &TDados::Telefone},
    {"Email", C::Texto, &TDados::Email},
    {"Web", C::Texto, &TDados::Web},
    {"DataBaixa", C::Direto, nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", C::Texto, &TDados::MotivoBaixa},
    {"DataJuntaCartorio", C::Direto, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", C::Texto, &TDados::TipoOrgaoRegistro},
};

// Names, address, register office: in this order, each only after the one
// before has been written.
const PerfilHistorico* const kHistoricosDPQW[] = {&historicoNomeDPQW, &historicoEnderecoDPQW,
                                                  &historicoOrgaoRegistroDPQW};

// The one target whose integrity check is updated after each write. It takes the first record of
// the company folder, and needs no CodigoFederal lookup because its field list does not store one.
const PerfilDestino kDestinoDPQW{S::DPQW, &TDMS::TBEmpresasDPQW, kCamposDPQW, kHistoricosDPQW, true,
                                 true,    Registro::Primeiro,    false};

const CampoDestino kCamposATQW[] = {
    {"InscricaoEstadual", C::Texto, &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", C::Texto, &TDados::InscricaoMunicipal},
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"CodigoIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"Cidade", C::Texto, &TDados::Cidade},
    {"Uf", C::Texto, &TDados::Estado},
    {"Telefone", C::Texto, &TDados::Telefone},
    {"Email", C::Texto, &TDados::Email},
    {"Web", C::Texto, &TDados::Web},
    {"DataBaixa", C::Direto, nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", C::Texto, &TDados::MotivoBaixa},
    {"DataJunta", C::Direto, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", C::Texto, &TDados::TipoOrgaoRegistro},
};

// The empty history list makes the history loop of gravarCadastroEmpresa run zero times, so only
// the group table and the company-folder record are written.
const PerfilDestino kDestinoATQW{S::ATQW, &TDMS::TBEmpresasATQW, kCamposATQW, {}, false,
                                 true,    Registro::Primeiro,    true};

// Two fields here are derived, not copied: TipoLogradouro gets the code worked out from the same
// Logradouro text that is also stored whole, and CodigoMunicipio gets the state code looked up
// from the IBGE code.
const CampoDestino kCamposEFQW[] = {
    {"InscricaoEstadual", C::Texto, &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", C::Texto, &TDados::InscricaoMunicipal},
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"Fantasia", C::Texto, &TDados::NomeFantasia},
    {"TipoLogradouro", C::TipoLogradouro, &TDados::Logradouro},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"CEP", C::Texto, &TDados::Cep},
    {"CodigoIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoMunicipio", C::CodigoEstadual, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"Municipio", C::Texto, &TDados::Cidade},
    {"UF", C::Texto, &TDados::Estado},
    {"Telefone", C::Texto, &TDados::Telefone},
    {"eMail1", C::Texto, &TDados::Email},
    {"Web", C::Texto, &TDados::Web},
    {"DataBaixa", C::Direto, nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", C::Texto, &TDados::MotivoBaixa},
    {"DataInscricaoJuntaCartorio", C::Direto, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", C::Texto, &TDados::TipoOrgaoRegistro},
};
const PerfilHistorico* const kHistoricosEFQW[] = {&historicoNomeEFQW, &historicoEnderecoEFQW,
                                                  &historicoOrgaoRegistroEFQW};
// With DoCodigo the company must exist in the company folder's table before any history is
// written. A code missing from the group table still fails the group step, only without a log
// line.
const PerfilDestino kDestinoEFQW{S::EFQW, &TDMS::TBEmpresasEFQW, kCamposEFQW, kHistoricosEFQW, false,
                                 false,   Registro::DoCodigo,    true};

const CampoDestino kCamposSCQW[] = {
    {"InscEst", C::Texto, &TDados::InscricaoEstadual},
    {"InscMun", C::Texto, &TDados::InscricaoMunicipal},
    {"Nome", C::Texto, &TDados::Nome},
    {"Extenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"ComplementoEndereco", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"CodigoMunicipioIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"Cidade", C::Texto, &TDados::Cidade},
    {"Estado", C::Texto, &TDados::Estado},
    {"Telefone", C::Texto, &TDados::Telefone},
    {"email", C::Texto, &TDados::Email},
    {"Web", C::Texto, &TDados::Web},
    {"DataBaixa", C::Direto, nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", C::Texto, &TDados::MotivoBaixa},
    {"DataJunta", C::Direto, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", C::Texto, &TDados::TipoOrgaoRegistro},
};
const PerfilHistorico* const kHistoricosSCQW[] = {&historicoNomeSCQW, &historicoEnderecoSCQW,
                                                  &historicoOrgaoRegistroSCQW};
// Selects the company's own record as EFQW does, but a code missing from the group table is also
// logged.
const PerfilDestino kDestinoSCQW{S::SCQW, &TDMS::TBEmpresasSCQW, kCamposSCQW, kHistoricosSCQW, false,
                                 true,    Registro::DoCodigo,    true};

// GEQW: the client of the company folder's CLI.QD; no group table.
const CampoDestino kCamposGEQW[] = {
    {"InscEstadual", C::Texto, &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", C::Texto, &TDados::InscricaoMunicipal},
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"CodigoIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"Municipio", C::Texto, &TDados::Cidade},
    {"Estado", C::Texto, &TDados::Estado},
    {"Telefone", C::Texto, &TDados::Telefone},
    {"Email", C::Texto, &TDados::Email},
    {"Web", C::Texto, &TDados::Web},
    {"DataEncerramento", C::Direto, nullptr, &TDados::DataBaixa},
    {"MotivoEncerramento", C::Texto, &TDados::MotivoBaixa},
    {"DataJunta", C::Direto, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", C::Texto, &TDados::TipoOrgaoRegistro},
};
const PerfilHistorico* const kHistoricosGEQW[] = {&historicoNomeGEQW, &historicoEnderecoGEQW,
                                                  &historicoOrgaoRegistroGEQW};
// With `passoGrupo` off the group step only sets the folders and answers true, so the client is
// written by the company step alone. Members are named here because this profile also sets the
// last two, which the other profiles leave at their defaults.
const PerfilDestino kDestinoGEQW{.sistema = S::GEQW,
                                 .tabela = &TDMS::TBClientesGEQW,
                                 .campos = kCamposGEQW,
                                 .historicos = kHistoricosGEQW,
                                 .atualizarCheck = false,
                                 .logarEmpresaAusente = false,
                                 .registro = Registro::DoCliente,
                                 .codigoFederalDoMunicipio = true,
                                 .passoGrupo = false,
                                 .arquivo = "CLI.QD"};

// EFQW's street types: the key, upper case, and its code, in the table's order.
struct TipoLogradouro {
  // Kept as UTF-8 and converted at each comparison, so an accented key matches only a text with
  // the same accent: "Area" does not match the key with the accented A.
  const char* chave;
  int codigo;
};
// The order is part of the rule, because the first match wins. LAGOA stands before LAGO and VIADU
// before VIA: the other way round, "LAGOA AZUL" would give 19 instead of 20 and "VIADUTO" 41
// instead of 42. A new key that begins with an existing one must go before it.
const TipoLogradouro kTiposLogradouro[] = {
    {"AER", 1},   {"ALM", 2},   {"\u00c1RE", 3},  {"AVE", 4},   {"CAMP", 5},   {"CH\u00c1C", 6}, {"COL", 7},
    {"COND", 8},  {"CONJ", 9},  {"DIST", 10},     {"ESPL", 11}, {"ESTA", 12},  {"ESTR", 13},     {"FAV", 14},
    {"FAZ", 15},  {"FEI", 16},  {"JARD", 17},     {"LADE", 18}, {"LAGOA", 20}, {"LAGO", 19},     {"LARG", 21},
    {"LOT", 22},  {"MOR", 23},  {"N\u00daC", 24}, {"PARQ", 25}, {"PASSA", 26}, {"P\u00c1T", 27}, {"PRA", 28},
    {"QUAD", 29}, {"RECA", 30}, {"RESID", 31},    {"ROD", 32},  {"RUA", 33},   {"SET", 34},      {"S\u00cdT", 35},
    {"TRAV", 36}, {"TREC", 37}, {"TREV", 38},     {"VALE", 39}, {"VERE", 40},  {"VIADU", 42},    {"VIA", 41},
    {"VIE", 43},  {"VILA", 44}, {"OUT", 99},
};

}  // namespace

// Tells the registry's two marker texts from a real base. The comparison is exact, and an empty
// base is not a marker here.
bool sincronizacao::ehMarcador(const std::string& base) {
  return base == NENHUM_RESULTADO || base == MAIS_DE_1_RESULTADO;
}

// The profiles are constants of this file, so the reference stays valid. GEQW is returned after
// the switch, which gives every path a result.
const PerfilDestino& perfilDestino(SistemaCadastro sistema) {
  switch (sistema) {
    case S::ATQW: return kDestinoATQW;
    case S::DPQW: return kDestinoDPQW;
    case S::EFQW: return kDestinoEFQW;
    case S::SCQW: return kDestinoSCQW;
    case S::GEQW: break;
  }
  return kDestinoGEQW;
}

// "Travessa das Aves" begins with TRAV and gives "36", although AVE also occurs in it. "Nova Rua"
// begins with no key, so the second pass finds RUA and gives "33". "Av. Brasil" contains no key at
// all and gives "0".
std::string TTarefaSincronizacaoController::getCodigoTipoLogradouro(const std::string& logradouro) {
  std::string texto = plat::cp1252::fromUtf8(logradouro);
  for (char& c : texto) c = static_cast<char>(plat::cp1252::upper(static_cast<unsigned char>(c)));
  // A key anywhere in the text would take TRAVESSA for an avenue ("AVE"):
  // the key the text begins with decides first.
  for (const auto& t : kTiposLogradouro)
    if (texto.starts_with(plat::cp1252::fromUtf8(t.chave))) return std::to_string(t.codigo);
  // Here too the table's order decides, not the position in the text: of two keys that occur, the
  // one listed first wins.
  for (const auto& t : kTiposLogradouro)
    if (texto.find(plat::cp1252::fromUtf8(t.chave)) != std::string::npos) return std::to_string(t.codigo);
  return "0";
}

// ---- the writer algorithm

bool TTarefaSincronizacaoController::sincronizar(SistemaCadastro sistema, TDados& dados) {
  const PerfilDestino& perfil = perfilDestino(sistema);
  inserirLog("Iniciado sincronização do " + getSiglaSistema(sistema) + ".", 10002);
  // The group step must come first, as it sets the folders the company step builds its path from.
  // When it fails the company folder is left alone.
  if (!gravarCadastroGrupo(perfil, dados)) return false;
  return gravarCadastroEmpresa(perfil, dados);
}

bool TTarefaSincronizacaoController::gravarCadastroGrupo(SistemaCadastro sistema, TDados& dados) {
  return gravarCadastroGrupo(perfilDestino(sistema), dados);
}

bool TTarefaSincronizacaoController::gravarCadastroEmpresa(SistemaCadastro sistema, TDados& dados) {
  return gravarCadastroEmpresa(perfilDestino(sistema), dados);
}

// Fills both texts even when it answers false, so they may be used only after true. Callers test
// the base for a marker after this check, so a marker base with a code that is no plain name
// answers false as well.
bool TTarefaSincronizacaoController::pastasDestino(const PerfilDestino& perfil, const TDados& dados, std::string& base,
                                                   std::string& codigo) {
  base = getBaseSincronizacao(dados, perfil.sistema);
  codigo = getCodigoEmpresaSincronizacao(dados, perfil.sistema);
  // The registry's texts reach a path only as plain folder names.
  return plat::isPlainName(base) && plat::isPlainName(codigo);
}

bool TTarefaSincronizacaoController::gravarCadastroGrupo(const PerfilDestino& perfil, TDados& dados) {
  std::string base, codigo;
  if (!pastasDestino(perfil, dados, base, codigo)) return false;
  const std::string sigla = getSiglaSistema(perfil.sistema);
  // For base "G1" and code "12" of SCQW the folders end in "\SCQW\G1\" and "\SCQW\G1\12\". The
  // closing backslash is needed because file names are appended directly.
  const std::string grupo = getPastaSistemas() + sigla + "\\" + base + "\\";
  // Set before the early returns below, because the company step of GEQW and the municipality
  // lookups depend on these folders even when no group table is written.
  definirPastas(grupo, grupo + codigo + "\\");
  if (sincronizacao::ehMarcador(base) || !perfil.passoGrupo) return true;
  const std::string caminho = pastaPrincipal + "EMPRESAS.QD";
  if (!sincronizacao::existeArquivo(caminho)) {
    inserirMsgArquivoNaoEncontrado(*this, caminho, sigla, dados.Nome, dados.InscricaoFederal);
    // Answers true so that sincronizar goes on to the company folder, whose table may exist
    // without the group's.
    return true;
  }
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  {
    // The inner block ends before the integrity check below, so the table is already closed when
    // the file's age is taken. `fechar` is declared after `ds` and so is destroyed before it,
    // closing the table on each return and on an exception.
    QWDataSource ds;
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
    const FecharAoSair fechar{ds};
    // Errors of opening, of the lookups made by gravarRegistro and of storing become false here.
    // The registry lookups above and the integrity check below stay outside, so their errors reach
    // the caller.
    try {
      if (numero) {
        ds.SetFiltroExpr("Codigo = '" + std::to_string(*numero) + "'");
        ds.SetFiltrado(true);
      }
      ds.Open(false, false);
      ds.First();
      // A code that is no integer was opened without a filter, so it has to be refused here:
      // otherwise the first company of the table would be overwritten.
      if (!numero || ds.Eof()) {
        if (perfil.logarEmpresaAusente)
          inserirLog("Empresa não foi encontrada no " + sigla + ". Empresa: " + codigo, 10001);
        return false;
      }
      ds.Edit();
      gravarRegistro(perfil, ds, dados);
      ds.Post();
    } catch (const std::exception&) {
      return false;
    }
  }
  if (perfil.atualizarCheck) atualizarCheckESocial(pastaPrincipal, "EMPRESAS.QD", "");
  return true;
}

// Works in the folders left by the last group step and does not set them itself, so it must follow
// gravarCadastroGrupo for the same target and record. It finds the record, writes the histories,
// then opens the table again to rewrite the record.
bool TTarefaSincronizacaoController::gravarCadastroEmpresa(const PerfilDestino& perfil, TDados& dados) {
  std::string base, codigo;
  if (!pastasDestino(perfil, dados, base, codigo)) return false;
  if (sincronizacao::ehMarcador(base)) return true;
  const std::string caminho = pastaSecundaria + perfil.arquivo;
  if (!sincronizacao::existeArquivo(caminho)) {
    inserirMsgArquivoNaoEncontrado(*this, caminho, getSiglaSistema(perfil.sistema), dados.Nome, dados.InscricaoFederal);
    return true;
  }
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  if (!numero) return false;
  const bool cliente = perfil.registro == Registro::DoCliente;
  QWTable& tabela = *DMSincCadastroEmpresas.*perfil.tabela;
  // The look before the histories and the later write share this selection, so both apply the same
  // rule to find their record.
  const auto abrir = [&](QWDataSource& ds, bool somenteLeitura) {
    return sincronizacao::abrirRegistro(ds, perfil.registro, *numero, dados.InscricaoFederal, somenteLeitura);
  };
  // The histories store the looked-up CodigoFederal as the record does.
  atualizarCodigoFederal(perfil, dados);
  // The histories' key: the company's code, or the client's number.
  int chave = *numero;
  if (perfil.registro != Registro::Primeiro) {
    QWDataSource ds;
    sincronizacao::preparar(ds, tabela, tdsSecundario, sincronizacao::indiceRegistro(perfil.registro));
    const FecharAoSair fechar{ds};
    if (cliente) {
      // Only clients GEQW already has, and wants synchronised, are written.
      if (!abrir(ds, true) || !sincronizacao::clienteSincroniza(ds)) return true;
      // A number a history row cannot hold would attach the rows to another
      // client.
      const auto n = numeroCliente(ds.GV("Identificador").texto());
      // Stops before any history row: a number such as 70000 does not fit the link of a row.
      if (!n) return false;
      chave = *n;
    } else if (!abrir(ds, true)) {
      // Without the company's record the step fails: no history is written
      // for a record that will not be.
      return false;
    }
  }
  // The histories must precede the record, because a row is written only when the stored record
  // still differs from the data. With the record rewritten first, the two would be equal and the
  // change would leave no row. The first failure ends the step, and the record keeps its old
  // values, so a later run still sees the difference.
  for (const PerfilHistorico* historico : perfil.historicos)
    if (!gravarHistorico(*historico, dados, chave)) return false;
  {
    QWDataSource ds;
    sincronizacao::preparar(ds, tabela, tdsSecundario, sincronizacao::indiceRegistro(perfil.registro));
    const FecharAoSair fechar{ds};
    try {
      // A client gone since it was found is no failure: nothing to write.
      if (!abrir(ds, false)) return cliente;
      ds.Edit();
      gravarRegistro(perfil, ds, dados);
      ds.Post();
    } catch (const std::exception&) {
      return false;
    }
  }
  if (perfil.atualizarCheck) atualizarCheckESocial(pastaSecundaria, perfil.arquivo, codigo);
  // Set only once a record has been written; the returns for a marker base, a missing file or a
  // skipped client leave it as it was.
  apresentarMensagem = true;
  return true;
}

// Changes `dados` itself, and looks the code up in the main folder of the thread, so the target's
// folders must already be set. With a DPQW record each target that asks for it gets the code from
// its own group's table, replacing what the target before had put there.
void TTarefaSincronizacaoController::atualizarCodigoFederal(const PerfilDestino& perfil, TDados& dados) {
  if (perfil.codigoFederalDoMunicipio && dados.SistemaOrigem == SistemaCadastro::DPQW)
    dados.CodigoFederal = getCodigoFederalMunicipio(dados.CodigoIbge);
}

// Expects `ds` to be in edit on the right record and leaves Post to the caller, so a failed lookup
// raises before anything is posted.
void TTarefaSincronizacaoController::gravarRegistro(const PerfilDestino& perfil, QWDataSource& ds, TDados& dados) {
  // The group step has not looked the code up before this point. In the company step this repeats
  // the earlier lookup with the same folder and IBGE code.
  atualizarCodigoFederal(perfil, dados);
  // Looked up once per record and handed to each field; of the target profiles only EFQW has a
  // field that uses it.
  const std::string estadual =
      sincronizacao::usaCodigoEstadual(perfil.campos) ? getCodigoEstadualMunicipio(dados.CodigoIbge) : std::string();
  for (const auto& campo : perfil.campos) sincronizacao::gravarCampo(ds, campo, dados, estadual);
}
