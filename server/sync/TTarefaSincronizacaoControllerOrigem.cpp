// The source algorithm of the synchronisation task and the source profiles.
#include <cstdint>

#include "platform/base/Utf8.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

namespace {

using sincronizacao::Fechar;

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
  const Fechar fechar{ds};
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

void preencherEFQW(TTarefaSincronizacaoController& tarefa, QWDataSource& ds, TDados& d) {
  auto texto = [&](const char* campo) { return ds.GV(campo).texto(); };
  d.InscricaoFederal = texto("CNPJ");
  d.InscricaoEstadual = texto("InscricaoEstadual");
  d.InscricaoMunicipal = texto("InscricaoMunicipal");
  d.Nome = texto("Nome");
  d.NomeExtenso = texto("NomeExtenso");
  d.NomeFantasia = texto("Fantasia");
  d.Logradouro = texto("Logradouro");
  d.Endereco = texto("Endereco");
  d.Numero = texto("Numero");
  d.Complemento = texto("Complemento");
  d.Bairro = texto("Bairro");
  d.Cep = texto("CEP");
  d.CodigoIbge = texto("CodigoIBGE");
  d.CodigoFederal = texto("CodigoFederal");
  d.Cidade = texto("Municipio");
  d.Estado = texto("UF");
  d.Telefone = texto("Telefone");
  d.Email = texto("eMail1");
  d.Web = texto("Web");
  d.DataBaixa = static_cast<uint32_t>(ds.GV("DataBaixa").inteiro());
  d.MotivoBaixa = texto("MotivoBaixa");
  d.DataAlteracaoNome = tarefa.lerDataAlteracaoNomeEFQW(d.CodigoEmpresa);
  d.DataAlteracaoEndereco = tarefa.lerDataAlteracaoEnderecoEFQW(d.CodigoEmpresa);
  d.DataAlteracaoOrgaoRegistro = static_cast<uint32_t>(ds.GV("DataInscricaoJuntaCartorio").inteiro());
  d.InscricaoOrgaoRegistro = texto("InscricaoJuntaCartorio");
  d.TipoOrgaoRegistro = texto("TipoOrgaoRegistro");
  d.ChancelaOrgaoRegistro = tarefa.lerChancelaOrgaoRegistroEFQW(d.CodigoEmpresa);
  d.ProtocoloOrgaoRegistro = tarefa.lerProtocoloOrgaoRegistroEFQW(d.CodigoEmpresa);
}

// ATQW keeps no history: no change dates, seal or protocol.
void preencherATQW(TTarefaSincronizacaoController&, QWDataSource& ds, TDados& d) {
  auto texto = [&](const char* campo) { return ds.GV(campo).texto(); };
  d.InscricaoFederal = texto("Cnpj");
  d.InscricaoEstadual = texto("InscricaoEstadual");
  d.InscricaoMunicipal = texto("InscricaoMunicipal");
  d.Nome = texto("Nome");
  d.NomeExtenso = texto("NomeExtenso");
  d.NomeFantasia = texto("NomeFantasia");
  d.Logradouro = texto("Logradouro");
  d.Endereco = texto("Endereco");
  d.Numero = texto("Numero");
  d.Complemento = texto("Complemento");
  d.Bairro = texto("Bairro");
  d.Cep = texto("Cep");
  d.CodigoIbge = texto("CodigoIBGE");
  d.CodigoFederal = texto("CodigoFederal");
  d.Cidade = texto("Cidade");
  d.Estado = texto("Uf");
  d.Telefone = texto("Telefone");
  d.Email = texto("Email");
  d.Web = texto("Web");
  d.DataBaixa = static_cast<uint32_t>(ds.GV("DataBaixa").inteiro());
  d.MotivoBaixa = texto("MotivoBaixa");
  d.DataAlteracaoOrgaoRegistro = static_cast<uint32_t>(ds.GV("DataJunta").inteiro());
  d.InscricaoOrgaoRegistro = texto("InsJunta");
  d.TipoOrgaoRegistro = texto("TipoOrgaoRegistro");
}

// A GEQW client; its histories are keyed by the display text of its number.
void preencherGEQW(TTarefaSincronizacaoController& tarefa, QWDataSource& ds, TDados& d) {
  auto texto = [&](const char* campo) { return ds.GV(campo).texto(); };
  d.InscricaoFederal = texto("InscFederal");
  d.InscricaoEstadual = texto("InscEstadual");
  d.InscricaoMunicipal = texto("InscricaoMunicipal");
  d.Nome = texto("Nome");
  d.NomeExtenso = texto("NomeExtenso");
  d.NomeFantasia = texto("NomeFantasia");
  d.Logradouro = texto("Logradouro");
  d.Endereco = texto("Endereco");
  d.Numero = texto("Numero");
  d.Complemento = texto("Complemento");
  d.Bairro = texto("Bairro");
  d.Cep = texto("Cep");
  d.CodigoIbge = texto("CodigoIBGE");
  d.CodigoFederal = texto("CodigoFederal");
  d.Cidade = texto("Municipio");
  d.Estado = texto("Estado");
  d.Telefone = texto("Telefone");
  d.Email = texto("Email");
  d.Web = texto("Web");
  d.DataBaixa = static_cast<uint32_t>(ds.GV("DataEncerramento").inteiro());
  d.MotivoBaixa = texto("MotivoEncerramento");
  const std::string cliente = ds.GT("Identificador");
  d.DataAlteracaoNome = tarefa.lerDataAlteracaoNomeGEQW(cliente);
  d.DataAlteracaoEndereco = tarefa.lerDataAlteracaoEnderecoGEQW(cliente);
  d.DataAlteracaoOrgaoRegistro = static_cast<uint32_t>(ds.GV("DataJunta").inteiro());
  d.InscricaoOrgaoRegistro = texto("InsJunta");
  d.TipoOrgaoRegistro = texto("TipoOrgaoRegistro");
  d.ChancelaOrgaoRegistro = tarefa.lerChancelaOrgaoRegistroGEQW(cliente);
  d.ProtocoloOrgaoRegistro = tarefa.lerProtocoloOrgaoRegistroGEQW(cliente);
}

const PerfilOrigem kOrigemEFQW{3, &TDMSincronizacaoCadastroEmpresas::TBEmpresasEFQW, preencherEFQW, {1, 2, 4, 5}};
const PerfilOrigem kOrigemATQW{1, &TDMSincronizacaoCadastroEmpresas::TBEmpresasATQW, preencherATQW, {4, 2, 3, 5}};
// A client changed in GEQW is never written into the other GEQW companies
// that hold the same inscription.
const PerfilOrigem kOrigemGEQW{5, &TDMSincronizacaoCadastroEmpresas::TBClientesGEQW, preencherGEQW, {4, 2, 3, 1}, true};

}  // namespace

const PerfilOrigem* perfilOrigem(int sistema) {
  switch (sistema) {
    case 1: return &kOrigemATQW;
    case 3: return &kOrigemEFQW;
    case 5: return &kOrigemGEQW;
    default: return nullptr;
  }
}

void TTarefaSincronizacaoController::processarAlteracoesATQW(const std::string& arquivo) {
  processarAlteracoes(kOrigemATQW, arquivo);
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
  const Fechar fechar{ds};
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
  perfil.preencher(*this, ds, dados);
  return Leitura::Lida;
}

void TTarefaSincronizacaoController::processarAlteracoes(const PerfilOrigem& perfil, const std::string& arquivo) {
  const std::string sigla = getSiglaSistema(perfil.sistema);
  inserirLog("Processando alterações do " + sincronizacao::nomeCadastro(perfil.sistema) + ".", 10002);
  // The writers move the thread's folders; the processor ends with the ones
  // it found, errors included.
  const VARIAVEISGLOBAIS::ContextoPastas pastas;
  struct Restaurar {
    TTarefaSincronizacaoController& t;
    std::string principal, secundaria;
    ~Restaurar() {
      t.pastaPrincipal = principal;
      t.pastaSecundaria = secundaria;
    }
  } restaurar{*this, pastaPrincipal, pastaSecundaria};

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
