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

struct MaisRecente {
  int64_t data = 0;
  std::string texto;
};

// The company's entries of a history in the company folder, walked in the
// table's order: the greatest date above 0, and `campoTexto` of the first
// entry that reached it. The company is compared in code, no filter text.
MaisRecente maisRecente(QWTable& tabela, bool somenteLeitura, int codigo, const char* campoTexto) {
  MaisRecente r;
  QWDataSource ds;
  sincronizacao::preparar(ds, tabela, tdsSecundario);
  // Reading a source never creates its files.
  if (VARIAVEISGLOBAIS::DiretorioSecundario.empty() || !ds.Existe()) return r;
  const FecharAoSair fechar{ds};
  ds.Open(somenteLeitura, false);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (ds.GV("CodigoEmpresa").inteiro() != codigo) continue;
    const int64_t data = ds.GV("Data").inteiro();
    if (data > r.data) {
      r.data = data;
      if (campoTexto) r.texto = ds.GV(campoTexto).texto();
    }
  }
  return r;
}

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

using T = TTarefaSincronizacaoController;

const PerfilOrigem kOrigemEFQW{3,
                               &TDMSincronizacaoCadastroEmpresas::TBEmpresasEFQW,
                               kCamposEFQW,
                               {1, 2, 4, 5},
                               &T::lerDataAlteracaoNomeEFQW,
                               &T::lerDataAlteracaoEnderecoEFQW,
                               &T::lerChancelaOrgaoRegistroEFQW,
                               &T::lerProtocoloOrgaoRegistroEFQW};
const PerfilOrigem kOrigemDPQW{2,
                               &TDMSincronizacaoCadastroEmpresas::TBEmpresasDPQW,
                               kCamposDPQW,
                               {1, 3, 4, 5},
                               &T::lerDataAlteracaoNomeDPQW,
                               &T::lerDataAlteracaoEnderecoDPQW,
                               &T::lerChancelaOrgaoRegistroDPQW,
                               &T::lerProtocoloOrgaoRegistroDPQW};
const PerfilOrigem kOrigemSCQW{4,
                               &TDMSincronizacaoCadastroEmpresas::TBEmpresasSCQW,
                               kCamposSCQW,
                               {1, 2, 3, 5},
                               &T::lerDataAlteracaoNomeSCQW,
                               &T::lerDataAlteracaoEnderecoSCQW,
                               &T::lerChancelaOrgaoRegistroSCQW,
                               &T::lerProtocoloOrgaoRegistroSCQW};
// ATQW keeps no history: no change dates, seal or protocol; its initial
// reader sets only the main folder.
const PerfilOrigem kOrigemATQW{1, &TDMSincronizacaoCadastroEmpresas::TBEmpresasATQW, kCamposATQW, {4, 2, 3, 5}};
// A client changed in GEQW is never written into the other GEQW companies
// that hold the same inscription. Its histories are keyed by its number.
const PerfilOrigem kOrigemGEQW{5,
                               &TDMSincronizacaoCadastroEmpresas::TBClientesGEQW,
                               kCamposGEQW,
                               {4, 2, 3, 1},
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               true};

}  // namespace

const PerfilOrigem* perfilOrigem(int sistema) {
  switch (sistema) {
    case 1: return &kOrigemATQW;
    case 2: return &kOrigemDPQW;
    case 3: return &kOrigemEFQW;
    case 4: return &kOrigemSCQW;
    case 5: return &kOrigemGEQW;
    default: return nullptr;
  }
}

void sincronizacao::lerCampos(QWDataSource& ds, std::span<const CampoOrigem> campos, TDados& dados, bool soVazios) {
  for (const CampoOrigem& c : campos) {
    if (c.data) {
      uint32_t& valor = dados.*c.data;
      if (!soVazios || valor == 0) valor = static_cast<uint32_t>(ds.GV(c.campo).inteiro());
      continue;
    }
    std::string& valor = dados.*c.texto;
    if (soVazios && !valor.empty()) continue;
    valor = c.modo == CampoOrigem::Numero ? std::to_string(ds.GV(c.campo).inteiro()) : ds.GV(c.campo).texto();
  }
}

void TTarefaSincronizacaoController::processarAlteracoesATQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemATQW, arquivo);
}

void TTarefaSincronizacaoController::processarAlteracoesDPQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemDPQW, arquivo);
}

void TTarefaSincronizacaoController::processarAlteracoesSCQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemSCQW, arquivo);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoNomeDPQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRANomDPQW, true, codigo, nullptr).data);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoEnderecoDPQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRAEndDPQW, false, codigo, nullptr).data);
}

std::string TTarefaSincronizacaoController::lerChancelaOrgaoRegistroDPQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAOrgDPQW, false, codigo, "Chancela").texto;
}

std::string TTarefaSincronizacaoController::lerProtocoloOrgaoRegistroDPQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAOrgDPQW, false, codigo, "Protocolo").texto;
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoNomeSCQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRANomSCQW, true, codigo, nullptr).data);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoEnderecoSCQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRAEndSCQW, false, codigo, nullptr).data);
}

std::string TTarefaSincronizacaoController::lerChancelaOrgaoRegistroSCQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAOrgSCQW, false, codigo, "Chancela").texto;
}

std::string TTarefaSincronizacaoController::lerProtocoloOrgaoRegistroSCQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAOrgSCQW, false, codigo, "Protocolo").texto;
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoNomeEFQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRANomEFQW, true, codigo, nullptr).data);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoEnderecoEFQW(int codigo) {
  return static_cast<uint32_t>(maisRecente(DMSincCadastroEmpresas->TBEmpRAEndEFQW, false, codigo, nullptr).data);
}

std::string TTarefaSincronizacaoController::lerChancelaOrgaoRegistroEFQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAInscEFQW, false, codigo, "Chancela").texto;
}

std::string TTarefaSincronizacaoController::lerProtocoloOrgaoRegistroEFQW(int codigo) {
  return maisRecente(DMSincCadastroEmpresas->TBEmpRAInscEFQW, false, codigo, "Protocolo").texto;
}

void TTarefaSincronizacaoController::processarAlteracoesEFQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemEFQW, arquivo);
}

void TTarefaSincronizacaoController::processarAlteracoesGEQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemGEQW, arquivo);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoNomeGEQW(const std::string& cliente) {
  return getDataAlteracaoNomeGE(*DMSincCadastroEmpresas, cliente);
}

uint32_t TTarefaSincronizacaoController::lerDataAlteracaoEnderecoGEQW(const std::string& cliente) {
  return getDataAlteracaoEnderecoGE(*DMSincCadastroEmpresas, cliente);
}

std::string TTarefaSincronizacaoController::lerChancelaOrgaoRegistroGEQW(const std::string& cliente) {
  return getChancelaOrgaoRegistroGE(*DMSincCadastroEmpresas, cliente);
}

std::string TTarefaSincronizacaoController::lerProtocoloOrgaoRegistroGEQW(const std::string& cliente) {
  return getProtocoloOrgaoRegistroGE(*DMSincCadastroEmpresas, cliente);
}

void TTarefaSincronizacaoController::lerDadosIniciaisEFQW(const std::string& base, const std::string& codigo,
                                                          TDados& dados) {
  lerDadosIniciais(kOrigemEFQW, base, codigo, dados);
}

void TTarefaSincronizacaoController::lerDadosIniciaisATQW(const std::string& base, const std::string& codigo,
                                                          TDados& dados) {
  lerDadosIniciais(kOrigemATQW, base, codigo, dados);
}

void TTarefaSincronizacaoController::lerDadosIniciaisDPQW(const std::string& base, const std::string& codigo,
                                                          TDados& dados) {
  lerDadosIniciais(kOrigemDPQW, base, codigo, dados);
}

void TTarefaSincronizacaoController::lerDadosIniciaisSCQW(const std::string& base, const std::string& codigo,
                                                          TDados& dados) {
  lerDadosIniciais(kOrigemSCQW, base, codigo, dados);
}

void TTarefaSincronizacaoController::lerDadosIniciais(const PerfilOrigem& perfil, const std::string& base,
                                                      const std::string& codigo, TDados& dados) {
  // A marker or an empty base names no group; a base or code reaches a path
  // only as one plain folder name, and the filter only as an integer.
  if (sincronizacao::ehMarcador(base) || !plat::isPlainName(base) ||
      !plat::isPlainName(codigo))
    return;
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  const std::string principal = getPastaSistemas() + getSiglaSistema(perfil.sistema) + "\\" + base + "\\";
  if (!numero || !sincronizacao::existePasta(principal)) return;
  // A system without histories needs no company folder: it keeps the
  // secondary folder it had.
  if (perfil.chancela) {
    definirPastas(principal, principal + codigo + "\\");
  } else {
    pastaPrincipal = principal;
    VARIAVEISGLOBAIS::DiretorioPrincipal = sincronizacao::pastaEngine(principal);
  }

  QWDataSource ds;
  const FecharAoSair fechar{ds};
  sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
  if (!sincronizacao::abrirEmpresa(ds, *numero, true)) return;
  sincronizacao::lerCampos(ds, perfil.campos, dados, true);
  if (!perfil.chancela) return;
  if (dados.ChancelaOrgaoRegistro.empty()) dados.ChancelaOrgaoRegistro = (this->*perfil.chancela)(*numero);
  if (dados.ProtocoloOrgaoRegistro.empty()) dados.ProtocoloOrgaoRegistro = (this->*perfil.protocolo)(*numero);
}

TTarefaSincronizacaoController::Leitura TTarefaSincronizacaoController::lerEmpresa(const PerfilOrigem& perfil,
                                                                                   const std::string& linha,
                                                                                   TDados& dados, std::string& erro) {
  // group*code, or for a client group*code|inscription: split at the first
  // '*' and the first '|'; a part whose bounds enclose nothing is empty and
  // nothing is trimmed.
  const auto asterisco = linha.find('*');
  const auto barra = perfil.cliente ? linha.find('|') : std::string::npos;
  const std::string grupo = asterisco == std::string::npos ? std::string() : plat::utf8::upper(linha.substr(0, asterisco));
  std::string codigoTexto = asterisco == std::string::npos ? linha : linha.substr(asterisco + 1);
  std::string inscricao;
  if (perfil.cliente) {
    inscricao = barra == std::string::npos ? linha : linha.substr(barra + 1);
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
  if ((!perfil.cliente && !codigo) || !plat::isPlainName(grupo) || !plat::isPlainName(codigoTexto) ||
      !sincronizacao::existePasta(principal))
    return Leitura::Ausente;
  definirPastas(principal, principal + codigoTexto + "\\");

  QWDataSource ds;
  const FecharAoSair fechar{ds};
  if (perfil.cliente) {
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsSecundario);
    // Reading a source never creates its files: no client table, no client.
    if (!ds.Existe() || !sincronizacao::abrirCliente(ds, inscricao, true)) return Leitura::Ausente;
    if (!sincronizacao::clienteSincroniza(ds)) return Leitura::Ignorada;
    if (!codigo) return Leitura::Ausente;
  } else {
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
    if (!sincronizacao::abrirEmpresa(ds, *codigo, true)) return Leitura::Ausente;
  }
  dados.SistemaOrigem = perfil.sistema;
  dados.Grupo = grupo;
  dados.CodigoEmpresa = *codigo;
  sincronizacao::lerCampos(ds, perfil.campos, dados, false);
  if (perfil.cliente) {
    const std::string cliente = ds.GT("Identificador");
    dados.DataAlteracaoNome = lerDataAlteracaoNomeGEQW(cliente);
    dados.DataAlteracaoEndereco = lerDataAlteracaoEnderecoGEQW(cliente);
    dados.ChancelaOrgaoRegistro = lerChancelaOrgaoRegistroGEQW(cliente);
    dados.ProtocoloOrgaoRegistro = lerProtocoloOrgaoRegistroGEQW(cliente);
  } else if (perfil.chancela) {
    dados.DataAlteracaoNome = (this->*perfil.dataAlteracaoNome)(dados.CodigoEmpresa);
    dados.DataAlteracaoEndereco = (this->*perfil.dataAlteracaoEndereco)(dados.CodigoEmpresa);
    dados.ChancelaOrgaoRegistro = (this->*perfil.chancela)(dados.CodigoEmpresa);
    dados.ProtocoloOrgaoRegistro = (this->*perfil.protocolo)(dados.CodigoEmpresa);
  }
  return Leitura::Lida;
}

void TTarefaSincronizacaoController::processarAlteracoes(const PerfilOrigem& perfil, const std::string& arquivo) {
  const std::string sigla = getSiglaSistema(perfil.sistema);
  inserirLog("Processando alterações do " + sincronizacao::nomeCadastro(perfil.sistema) + ".", 10002);
  // The writers move the thread's folders; the processor ends with the ones
  // it found.
  comPastasRestauradas([&] { processarLinhas(perfil, sigla, arquivo); });
}

void TTarefaSincronizacaoController::comPastasRestauradas(const std::function<void()>& trabalho) {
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

void TTarefaSincronizacaoController::processarLinhas(const PerfilOrigem& perfil, const std::string& sigla,
                                                      const std::string& arquivo) {
  for (const auto& linha : lerListaAlteracoes(arquivo)) {
    TDados dados;
    std::string erro;
    const Leitura leitura = lerEmpresa(perfil, linha, dados, erro);
    if (leitura == Leitura::Ignorada) continue;
    if (leitura == Leitura::Ausente) {
      inserirErroEmpresa(sigla, erro);
      continue;
    }
    inserirLog("Processando, Inscrição Federal: " + dados.InscricaoFederal, 10002);
    if (!verificarSincronizar(dados)) continue;
    for (const int destino : perfil.destinos) {
      const std::string siglaDestino = getSiglaSistema(destino);
      apresentarMensagem = false;
      if (!sincronizar(destino, dados))
        inserirMsgErroSincronizacao(*this, siglaDestino, dados.Nome, dados.InscricaoFederal);
      if (apresentarMensagem) inserirLog("Sincronizado " + sincronizacao::nomeCadastro(destino) + ".", 10002);
      inserirLog("Finalizado sincronização do " + siglaDestino + ".", 10002);
    }
  }
}
