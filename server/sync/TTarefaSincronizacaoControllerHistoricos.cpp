// The dated histories a writer keeps beside a company's record, their change
// tests and seeds, the company's link, and the eSocial integrity check with
// its head-office search.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/Cp1252.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

namespace {

using C = CampoDestino;
using K = Comparacao;
using TDMS = TDMSincronizacaoCadastroEmpresas;

// LinkEmpresa is an unsigned 16-bit field: a greater record number would wrap.
constexpr int kMaiorLink = 65535;

// The three tables of each history work as a set. CampoDestino rows say which field of the history
// row takes which incoming value. Comparacao rows name fields of the company's stored record and
// decide whether a row is needed. CampoSemente rows copy the stored record into a first row. A
// field added to one table has no effect on the other two.
const CampoDestino kCamposNomeDPQW[] = {
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
};
// The field names here belong to the company table, not the history: the trade name is "Fantasia"
// there and "NomeFantasia" in the history row. EFQW's name profile uses this same table, so a
// change here also alters EFQW's test.
const Comparacao kComparacoesNomeDPQW[] = {
    {"Nome", K::Texto, &TDados::Nome},
    {"NomeExtenso", K::Texto, &TDados::NomeExtenso},
    {"Fantasia", K::Texto, &TDados::NomeFantasia},
};
// Each pair is the history field first, then the company field it is read from. Swapping the two
// would go unnoticed for "Nome" but not for the trade name, whose names differ.
const CampoSemente kSementeNomeDPQW[] = {
    {"Nome", "Nome"},
    {"NomeExtenso", "NomeExtenso"},
    {"NomeFantasia", "Fantasia"},
};

// The IBGE code is written through SemHifen, unlike the other fields here, which go through the
// plain text mode. The seed and the test for this history deal with the hyphen as well, so the
// three must stay in step.
const CampoDestino kCamposEnderecoDPQW[] = {
    {"Logradouro", C::Texto, &TDados::Logradouro}, {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},         {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},         {"Cep", C::Texto, &TDados::Cep},
    {"Cidade", C::Texto, &TDados::Cidade},         {"CodigoIbge", C::SemHifen, &TDados::CodigoIbge},
    {"Estado", C::Texto, &TDados::Estado},
};
// The company keeps CodigoIBGE as a number, so its stored value is turned into decimal text before
// the comparison. An incoming "355030-8" becomes "3550308" and equals a stored 3550308, so the
// hyphen alone does not count as a change.
const Comparacao kComparacoesEnderecoDPQW[] = {
    {"Logradouro", K::Texto, &TDados::Logradouro},
    {"Endereco", K::Texto, &TDados::Endereco},
    {"Numero", K::Texto, &TDados::Numero},
    {"Complemento", K::Texto, &TDados::Complemento},
    {"Bairro", K::Texto, &TDados::Bairro},
    {"Cep", K::Texto, &TDados::Cep},
    {"CodigoIBGE", K::NumeroSemHifen, &TDados::CodigoIbge},
    {"Cidade", K::Texto, &TDados::Cidade},
    {"Estado", K::Texto, &TDados::Estado},
};
// The third value, true, on CodigoIbge sets semHifen, which makes iniciarHistorico drop the first
// hyphen from the copied text. The rows that omit it are copied as read.
const CampoSemente kSementeEnderecoDPQW[] = {
    {"Logradouro", "Logradouro"}, {"Endereco", "Endereco"}, {"Numero", "Numero"}, {"Complemento", "Complemento"},
    {"Bairro", "Bairro"},         {"Cep", "Cep"},           {"Cidade", "Cidade"}, {"CodigoIbge", "CodigoIBGE", true},
    {"Estado", "Estado"},
};

// The registration date is not listed because it is not an ordinary field of the row:
// gravarHistorico puts it in "Data", through the profile's dataAlteracao.
const CampoDestino kCamposOrgaoRegistroDPQW[] = {
    {"Inscricao", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"Tipo", C::Texto, &TDados::TipoOrgaoRegistro},
    {"Chancela", C::Texto, &TDados::ChancelaOrgaoRegistro},
    {"Protocolo", C::Texto, &TDados::ProtocoloOrgaoRegistro},
};
// Each only when the ones before are equal; the seal and protocol never count.
const Comparacao kComparacoesOrgaoRegistroDPQW[] = {
    {"DataJuntaCartorio", K::Data, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", K::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", K::Opcao, &TDados::TipoOrgaoRegistro},
};
// The seal and the protocol have no source field here, so a seeded row does not set them. They are
// written only when gravarHistorico stores incoming data.
const CampoSemente kSementeOrgaoRegistroDPQW[] = {
    {"Inscricao", "InscricaoJuntaCartorio"},
    {"Tipo", "TipoOrgaoRegistro"},
};

// A date number as SV takes it for a date field.
QWVariant valorData(int64_t data) { return data == 0 ? QWVariant(0) : QWVariant(DataStr(static_cast<int>(data))); }

}  // namespace

// The values are positional and follow the member order of PerfilHistorico, which the designated
// initializers in historicoCliente show in full. Here the seed date has no alternative field, and
// the last name makes gravarHistorico refresh that file's entry in the eSocial check table.
const PerfilHistorico historicoNomeDPQW{&TDMS::TBEmpRANomDPQW, &TDMS::TBEmpresasDPQW, &TDados::DataAlteracaoNome,
                                        kCamposNomeDPQW,       kComparacoesNomeDPQW,  false,
                                        kSementeNomeDPQW,      "DataInicio",          nullptr,
                                        "EMPRANOM.QD"};
// As with the name history, false lets the company table be opened for writing during the test,
// and "EMPRAEND.QD" is the file whose check entry is refreshed after a successful store.
const PerfilHistorico historicoEnderecoDPQW{&TDMS::TBEmpRAEndDPQW,
                                            &TDMS::TBEmpresasDPQW,
                                            &TDados::DataAlteracaoEndereco,
                                            kCamposEnderecoDPQW,
                                            kComparacoesEnderecoDPQW,
                                            false,
                                            kSementeEnderecoDPQW,
                                            "DataInicio",
                                            nullptr,
                                            "EMPRAEND.QD"};
// The seed date comes from DataJuntaCartorio, and from DataInicio when that is 0. The closing
// nullptr is arquivoCheck, so storing this history leaves the eSocial check table untouched.
const PerfilHistorico historicoOrgaoRegistroDPQW{&TDMS::TBEmpRAOrgDPQW,
                                                 &TDMS::TBEmpresasDPQW,
                                                 &TDados::DataAlteracaoOrgaoRegistro,
                                                 kCamposOrgaoRegistroDPQW,
                                                 kComparacoesOrgaoRegistroDPQW,
                                                 true,
                                                 kSementeOrgaoRegistroDPQW,
                                                 "DataJuntaCartorio",
                                                 "DataInicio",
                                                 nullptr};

namespace {

// ---- EFQW's histories

const CampoDestino kCamposNomeEFQW[] = {
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"Fantasia", C::Texto, &TDados::NomeFantasia},
};
// Test and seed read the same company fields, Nome, NomeExtenso and Fantasia, which is why the
// name profile below can borrow DPQW's comparisons.
const CampoSemente kSementeNomeEFQW[] = {{"Nome", "Nome"}, {"NomeExtenso", "NomeExtenso"}, {"Fantasia", "Fantasia"}};

// Two incoming values feed more than one field. Logradouro fills both TipoLogradouro and
// Logradouro, and CodigoIbge fills both CodigoIBGE and CodigoMunicipio. The CodigoEstadual mode on
// the latter is for the code that gravarHistorico looks up once before writing the fields.
const CampoDestino kCamposEnderecoEFQW[] = {
    {"TipoLogradouro", C::TipoLogradouro, &TDados::Logradouro},
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"Municipio", C::Texto, &TDados::Cidade},
    {"CodigoIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"CodigoMunicipio", C::CodigoEstadual, &TDados::CodigoIbge},
    {"UF", C::Texto, &TDados::Estado},
};
// TipoLogradouro, CodigoFederal and CodigoMunicipio are written but not compared, so a difference
// in one of them alone does not produce a row. CodigoIBGE is held as text here, so both sides lose
// their first hyphen before they are compared.
const Comparacao kComparacoesEnderecoEFQW[] = {
    {"Logradouro", K::Texto, &TDados::Logradouro},
    {"Endereco", K::Texto, &TDados::Endereco},
    {"Numero", K::Texto, &TDados::Numero},
    {"Complemento", K::Texto, &TDados::Complemento},
    {"Bairro", K::Texto, &TDados::Bairro},
    {"CEP", K::Texto, &TDados::Cep},
    {"CodigoIBGE", K::TextoSemHifen, &TDados::CodigoIbge},
    {"Municipio", K::Texto, &TDados::Cidade},
    {"UF", K::Texto, &TDados::Estado},
};
// The seed copies the company's own TipoLogradouro and CodigoMunicipio as stored. They are not
// derived again from the street type or the IBGE code, as they are for an incoming address.
const CampoSemente kSementeEnderecoEFQW[] = {
    {"TipoLogradouro", "TipoLogradouro"},
    {"Logradouro", "Logradouro"},
    {"Endereco", "Endereco"},
    {"Numero", "Numero"},
    {"Complemento", "Complemento"},
    {"Bairro", "Bairro"},
    {"Cep", "CEP"},
    {"Municipio", "Municipio"},
    {"CodigoIBGE", "CodigoIBGE"},
    {"CodigoFederal", "CodigoFederal"},
    {"CodigoMunicipio", "CodigoMunicipio"},
    {"UF", "UF"},
};

// The registration number goes to "RegistroJunta" in the history, while the company's record calls
// it "InscricaoJuntaCartorio", the name used by the test and the seed.
const CampoDestino kCamposOrgaoRegistroEFQW[] = {
    {"RegistroJunta", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"Tipo", C::Texto, &TDados::TipoOrgaoRegistro},
    {"Chancela", C::Texto, &TDados::ChancelaOrgaoRegistro},
    {"Protocolo", C::Texto, &TDados::ProtocoloOrgaoRegistro},
};
// The date comes first, so a stored 20190510 against an incoming 20200301 already counts as a
// change, even with the same number and kind.
const Comparacao kComparacoesOrgaoRegistroEFQW[] = {
    {"DataInscricaoJuntaCartorio", K::Data, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InscricaoJuntaCartorio", K::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", K::Opcao, &TDados::TipoOrgaoRegistro},
};
const CampoSemente kSementeOrgaoRegistroEFQW[] = {{"RegistroJunta", "InscricaoJuntaCartorio"},
                                                  {"Tipo", "TipoOrgaoRegistro"}};

// ---- SCQW's histories

const CampoDestino kCamposNomeSCQW[] = {
    {"Nome", C::Texto, &TDados::Nome},
    {"Extenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
};
const Comparacao kComparacoesNomeSCQW[] = {
    {"Nome", K::Texto, &TDados::Nome},
    {"Extenso", K::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", K::Texto, &TDados::NomeFantasia},
};
const CampoSemente kSementeNomeSCQW[] = {{"Nome", "Nome"}, {"Extenso", "Extenso"}, {"NomeFantasia", "NomeFantasia"}};

// The address complement and the IBGE code have longer names in SCQW than in the other systems,
// and in both its history and its company table. A row copied from another system's table would
// therefore name the wrong field.
const CampoDestino kCamposEnderecoSCQW[] = {
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"ComplementoEndereco", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"Cep", C::Texto, &TDados::Cep},
    {"Cidade", C::Texto, &TDados::Cidade},
    {"CodigoMunicipioIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"Estado", C::Texto, &TDados::Estado},
};
// CodigoFederal is written and seeded but left out of the test, so a new federal code is recorded
// only when another part of the address changes with it.
const Comparacao kComparacoesEnderecoSCQW[] = {
    {"Logradouro", K::Texto, &TDados::Logradouro},
    {"Endereco", K::Texto, &TDados::Endereco},
    {"Numero", K::Texto, &TDados::Numero},
    {"ComplementoEndereco", K::Texto, &TDados::Complemento},
    {"Bairro", K::Texto, &TDados::Bairro},
    {"Cep", K::Texto, &TDados::Cep},
    {"CodigoMunicipioIBGE", K::TextoSemHifen, &TDados::CodigoIbge},
    {"Cidade", K::Texto, &TDados::Cidade},
    {"Estado", K::Texto, &TDados::Estado},
};
const CampoSemente kSementeEnderecoSCQW[] = {
    {"Logradouro", "Logradouro"},
    {"Endereco", "Endereco"},
    {"Numero", "Numero"},
    {"ComplementoEndereco", "ComplementoEndereco"},
    {"Bairro", "Bairro"},
    {"Cep", "Cep"},
    {"Cidade", "Cidade"},
    {"CodigoMunicipioIBGE", "CodigoMunicipioIBGE"},
    {"CodigoFederal", "CodigoFederal"},
    {"Estado", "Estado"},
};

const CampoDestino kCamposOrgaoRegistroSCQW[] = {
    {"Inscricao", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"Tipo", C::Texto, &TDados::TipoOrgaoRegistro},
    {"Chancela", C::Texto, &TDados::ChancelaOrgaoRegistro},
    {"Protocolo", C::Texto, &TDados::ProtocoloOrgaoRegistro},
};
// GEQW's register-office profile also uses this table, so its field names must exist in both the
// SCQW company table and the GEQW client table.
const Comparacao kComparacoesOrgaoRegistroSCQW[] = {
    {"DataJunta", K::Data, nullptr, &TDados::DataAlteracaoOrgaoRegistro},
    {"InsJunta", K::Texto, &TDados::InscricaoOrgaoRegistro},
    {"TipoOrgaoRegistro", K::Opcao, &TDados::TipoOrgaoRegistro},
};
const CampoSemente kSementeOrgaoRegistroSCQW[] = {{"Inscricao", "InsJunta"}, {"Tipo", "TipoOrgaoRegistro"}};

// ---- GEQW's client histories, keyed by the client's number (CodigoLink)

const CampoDestino kCamposNomeGEQW[] = {
    {"Nome", C::Texto, &TDados::Nome},
    {"NomeExtenso", C::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", C::Texto, &TDados::NomeFantasia},
    {"Observacoes", C::Vazio},
};
const Comparacao kComparacoesNomeGEQW[] = {
    {"Nome", K::Texto, &TDados::Nome},
    {"NomeExtenso", K::Texto, &TDados::NomeExtenso},
    {"NomeFantasia", K::Texto, &TDados::NomeFantasia},
};
// Observacoes has no source field; the null makes iniciarHistorico store an empty text in it
// instead of reading the client.
const CampoSemente kSementeNomeGEQW[] = {
    {"Nome", "Nome"}, {"NomeExtenso", "NomeExtenso"}, {"NomeFantasia", "NomeFantasia"}, {"Observacoes", nullptr}};

const CampoDestino kCamposEnderecoGEQW[] = {
    {"Logradouro", C::Texto, &TDados::Logradouro},
    {"Endereco", C::Texto, &TDados::Endereco},
    {"Numero", C::Texto, &TDados::Numero},
    {"Complemento", C::Texto, &TDados::Complemento},
    {"Bairro", C::Texto, &TDados::Bairro},
    {"CEP", C::Texto, &TDados::Cep},
    {"Municipio", C::Texto, &TDados::Cidade},
    {"CodigoIBGE", C::Texto, &TDados::CodigoIbge},
    {"CodigoFederal", C::Texto, &TDados::CodigoFederal},
    {"UF", C::Texto, &TDados::Estado},
};
// Unlike the EFQW and SCQW tests, this one also compares CodigoFederal, and it compares the IBGE
// code without removing a hyphen. The state is "Estado" in the client's record but "UF" in the
// history row.
const Comparacao kComparacoesEnderecoGEQW[] = {
    {"Logradouro", K::Texto, &TDados::Logradouro}, {"Endereco", K::Texto, &TDados::Endereco},
    {"Numero", K::Texto, &TDados::Numero},         {"Complemento", K::Texto, &TDados::Complemento},
    {"Bairro", K::Texto, &TDados::Bairro},         {"CEP", K::Texto, &TDados::Cep},
    {"CodigoIBGE", K::Texto, &TDados::CodigoIbge}, {"CodigoFederal", K::Texto, &TDados::CodigoFederal},
    {"Municipio", K::Texto, &TDados::Cidade},      {"Estado", K::Texto, &TDados::Estado},
};
const CampoSemente kSementeEnderecoGEQW[] = {
    {"Logradouro", "Logradouro"},
    {"Endereco", "Endereco"},
    {"Numero", "Numero"},
    {"Complemento", "Complemento"},
    {"Bairro", "Bairro"},
    {"CEP", "CEP"},
    {"Municipio", "Municipio"},
    {"CodigoIBGE", "CodigoIBGE"},
    {"CodigoFederal", "CodigoFederal"},
    {"UF", "Estado"},
};

const CampoDestino kCamposOrgaoRegistroGEQW[] = {
    {"Inscricao", C::Texto, &TDados::InscricaoOrgaoRegistro},
    {"Tipo", C::Texto, &TDados::TipoOrgaoRegistro},
    {"Chancela", C::Texto, &TDados::ChancelaOrgaoRegistro},
    {"Protocolo", C::Texto, &TDados::ProtocoloOrgaoRegistro},
};
const CampoSemente kSementeOrgaoRegistroGEQW[] = {{"Inscricao", "InsJunta"}, {"Tipo", "TipoOrgaoRegistro"}};

// A client without an opening date is seeded at 1 January 2000.
constexpr uint32_t kSementeGEQW = 20000101;

using H = PerfilHistorico;

}  // namespace

// EFQW and SCQW open the company-folder table read-only for every test, and
// read the company's own record of it.
const PerfilHistorico historicoNomeEFQW{&TDMS::TBEmpRANomEFQW,
                                        &TDMS::TBEmpresasEFQW,
                                        &TDados::DataAlteracaoNome,
                                        kCamposNomeEFQW,
                                        kComparacoesNomeDPQW,
                                        true,
                                        kSementeNomeEFQW,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        H::AnoInicial,
                                        Registro::DoCodigo};
// AnoInicial mode takes the seed date from the company's initial year and does not read the date
// fields, so both of their names can be null here.
const PerfilHistorico historicoEnderecoEFQW{&TDMS::TBEmpRAEndEFQW,
                                            &TDMS::TBEmpresasEFQW,
                                            &TDados::DataAlteracaoEndereco,
                                            kCamposEnderecoEFQW,
                                            kComparacoesEnderecoEFQW,
                                            true,
                                            kSementeEnderecoEFQW,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            H::AnoInicial,
                                            Registro::DoCodigo};
// CampoOuAnoInicial tries the registration date first and falls back to 31 December of the initial
// year. A record with no date and an initial year of 2015 is seeded at 20151231.
const PerfilHistorico historicoOrgaoRegistroEFQW{&TDMS::TBEmpRAInscEFQW,
                                                 &TDMS::TBEmpresasEFQW,
                                                 &TDados::DataAlteracaoOrgaoRegistro,
                                                 kCamposOrgaoRegistroEFQW,
                                                 kComparacoesOrgaoRegistroEFQW,
                                                 true,
                                                 kSementeOrgaoRegistroEFQW,
                                                 "DataInscricaoJuntaCartorio",
                                                 nullptr,
                                                 nullptr,
                                                 H::CampoOuAnoInicial,
                                                 Registro::DoCodigo};
// Campos mode uses the named date field and does not look at the initial year. With a mode other
// than AnoInicial, dataSemente must not be null, because iniciarHistorico reads it without a test.
const PerfilHistorico historicoNomeSCQW{&TDMS::TBEmpRANomSCQW,
                                        &TDMS::TBEmpresasSCQW,
                                        &TDados::DataAlteracaoNome,
                                        kCamposNomeSCQW,
                                        kComparacoesNomeSCQW,
                                        true,
                                        kSementeNomeSCQW,
                                        "DataInicio",
                                        nullptr,
                                        nullptr,
                                        H::Campos,
                                        Registro::DoCodigo};
const PerfilHistorico historicoEnderecoSCQW{&TDMS::TBEmpRAEndSCQW,
                                            &TDMS::TBEmpresasSCQW,
                                            &TDados::DataAlteracaoEndereco,
                                            kCamposEnderecoSCQW,
                                            kComparacoesEnderecoSCQW,
                                            true,
                                            kSementeEnderecoSCQW,
                                            "DataInicio",
                                            nullptr,
                                            nullptr,
                                            H::Campos,
                                            Registro::DoCodigo};
// DataJunta dates the seed, with DataInicio used when it is 0. The same DataJunta is also the
// first field the test compares.
const PerfilHistorico historicoOrgaoRegistroSCQW{&TDMS::TBEmpRAOrgSCQW,
                                                 &TDMS::TBEmpresasSCQW,
                                                 &TDados::DataAlteracaoOrgaoRegistro,
                                                 kCamposOrgaoRegistroSCQW,
                                                 kComparacoesOrgaoRegistroSCQW,
                                                 true,
                                                 kSementeOrgaoRegistroSCQW,
                                                 "DataJunta",
                                                 "DataInicio",
                                                 nullptr,
                                                 H::Campos,
                                                 Registro::DoCodigo};

namespace {

// GEQW's tests and seeds read the stored client of the record's inscription.
constexpr PerfilHistorico historicoCliente(TabelaModulo tabela, uint32_t TDados::*dataAlteracao,
                                           std::span<const CampoDestino> campos,
                                           std::span<const Comparacao> comparacoes, bool somenteLeitura,
                                           std::span<const CampoSemente> semente, const char* dataSemente,
                                           const char* dataSementeAlternativa) {
  // What the three client histories share is set here. With linkEmpresa false no group-table link
  // is looked up or stored, and gravarHistorico checks the client number against the 16-bit limit
  // instead. The index "CodigoLinkData" lets the row search match client and date together. A
  // missing opening date falls through to dataSementeFixa.
  return {.tabela = tabela,
          .tabelaEmpresas = &TDMS::TBClientesGEQW,
          .dataAlteracao = dataAlteracao,
          .campos = campos,
          .comparacoes = comparacoes,
          .comparacaoSomenteLeitura = somenteLeitura,
          .semente = semente,
          .dataSemente = dataSemente,
          .dataSementeAlternativa = dataSementeAlternativa,
          .arquivoCheck = nullptr,
          .modoSemente = H::Campos,
          .registro = Registro::DoCliente,
          .campoChave = "CodigoLink",
          .linkEmpresa = false,
          .indiceChaveData = "CodigoLinkData",
          .dataSementeFixa = kSementeGEQW};
}

}  // namespace

// The stored client is read read-only for the address test only.
constinit const PerfilHistorico historicoNomeGEQW =
    historicoCliente(&TDMS::TBAltrContrSocNome, &TDados::DataAlteracaoNome, kCamposNomeGEQW, kComparacoesNomeGEQW,
                     false, kSementeNomeGEQW, "DataAbertura", nullptr);
constinit const PerfilHistorico historicoEnderecoGEQW =
    historicoCliente(&TDMS::TBEnderecosCtrSoc, &TDados::DataAlteracaoEndereco, kCamposEnderecoGEQW,
                     kComparacoesEnderecoGEQW, true, kSementeEnderecoGEQW, "DataAbertura", nullptr);
// The register office's seed takes the registration date first; the client
// names its register-office fields as SCQW's company does.
constinit const PerfilHistorico historicoOrgaoRegistroGEQW =
    historicoCliente(&TDMS::TBAltOrgRegGEQW, &TDados::DataAlteracaoOrgaoRegistro, kCamposOrgaoRegistroGEQW,
                     kComparacoesOrgaoRegistroSCQW, false, kSementeOrgaoRegistroGEQW, "DataJunta", "DataAbertura");

// ---- the history step

bool TTarefaSincronizacaoController::historicoAlterado(const PerfilHistorico& perfil, const TDados& dados, int codigo) {
  // The test reads the company's table, not the history, so it must run while that record still
  // holds the old values. Once the record has been updated, the incoming data would match it and
  // no history row would be written.
  QWTable& tabela = *DMSincCadastroEmpresas.*perfil.tabelaEmpresas;
  QWDataSource ds;
  sincronizacao::preparar(ds, tabela, tdsSecundario, sincronizacao::indiceRegistro(perfil.registro));
  // Declared before the open, the guard closes the source on every way out, including the early
  // returns inside the loop.
  const FecharAoSair fechar{ds};
  // Nothing to compare with: the company step then fails.
  if (!sincronizacao::abrirRegistro(ds, perfil.registro, codigo, dados.InscricaoFederal,
                                    perfil.comparacaoSomenteLeitura))
    return false;
  // The first difference ends the test, so the order of the comparisons decides how much is read
  // but not the result.
  for (const Comparacao& c : perfil.comparacoes) {
    bool diferente = false;
    switch (c.modo) {
      case Comparacao::Texto:
        // Both sides are compared as bytes of the field. The incoming text goes through
        // bytesGravados with the table and field name, because its UTF-8 form could differ from
        // the stored text even when the two mean the same.
        diferente = sincronizacao::bytesCampo(ds, c.campoEmpresa) !=
                    sincronizacao::bytesGravados(tabela, c.campoEmpresa, dados.*c.texto);
        break;
      case Comparacao::TextoSemHifen:
        // The incoming text is converted from UTF-8 to code page 1252 to match the stored bytes,
        // and only the first hyphen is dropped on each side.
        diferente = sincronizacao::semPrimeiroHifen(plat::cp1252::fromUtf8(dados.*c.texto)) !=
                    sincronizacao::semPrimeiroHifen(sincronizacao::bytesCampo(ds, c.campoEmpresa));
        break;
      case Comparacao::NumeroSemHifen:
        diferente = sincronizacao::semPrimeiroHifen(dados.*c.texto) !=
                    sincronizacao::semPrimeiroHifen(std::to_string(ds.GV(c.campoEmpresa).inteiro()));
        break;
      // Dates are compared as plain numbers in year-month-day order, such as 20000101, so no date
      // text is parsed here.
      case Comparacao::Data: diferente = static_cast<uint32_t>(ds.GV(c.campoEmpresa).inteiro()) != dados.*c.data; break;
      case Comparacao::Opcao:
        // A kind that is no number compares as the 0 a store would give it.
        diferente = ds.GV(c.campoEmpresa).inteiro() != sincronizacao::inteiroDecimal(dados.*c.texto).value_or(0);
        break;
    }
    if (diferente) return true;
  }
  return false;
}

// Gives a company that has no history a first row holding its stored, still unchanged values.
// Without it, the first recorded change would leave no trace of what was valid before. One
// existing row with the key, whatever its date, is enough to stop the seeding.
void TTarefaSincronizacaoController::iniciarHistorico(const PerfilHistorico& perfil, const TDados& dados, int codigo,
                                                      int link) {
  QWDataSource historico;
  sincronizacao::preparar(historico, *DMSincCadastroEmpresas.*perfil.tabela, tdsSecundario);
  const FecharAoSair fecharHistorico{historico};
  historico.Open(false, false);
  // The company's rows are found in code: no filter text is built.
  for (historico.First(); !historico.Eof(); historico.Next())
    if (historico.GV(perfil.campoChave).inteiro() == codigo) return;

  QWDataSource empresa;
  sincronizacao::preparar(empresa, *DMSincCadastroEmpresas.*perfil.tabelaEmpresas, tdsSecundario,
                          sincronizacao::indiceRegistro(perfil.registro));
  const FecharAoSair fecharEmpresa{empresa};
  // Without a stored record there is nothing to copy, so the history is left without a seed. Both
  // guards close their sources on this return.
  if (!sincronizacao::abrirRegistro(empresa, perfil.registro, codigo, dados.InscricaoFederal, true)) return;
  // The two branches reach the date differently. For an initial year of 2010, the first builds the
  // text "31122010", day first, while the fallback in the other computes 2010 * 10000 + 1231 =
  // 20101231, which valorData turns into text.
  QWVariant data;
  if (perfil.modoSemente == PerfilHistorico::AnoInicial) {
    // 31 December of the initial year, as the date field reads the text.
    data = QWVariant("3112" + std::to_string(empresa.GV("AnoInicial").inteiro()));
  } else {
    int64_t numero = empresa.GV(perfil.dataSemente).inteiro();
    // Each later source is tried only while the number is still 0: the alternative field if the
    // profile names one, then the initial year if the mode allows it, then the profile's fixed
    // date.
    if (numero == 0 && perfil.dataSementeAlternativa) numero = empresa.GV(perfil.dataSementeAlternativa).inteiro();
    if (numero == 0 && perfil.modoSemente == PerfilHistorico::CampoOuAnoInicial)
      numero = empresa.GV("AnoInicial").inteiro() * 10000 + 1231;
    if (numero == 0) numero = perfil.dataSementeFixa;
    data = valorData(numero);
  }
  historico.Insert();
  historico.SV("Data", data);
  historico.SV(perfil.campoChave, codigo);
  // Client histories skip this field; for them the link passed in is 0 and has no meaning.
  if (perfil.linkEmpresa) historico.SV("LinkEmpresa", link);
  // Values are read from the stored record, not from dados, which is what makes this row show the
  // state before the change. The hyphen is removed before the store, and only where the seed row
  // asks for it.
  for (const CampoSemente& s : perfil.semente) {
    std::string valor = s.campoEmpresa ? empresa.GV(s.campoEmpresa).texto() : std::string();
    if (s.semHifen) valor = sincronizacao::semPrimeiroHifen(valor);
    sincronizacao::gravarTexto(historico, s.campoHistorico, valor);
  }
  historico.Post();
}

// Returns true both when a row was stored and when no change was found, and false when a number is
// out of range or the store fails. Since historicoAlterado also answers false for a company it
// cannot open, true does not prove that a row exists.
bool TTarefaSincronizacaoController::gravarHistorico(const PerfilHistorico& perfil, const TDados& dados, int codigo) {
  // A key the row's 16-bit field cannot hold would name another client.
  if (!perfil.linkEmpresa && (codigo < 0 || codigo > kMaiorLink)) return false;
  if (!historicoAlterado(perfil, dados, codigo)) return true;
  // The link is looked up only after a change is known, which spares opening the group table
  // otherwise. A result of 0 means no link was found, and the row is still written with that 0.
  const int link = perfil.linkEmpresa ? getLinkEmpresa(*DMSincCadastroEmpresas.*perfil.tabelaEmpresas, codigo) : 0;
  if (link > kMaiorLink) return false;
  // The seed must come before the new row. In the other order iniciarHistorico would find the new
  // row, take the history as already begun, and the old values would be lost.
  iniciarHistorico(perfil, dados, codigo, link);
  // An incoming change without a date is recorded under today's date, so a second such change on
  // the same day finds the same row again and edits it.
  uint32_t data = dados.*perfil.dataAlteracao;
  if (data == 0) data = sincronizacao::dataHoje();

  QWDataSource ds;
  sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsSecundario);
  const FecharAoSair fechar{ds};
  try {
    ds.Open(false, false);
    ds.First();
    // The row of that date: whichever company it names (one row per date),
    // or the key's own, never another client's.
    const std::string dataTexto = DataStr(static_cast<int>(data));
    // The composite search joins key and date with a semicolon, so client 37 is searched as "37;"
    // followed by the date text. The order must match that of the index, client first.
    const bool encontrada = perfil.indiceChaveData ? ds.BuscaKeyBD(perfil.indiceChaveData,
                                                                   std::to_string(codigo) + ";" + dataTexto, true, true)
                                                   : ds.BuscaKeyBD("Data", dataTexto, true, true);
    // An edit keeps the date, key and link already in the row and rewrites only the profile's
    // fields. These three are set only on a new row.
    if (encontrada) {
      ds.Edit();
    } else {
      ds.Insert();
      ds.SV("Data", valorData(data));
      ds.SV(perfil.campoChave, codigo);
      if (perfil.linkEmpresa) ds.SV("LinkEmpresa", link);
    }
    // The state's municipality code is looked up only when a field of the profile uses it, and
    // once for the whole row. Being inside the try block, a lookup that throws makes the method
    // return false.
    const std::string estadual =
        sincronizacao::usaCodigoEstadual(perfil.campos) ? getCodigoEstadualMunicipio(dados.CodigoIbge) : std::string();
    for (const CampoDestino& campo : perfil.campos) sincronizacao::gravarCampo(ds, campo, dados, estadual);
    ds.Post();
    // The table is closed before the check is refreshed, because the check stores the file's date
    // and time, which should be read after the new row has been written.
    ds.Close();
    if (perfil.arquivoCheck) atualizarCheckESocial(pastaSecundaria, perfil.arquivoCheck, std::to_string(codigo));
  } catch (const std::exception&) {
    // The guard was declared outside the try block, so it is still in force here and closes the
    // source when the method returns.
    return false;
  }
  return true;
}

// A system may list fewer histories than the enumeration has, or hold a null entry for one. Both
// cases give null, so callers must test the result before using it.
const PerfilHistorico* historicoDestino(const PerfilDestino& perfil, HistoricoCadastro historico) {
  const auto i = static_cast<std::size_t>(historico);
  return i < perfil.historicos.size() ? perfil.historicos[i] : nullptr;
}

// A system that does not keep the asked history answers false, the same as one whose data has not
// changed.
bool TTarefaSincronizacaoController::historicoAlterado(SistemaCadastro sistema, HistoricoCadastro historico,
                                                       const TDados& dados, int codigo) {
  const PerfilHistorico* perfil = historicoDestino(perfilDestino(sistema), historico);
  return perfil && historicoAlterado(*perfil, dados, codigo);
}

// The link is the position of the company's record in the group table plus one. A position of 0
// gives link 1, which keeps 0 free to mean that the company or the table was not found. The table
// is opened in the main folder, not the company's own, because the position counts there.
int TTarefaSincronizacaoController::getLinkEmpresa(QWTable& tabela, int codigo) {
  QWDataSource ds;
  sincronizacao::preparar(ds, tabela, tdsPrincipal, "Codigo");
  // Without a group table there is no link, and the open would make an empty
  // table in the desktop system's folder.
  if (VARIAVEISGLOBAIS::DiretorioPrincipal.empty() || !ds.Existe()) return 0;
  // The guard is created only after the existence test, so the early return above leaves nothing
  // to close.
  const FecharAoSair fechar{ds};
  ds.Open(true, false);
  ds.First();
  if (!ds.BuscaKeyBD("Codigo", std::to_string(codigo), true, true)) return 0;
  return ds.PosReg() + 1;
}

// ---- the eSocial integrity check

int TTarefaSincronizacaoController::getCodigoEmpresaMatriz(const std::string& pastaGrupo, int codigo) {
  // Looks through the numbered company folders for a branch table that lists the given code. For
  // group folder G and number 12 the file tried is G followed by "12\FILIAIS.QD". Folders are
  // tried in ascending order, so the lowest-numbered company that lists the branch is returned.
  // Numbers above 999 are not searched.
  for (int i = 1; i <= 999; ++i) {
    const std::string candidata = pastaGrupo + std::to_string(i) + "\\";
    if (!sincronizacao::existeArquivo(candidata + "FILIAIS.QD")) continue;
    // This object is created before the global folder changes and is destroyed last in each round,
    // since C++ destroys locals in reverse order. The table is therefore closed while
    // DiretorioSecundario still points at the candidate folder. Keep it the first declaration
    // after the file test.
    const VARIAVEISGLOBAIS::ContextoPastas pastas;
    VARIAVEISGLOBAIS::DiretorioSecundario = sincronizacao::pastaEngine(candidata);
    QWDataSource ds("DSFiliais");
    sincronizacao::preparar(ds, DMSincCadastroEmpresas->TBFiliais, tdsSecundario);
    const FecharAoSair fechar{ds};
    ds.Open(true, false);
    ds.First();
    if (ds.BuscaKeyBD("CodigoFilial", std::to_string(codigo), true, true)) return i;
  }
  // No company folder lists the code as a branch, so the company is treated as having no head
  // office.
  return 0;
}

// The folder argument is ignored: the search always starts from pastaPrincipal. An empty result
// means no head office, and callers must test for it, since an empty base would turn their paths
// into relative ones.
std::string TTarefaSincronizacaoController::getPastaEmpresaMatriz(const std::string& /*pastaEmpresa*/, int codigo) {
  const int matriz = getCodigoEmpresaMatriz(pastaPrincipal, codigo);
  return matriz == 0 ? std::string() : pastaPrincipal + std::to_string(matriz) + "\\";
}

// Records the current date and time of a table file in its row of the eSocial check table, so that
// the two agree after the file has been written here. It reports nothing: a missing file, folder
// or row simply ends it.
void TTarefaSincronizacaoController::atualizarCheckESocial(const std::string& pasta, const std::string& arquivo,
                                                           const std::string& codigo) {
  const VARIAVEISGLOBAIS::ContextoPastas pastas;
  if (!sincronizacao::existeArquivo(pasta + arquivo)) return;
  std::string pastaCheck;
  // The later match wins, so ESOCIAL takes precedence over ESOCIAL-PRE_FICTICIOS within one base
  // folder. If neither has a CHECK.QD, pastaCheck keeps what an earlier call found.
  const auto procurar = [&](const std::string& base) {
    if (sincronizacao::existeArquivo(base + "ESOCIAL-PRE_FICTICIOS\\CHECK.QD"))
      pastaCheck = base + "ESOCIAL-PRE_FICTICIOS\\";
    if (sincronizacao::existeArquivo(base + "ESOCIAL\\CHECK.QD")) pastaCheck = base + "ESOCIAL\\";
  };
  procurar(pasta);
  // An empty code leaves this unset, which skips both the head-office search and the company
  // filter below. A code that is given but is not a number ends the update.
  std::optional<int> empresa;
  if (!codigo.empty()) {
    empresa = sincronizacao::inteiroDecimal(codigo);
    if (!empresa) return;
    // A branch's files are checked in its head office's eSocial folder.
    const std::string matriz = getPastaEmpresaMatriz(pasta, *empresa);
    // Searched after the company's own folder, so a check table found at the head office replaces
    // the company's own. If the head office has none, the company's own is kept.
    if (!matriz.empty()) procurar(matriz);
  }
  if (pastaCheck.empty() || !sincronizacao::existePasta(pastaCheck)) return;

  QWDataSource ds("DSCheck");
  sincronizacao::preparar(ds, DMSincCadastroEmpresas->TBCheck, tdsExplicito);
  // The check table may lie in the head office's folder, so its location is given explicitly
  // instead of coming from the global folders.
  ds.SetPastaExplicita(sincronizacao::pastaEngine(pastaCheck));
  const FecharAoSair fechar{ds};
  // One check table can hold rows for several companies, as when branches share their head
  // office's. The filter is set before the open so that the search by file name meets only this
  // company's rows.
  if (empresa) {
    ds.SetFiltroExpr("Empresa = '" + std::to_string(*empresa) + "'");
    ds.SetFiltrado(true);
  }
  ds.Open(false, false);
  ds.First();
  // Only an existing row is refreshed. A file that the check table does not list is not added to
  // it.
  if (!ds.BuscaKeyBD("Arquivo", arquivo, true, false)) return;
  // A packed DOS date and time keeps the year since 1980 in its top seven bits. From 2044 on, 2044
  // - 1980 = 64 sets the highest bit, so the signed 32-bit cast makes the value negative. Widening
  // it to 64 bits afterwards keeps that sign.
  const auto idade =
      static_cast<int32_t>(plat::fileDosDateTime(plat::resolveFileName(sincronizacao::local(pasta + arquivo))));
  try {
    ds.Edit();
    ds.SV("Idade", 0, QWVariant(static_cast<int64_t>(idade)));
    ds.Post();
  } catch (const std::exception&) {
    // A row that cannot be stored is left as it was (FecharAoSair cancels the
    // edit); the file itself has been written.
  }
}
