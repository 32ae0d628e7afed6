// The source algorithm of the synchronisation task, the source profiles and
// the initial readers over the same field maps.
#include <cstdint>

#include "platform/base/Utf8.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

namespace {

using C = CampoOrigem;

// The field maps, in reading order. A source sets every field; an initial
// reader only the empty ones.
const CampoOrigem kCamposEFQW[] = {
    {"CNPJ", &TDados::InscricaoFederal},
    {"InscricaoEstadual", &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", &TDados::InscricaoMunicipal},
    {"Nome", &TDados::Nome},
    {"NomeExtenso", &TDados::NomeExtenso},
    {"Fantasia", &TDados::NomeFantasia},
    {"Logradouro", &TDados::Logradouro},
    {"Endereco", &TDados::Endereco},
    {"Numero", &TDados::Numero},
    {"Complemento", &TDados::Complemento},
    {"Bairro", &TDados::Bairro},
    {"CEP", &TDados::Cep},
    {"CodigoIBGE", &TDados::CodigoIbge},
    {"CodigoFederal", &TDados::CodigoFederal},
    {"Municipio", &TDados::Cidade},
    {"UF", &TDados::Estado},
    {"Telefone", &TDados::Telefone},
    {"eMail1", &TDados::Email},
    {"Web", &TDados::Web},
    {"DataBaixa", nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", &TDados::MotivoBaixa},
    {"DataInscricaoJuntaCartorio", nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", &TDados::TipoOrgaoRegistro},
};

// An entry names either a text member or, after a nullptr in its place, a date member. lerCampos
// relies on this, so an entry must not have both null. As ATQW has no histories, this map is all
// that is read from its company record.
const CampoOrigem kCamposATQW[] = {
    {"Cnpj", &TDados::InscricaoFederal},
    {"InscricaoEstadual", &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", &TDados::InscricaoMunicipal},
    {"Nome", &TDados::Nome},
    {"NomeExtenso", &TDados::NomeExtenso},
    {"NomeFantasia", &TDados::NomeFantasia},
    {"Logradouro", &TDados::Logradouro},
    {"Endereco", &TDados::Endereco},
    {"Numero", &TDados::Numero},
    {"Complemento", &TDados::Complemento},
    {"Bairro", &TDados::Bairro},
    {"Cep", &TDados::Cep},
    {"CodigoIBGE", &TDados::CodigoIbge},
    {"CodigoFederal", &TDados::CodigoFederal},
    {"Cidade", &TDados::Cidade},
    {"Uf", &TDados::Estado},
    {"Telefone", &TDados::Telefone},
    {"Email", &TDados::Email},
    {"Web", &TDados::Web},
    {"DataBaixa", nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", &TDados::MotivoBaixa},
    {"DataJunta", nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", &TDados::TipoOrgaoRegistro},
};

// DPQW carries no CodigoFederal: the writers look it up from the IBGE code,
// which DPQW keeps as a number.
const CampoOrigem kCamposDPQW[] = {
    {"InscricaoFederal", &TDados::InscricaoFederal},
    {"InscricaoEstadual", &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", &TDados::InscricaoMunicipal},
    {"Nome", &TDados::Nome},
    {"NomeExtenso", &TDados::NomeExtenso},
    {"Fantasia", &TDados::NomeFantasia},
    {"Logradouro", &TDados::Logradouro},
    {"Endereco", &TDados::Endereco},
    {"Numero", &TDados::Numero},
    {"Complemento", &TDados::Complemento},
    {"Bairro", &TDados::Bairro},
    {"Cep", &TDados::Cep},
    {"CodigoIBGE", &TDados::CodigoIbge, nullptr, C::Numero},
    {"Cidade", &TDados::Cidade},
    {"Estado", &TDados::Estado},
    {"Telefone", &TDados::Telefone},
    {"Email", &TDados::Email},
    {"Web", &TDados::Web},
    {"DataBaixa", nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", &TDados::MotivoBaixa},
    {"DataJuntaCartorio", nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", &TDados::TipoOrgaoRegistro},
};

// Here the IBGE code is read as text, unlike in DPQW. A column name must match the table's own
// spelling, which differs between systems: "InscFed" here is "CNPJ" in EFQW.
const CampoOrigem kCamposSCQW[] = {
    {"InscFed", &TDados::InscricaoFederal},
    {"InscEst", &TDados::InscricaoEstadual},
    {"InscMun", &TDados::InscricaoMunicipal},
    {"Nome", &TDados::Nome},
    {"Extenso", &TDados::NomeExtenso},
    {"NomeFantasia", &TDados::NomeFantasia},
    {"Logradouro", &TDados::Logradouro},
    {"Endereco", &TDados::Endereco},
    {"Numero", &TDados::Numero},
    {"ComplementoEndereco", &TDados::Complemento},
    {"Bairro", &TDados::Bairro},
    {"Cep", &TDados::Cep},
    {"CodigoMunicipioIBGE", &TDados::CodigoIbge},
    {"CodigoFederal", &TDados::CodigoFederal},
    {"Cidade", &TDados::Cidade},
    {"Estado", &TDados::Estado},
    {"Telefone", &TDados::Telefone},
    {"email", &TDados::Email},
    {"Web", &TDados::Web},
    {"DataBaixa", nullptr, &TDados::DataBaixa},
    {"MotivoBaixa", &TDados::MotivoBaixa},
    {"DataJunta", nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", &TDados::TipoOrgaoRegistro},
};

// Only lerEmpresa uses this map, because lerDadosIniciais returns at once for a client profile.
// Its values therefore overwrite and do not merely fill gaps. The closing date and reason of a
// client land in DataBaixa and MotivoBaixa like those of a company.
const CampoOrigem kCamposGEQW[] = {
    {"InscFederal", &TDados::InscricaoFederal},
    {"InscEstadual", &TDados::InscricaoEstadual},
    {"InscricaoMunicipal", &TDados::InscricaoMunicipal},
    {"Nome", &TDados::Nome},
    {"NomeExtenso", &TDados::NomeExtenso},
    {"NomeFantasia", &TDados::NomeFantasia},
    {"Logradouro", &TDados::Logradouro},
    {"Endereco", &TDados::Endereco},
    {"Numero", &TDados::Numero},
    {"Complemento", &TDados::Complemento},
    {"Bairro", &TDados::Bairro},
    {"Cep", &TDados::Cep},
    {"CodigoIBGE", &TDados::CodigoIbge},
    {"CodigoFederal", &TDados::CodigoFederal},
    {"Municipio", &TDados::Cidade},
    {"Estado", &TDados::Estado},
    {"Telefone", &TDados::Telefone},
    {"Email", &TDados::Email},
    {"Web", &TDados::Web},
    {"DataEncerramento", nullptr, &TDados::DataBaixa},
    {"MotivoEncerramento", &TDados::MotivoBaixa},
    {"DataJunta", nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", &TDados::TipoOrgaoRegistro},
};

using TDMS = TDMSincronizacaoCadastroEmpresas;

// The names' history is opened read-only, the address and register-office
// histories for writing, as the readers have always opened them.
const HistoricosOrigem kHistoricosEFQW{
    {&TDMS::TBEmpRANomEFQW, true}, {&TDMS::TBEmpRAEndEFQW, false}, {&TDMS::TBEmpRAInscEFQW, false}};
// The three pairs stand for name, address and register office, in that order. The flag of each
// pair is passed to Open as its read-only argument by maisRecente.
const HistoricosOrigem kHistoricosDPQW{
    {&TDMS::TBEmpRANomDPQW, true}, {&TDMS::TBEmpRAEndDPQW, false}, {&TDMS::TBEmpRAOrgDPQW, false}};
// The last pair supplies the seal and the protocol; the first two supply only the dates of the
// latest change.
const HistoricosOrigem kHistoricosSCQW{
    {&TDMS::TBEmpRANomSCQW, true}, {&TDMS::TBEmpRAEndSCQW, false}, {&TDMS::TBEmpRAOrgSCQW, false}};

using S = SistemaCadastro;

// The inner braces list the destinations in the order processarLinhas writes them. The profile's
// own system is left out, so a change is not sent back to where it was read.
const PerfilOrigem kOrigemEFQW{
    S::EFQW, &TDMS::TBEmpresasEFQW, kCamposEFQW, {S::ATQW, S::DPQW, S::SCQW, S::GEQW}, &kHistoricosEFQW};
// A system added to the program has to be entered in each profile's destinations by hand, as
// nothing derives these lists from a common one.
const PerfilOrigem kOrigemDPQW{
    S::DPQW, &TDMS::TBEmpresasDPQW, kCamposDPQW, {S::ATQW, S::EFQW, S::SCQW, S::GEQW}, &kHistoricosDPQW};
// The trailing pointer to the histories also decides how folders are set: with it,
// lerDadosIniciais moves both the main and the company folder; without it, only the main one.
const PerfilOrigem kOrigemSCQW{
    S::SCQW, &TDMS::TBEmpresasSCQW, kCamposSCQW, {S::ATQW, S::DPQW, S::EFQW, S::GEQW}, &kHistoricosSCQW};
// ATQW keeps no history: no change dates, seal or protocol; its initial
// reader sets only the main folder.
const PerfilOrigem kOrigemATQW{S::ATQW, &TDMS::TBEmpresasATQW, kCamposATQW, {S::SCQW, S::DPQW, S::EFQW, S::GEQW}};
// A client changed in GEQW is never written into the other GEQW companies
// that hold the same inscription. Its histories are keyed by its number.
const PerfilOrigem kOrigemGEQW{
    S::GEQW, &TDMS::TBClientesGEQW, kCamposGEQW, {S::SCQW, S::DPQW, S::EFQW, S::ATQW}, &historicosClienteGEQW, true};

}  // namespace

// The address history of a client is read read-only too.
const HistoricosOrigem historicosClienteGEQW{
    {&TDMS::TBAltrContrSocNome, true}, {&TDMS::TBEnderecosCtrSoc, true}, {&TDMS::TBAltOrgRegGEQW, false}, true};

// The result refers to an object that lives as long as the program, so callers may keep the
// reference. GEQW leaves the switch and is answered by the last line, as is a value outside the
// enumeration.
const PerfilOrigem& perfilOrigem(SistemaCadastro sistema) {
  switch (sistema) {
    case S::ATQW: return kOrigemATQW;
    case S::DPQW: return kOrigemDPQW;
    case S::EFQW: return kOrigemEFQW;
    case S::SCQW: return kOrigemSCQW;
    case S::GEQW: break;
  }
  return kOrigemGEQW;
}

// Finds the newest history entry of one company or client by reading the whole table, so the
// result does not depend on the rows being sorted. A key that is no number, a missing table or no
// matching row gives the default result, which callers cannot tell from one another.
sincronizacao::MaisRecente sincronizacao::maisRecente(TDMSincronizacaoCadastroEmpresas& modulo,
                                                      const HistoricosOrigem& historicos,
                                                      const HistoricoOrigem& historico, const std::string& chave,
                                                      const char* campoTexto) {
  MaisRecente r;
  // The same key text is read by different rules: a client's number through numeroCliente, which
  // must yield the form the masked CodigoLink is compared with, and a company's code as a plain
  // decimal integer.
  const auto codigo = historicos.cliente ? numeroCliente(chave) : inteiroDecimal(chave);
  if (!codigo) return r;
  QWDataSource ds;
  preparar(ds, modulo.*historico.tabela, tdsSecundario);
  // Reading a source never creates its files.
  if (VARIAVEISGLOBAIS::DiretorioSecundario.empty() || !ds.Existe()) return r;
  // Declared after ds, so it is destroyed first and closes the table while ds still exists, on
  // whichever way the function is left.
  const FecharAoSair fechar{ds};
  ds.Open(historico.somenteLeitura, false);
  // For a client, a link stored as the signed 16-bit value -25536 becomes 40000 under the mask
  // 0xFFFF and so matches client number 40000. Company codes are compared unmasked.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    // A client's link is a 16-bit code: compared in its unsigned form.
    const bool daChave = historicos.cliente ? (ds.GV("CodigoLink").inteiro() & 0xFFFF) == *codigo
                                            : ds.GV("CodigoEmpresa").inteiro() == *codigo;
    if (!daChave) continue;
    const int64_t data = ds.GV("Data").inteiro();
    // Strictly greater, so of several entries with the same date the first one read is kept. With
    // dates 100, 300, 300 the text comes from the second row.
    if (data > r.data) {
      r.data = data;
      // Callers that want only the date pass a null field name. The text belongs to the newest
      // entry even when it is empty there; an older entry's text is not used instead.
      if (campoTexto) r.texto = ds.GV(campoTexto).texto();
    }
  }
  return r;
}

// Copies the mapped columns of the current record into dados. With soVazios it only fills gaps,
// which is what lets the first initial reader win; without it each mapped field is replaced, even
// by an empty value.
void sincronizacao::lerCampos(QWDataSource& ds, std::span<const CampoOrigem> campos, TDados& dados, bool soVazios) {
  for (const CampoOrigem& c : campos) {
    // The date member is tested first because a date entry has a null text member, which must not
    // be dereferenced below.
    if (c.data) {
      uint32_t& valor = dados.*c.data;
      // For a date, zero is what counts as empty.
      if (!soVazios || valor == 0) valor = static_cast<uint32_t>(ds.GV(c.campo).inteiro());
      continue;
    }
    std::string& valor = dados.*c.texto;
    if (soVazios && !valor.empty()) continue;
    // A column marked Numero is read as an integer and turned into decimal text, so 3550308
    // becomes "3550308", the form the text columns of the other systems fill in.
    valor = c.modo == CampoOrigem::Numero ? std::to_string(ds.GV(c.campo).inteiro()) : ds.GV(c.campo).texto();
  }
}

namespace {

// The newest entry of one of the system's source histories; nothing for a
// system that keeps none.
sincronizacao::MaisRecente recente(TDMS& modulo, SistemaCadastro sistema, HistoricoOrigem HistoricosOrigem::*historico,
                                   const std::string& chave, const char* campoTexto) {
  // The member pointer chooses which of the three histories is searched, so one helper serves all
  // four readers below. The null test must come before h is used, since ATQW's profile has no
  // histories.
  const HistoricosOrigem* h = perfilOrigem(sistema).historicos;
  return h ? sincronizacao::maisRecente(modulo, *h, h->*historico, chave, campoTexto) : sincronizacao::MaisRecente{};
}

}  // namespace

// Gives only the date of the newest name entry, narrowed to the 32 bits TDados keeps.
// DMSincCadastroEmpresas must exist by then, as it is dereferenced here.
uint32_t TTarefaSincronizacaoController::lerDataAlteracaoNome(SistemaCadastro sistema, const std::string& chave) {
  return static_cast<uint32_t>(recente(*DMSincCadastroEmpresas, sistema, &HistoricosOrigem::nome, chave, nullptr).data);
}

// Works like lerDataAlteracaoNome on the address history. For GEQW the key is the client's number,
// for the other systems the company code.
uint32_t TTarefaSincronizacaoController::lerDataAlteracaoEndereco(SistemaCadastro sistema, const std::string& chave) {
  return static_cast<uint32_t>(
      recente(*DMSincCadastroEmpresas, sistema, &HistoricosOrigem::endereco, chave, nullptr).data);
}

// The seal comes from the newest register-office entry. It is empty when that entry has none, and
// also when the system keeps no history.
std::string TTarefaSincronizacaoController::lerChancelaOrgaoRegistro(SistemaCadastro sistema,
                                                                     const std::string& chave) {
  return recente(*DMSincCadastroEmpresas, sistema, &HistoricosOrigem::orgaoRegistro, chave, "Chancela").texto;
}

// Searches the same history by the same rule as lerChancelaOrgaoRegistro, so as long as the table
// does not change in between, seal and protocol come from the same row. Each call opens and scans
// the table again.
std::string TTarefaSincronizacaoController::lerProtocoloOrgaoRegistro(SistemaCadastro sistema,
                                                                      const std::string& chave) {
  return recente(*DMSincCadastroEmpresas, sistema, &HistoricosOrigem::orgaoRegistro, chave, "Protocolo").texto;
}

// Adds what one system knows to the fields still empty in dados. Every early return before the
// fields are read leaves dados as it was and reports nothing, so a system without the company is
// simply passed over. It moves the folders and does not put them back: call it inside
// comPastasRestauradas.
void TTarefaSincronizacaoController::lerDadosIniciais(SistemaCadastro sistema, const std::string& base,
                                                      const std::string& codigo, TDados& dados) {
  const PerfilOrigem& perfil = perfilOrigem(sistema);
  // A client list has no company of a code to start from.
  if (perfil.cliente) return;
  // A marker or an empty base names no group; a base or code reaches a path
  // only as one plain folder name, and the filter only as an integer.
  if (sincronizacao::ehMarcador(base) || !plat::isPlainName(base) || !plat::isPlainName(codigo)) return;
  // The code is needed in two forms: the text names the company folder, the integer selects the
  // record.
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  const std::string principal = getPastaSistemas() + getSiglaSistema(perfil.sistema) + "\\" + base + "\\";
  if (!numero || !sincronizacao::existePasta(principal)) return;
  // A system without histories needs no company folder: it keeps the
  // secondary folder it had.
  if (perfil.historicos) {
    // For base "G1" and code "12" the main folder ends in "G1\" and the secondary one in "G1\12\".
    // This has to precede the history readers, because maisRecente returns nothing while the
    // secondary folder is empty.
    definirPastas(principal, principal + codigo + "\\");
  } else {
    // The member and the engine's global must name the same folder, so they are changed together;
    // the global takes the form pastaEngine gives.
    pastaPrincipal = principal;
    VARIAVEISGLOBAIS::DiretorioPrincipal = sincronizacao::pastaEngine(principal);
  }

  QWDataSource ds;
  const FecharAoSair fechar{ds};
  sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
  if (!sincronizacao::abrirEmpresa(ds, *numero, true)) return;
  sincronizacao::lerCampos(ds, perfil.campos, dados, true);
  // Unlike lerEmpresa, an initial reader does not fetch the change dates of name and address from
  // the histories. It takes only seal and protocol, each again only if an earlier system left it
  // empty.
  if (!perfil.historicos) return;
  if (dados.ChancelaOrgaoRegistro.empty()) dados.ChancelaOrgaoRegistro = lerChancelaOrgaoRegistro(sistema, codigo);
  if (dados.ProtocoloOrgaoRegistro.empty()) dados.ProtocoloOrgaoRegistro = lerProtocoloOrgaoRegistro(sistema, codigo);
}

// Reads the company or client named by one change-list line. Lida means dados is filled; Ausente
// means it could not be found or its line is not usable, with the text in erro; Ignorada means a
// client that takes no part. erro is composed before the checks, so it has meaning only with
// Ausente.
TTarefaSincronizacaoController::Leitura TTarefaSincronizacaoController::lerEmpresa(const PerfilOrigem& perfil,
                                                                                   const std::string& linha,
                                                                                   TDados& dados, std::string& erro) {
  // group*code, or for a client group*code|inscription: split at the first
  // '*' and the first '|'; a part whose bounds enclose nothing is empty and
  // nothing is trimmed.
  const auto asterisco = linha.find('*');
  const auto barra = perfil.cliente ? linha.find('|') : std::string::npos;
  const std::string grupo =
      asterisco == std::string::npos ? std::string() : plat::utf8::upper(linha.substr(0, asterisco));
  // Without an asterisk the group is empty and, for a company, the whole line is taken as the
  // code.
  std::string codigoTexto = asterisco == std::string::npos ? linha : linha.substr(asterisco + 1);
  std::string inscricao;
  if (perfil.cliente) {
    inscricao = barra == std::string::npos ? linha : linha.substr(barra + 1);
    // In "g1*7|123" the asterisk is at 2 and the bar at 4, so the code is 4 - 2 - 1 = 1 character
    // from position 3, "7". The group becomes "G1" and the inscription "123". With a bar before
    // the asterisk, or either one missing, the code is empty.
    codigoTexto = asterisco != std::string::npos && barra != std::string::npos && barra > asterisco
                      ? linha.substr(asterisco + 1, barra - asterisco - 1)
                      : std::string();
  }
  const std::string principal = getPastaSistemas() + getSiglaSistema(perfil.sistema) + "\\" + grupo + "\\";
  erro = perfil.cliente ? "Cliente não foi encontrada. Cliente " + inscricao + " Diretório: " + principal
                        : "Empresa não foi encontrada. Empresa " + codigoTexto + " Diretório: " + principal;
  // Neither part reaches a path or a filter unless it is what it claims; a
  // client's code is a number only when the client takes part.
  auto codigo = sincronizacao::inteiroDecimal(codigoTexto);
  // A company needs a numeric code here already. A client without one goes on, because it must
  // first be known whether it takes part.
  if ((!perfil.cliente && !codigo) || !plat::isPlainName(grupo) || !plat::isPlainName(codigoTexto) ||
      !sincronizacao::existePasta(principal))
    return Leitura::Ausente;
  // Set before the tables are prepared, since the histories read further down depend on the
  // secondary folder. The caller restores the folders through comPastasRestauradas.
  definirPastas(principal, principal + codigoTexto + "\\");

  QWDataSource ds;
  const FecharAoSair fechar{ds};
  if (perfil.cliente) {
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsSecundario);
    // Reading a source never creates its files: no client table, no client.
    if (!ds.Existe() || !sincronizacao::abrirCliente(ds, inscricao, true)) return Leitura::Ausente;
    // Tested before the code, so that a client that takes no part is passed over silently and a
    // bad code in its line raises no error entry.
    if (!sincronizacao::clienteSincroniza(ds)) return Leitura::Ignorada;
    if (!codigo) return Leitura::Ausente;
  } else {
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
    if (!sincronizacao::abrirEmpresa(ds, *codigo, true)) return Leitura::Ausente;
  }
  // Both branches have made sure of a value in codigo by now, so it can be dereferenced. dados is
  // first touched here, which leaves it unchanged on every earlier return.
  dados.SistemaOrigem = perfil.sistema;
  dados.Grupo = grupo;
  dados.CodigoEmpresa = *codigo;
  sincronizacao::lerCampos(ds, perfil.campos, dados, false);
  if (perfil.historicos) {
    // A client's histories are keyed by its number, a company's by its code.
    const std::string chave = perfil.cliente ? ds.GT("Identificador") : std::to_string(dados.CodigoEmpresa);
    // The four reads share one key and open their own data source, apart from ds. The date of the
    // register-office change is not among them: it comes from the field map.
    dados.DataAlteracaoNome = lerDataAlteracaoNome(perfil.sistema, chave);
    dados.DataAlteracaoEndereco = lerDataAlteracaoEndereco(perfil.sistema, chave);
    dados.ChancelaOrgaoRegistro = lerChancelaOrgaoRegistro(perfil.sistema, chave);
    dados.ProtocoloOrgaoRegistro = lerProtocoloOrgaoRegistro(perfil.sistema, chave);
  }
  return Leitura::Lida;
}

// Handles the whole change list of one system: it picks the profile, logs the start and leaves
// each line to processarLinhas.
void TTarefaSincronizacaoController::processarAlteracoes(SistemaCadastro sistema, const std::string& arquivo) {
  const PerfilOrigem& perfil = perfilOrigem(sistema);
  const std::string sigla = getSiglaSistema(perfil.sistema);
  inserirLog("Processando alterações do " + sincronizacao::nomeCadastro(perfil.sistema) + ".", 10002);
  // The writers move the thread's folders; the processor ends with the ones
  // it found.
  comPastasRestauradas([&] { processarLinhas(perfil, sigla, arquivo); });
}

// Runs the given work and puts the folders back afterwards, also when the work throws, because
// both restorers act in their destructors. Code that calls the readers or writers goes through
// here; otherwise the next use would start from the last company's folders.
void TTarefaSincronizacaoController::comPastasRestauradas(const std::function<void()>& trabalho) {
  // This guards the engine's folder globals, while Restaurar below guards the controller's own two
  // members. The variable looks idle but must stay alive until the work has ended.
  const VARIAVEISGLOBAIS::ContextoPastas pastas;
  struct Restaurar {
    TTarefaSincronizacaoController& t;
    std::string principal, secundaria;
    ~Restaurar() {
      t.pastaPrincipal = principal;
      t.pastaSecundaria = secundaria;
    }
  } restaurar{*this, pastaPrincipal, pastaSecundaria};
  trabalho();
}

// Takes the lines one at a time: read the source, check it, then write each destination. A line
// that cannot be read or is not to be synchronised does not stop those after it.
void TTarefaSincronizacaoController::processarLinhas(const PerfilOrigem& perfil, const std::string& sigla,
                                                     const std::string& arquivo) {
  for (const auto& linha : lerListaAlteracoes(arquivo)) {
    // Created anew for each line, so that no field of the previous company, such as a history date
    // that ATQW does not set, is carried over.
    TDados dados;
    std::string erro;
    const Leitura leitura = lerEmpresa(perfil, linha, dados, erro);
    if (leitura == Leitura::Ignorada) continue;
    if (leitura == Leitura::Ausente) {
      // Only Ausente is reported; an ignored client leaves no entry.
      inserirErroEmpresa(sigla, erro);
      continue;
    }
    inserirLog("Processando, Inscrição Federal: " + dados.InscricaoFederal, 10002);
    if (!verificarSincronizar(dados)) continue;
    for (const SistemaCadastro destino : perfil.destinos) {
      const std::string siglaDestino = getSiglaSistema(destino);
      // Cleared for each destination, so a flag raised while writing one system does not log
      // "Sincronizado" for the next.
      apresentarMensagem = false;
      if (!sincronizar(destino, dados))
        inserirMsgErroSincronizacao(*this, siglaDestino, dados.Nome, dados.InscricaoFederal);
      if (apresentarMensagem) inserirLog("Sincronizado " + sincronizacao::nomeCadastro(destino) + ".", 10002);
      // Logged for every destination tried, whether or not the writer succeeded. The entry marks
      // the end of the attempt; the one before it depends on apresentarMensagem.
      inserirLog("Finalizado sincronização do " + siglaDestino + ".", 10002);
    }
  }
}
