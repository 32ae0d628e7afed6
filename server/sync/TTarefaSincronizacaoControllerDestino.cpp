// The writer algorithm of the synchronisation task, the target profiles and
// the helpers the task's algorithms share.
#include <algorithm>
#include <charconv>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/sync/PastasCadastro.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

// ---- helpers

namespace sincronizacao {

std::string local(const std::string& windows) { return caminhoLocalDesktop(windows).string(); }

std::string pastaEngine(const std::string& windows) { return pastasCadastro::pastaEngine(windows); }

bool existeArquivo(const std::string& windows) {
  const std::string l = local(windows);
  return !l.empty() && plat::fileExists(l);
}

bool existePasta(const std::string& windows) {
  const std::string l = local(windows);
  return !l.empty() && plat::directoryExists(l);
}

std::optional<int> inteiroDecimal(std::string_view texto) {
  int n = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  return n;
}

void preparar(QWDataSource& ds, QWTable& tabela, TiposDiretoriosDS tipo, const char* indice) {
  ds.SetTabela(&tabela);
  if (indice) ds.SetIndiceNome(indice);
  ds.SetDiretorioTipo(tipo);
  ds.SetValidarCampos(false);
}

std::string semPrimeiroHifen(std::string texto) {
  if (const auto p = texto.find('-'); p != std::string::npos) texto.erase(p, 1);
  return texto;
}

uint32_t dataHoje() {
  std::string texto = plat::dateToStr(plat::today());
  texto.erase(std::remove(texto.begin(), texto.end(), '/'), texto.end());
  return static_cast<uint32_t>(DataNum(texto));
}

namespace {

QWDefineCampos& definicao(QWTable& tabela, const std::string& campo) {
  const int n = tabela.CodCampoTabela(campo);
  if (n < 0) throw plat::Exception("Campo não encontrado: " + campo);
  tabela.getTamanhoRegistro();  // places the fields
  return tabela.CamposDef[n];
}

bool campoDeTexto(QWTiposCampos tipo) {
  switch (tipo) {
    case qwTexto: case qwCNPJ: case qwCPF: case qwCEI: case qwPIS: case qwInscricaoMista:
    case qwInscricaoEstadual: case qwCRC: case qwTelefone: case qwCEP: case qwUF: case qwClassificacao:
      return true;
    default: return false;
  }
}

}  // namespace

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

std::string bytesCampo(QWDataSource& ds, const std::string& campo) {
  QWDefineCampos& c = definicao(*ds.getTabela(), campo);
  const auto& registro = ds.BufferRegistro();
  const auto inicio = registro.begin() + c.Offset;
  const auto fim = std::find(inicio, inicio + c.getTamanhoNoRegistro(), uint8_t{0});
  return {inicio, fim};
}

void gravarTexto(QWDataSource& ds, const std::string& campo, const std::string& texto) {
  ds.SV(campo, 0, plat::cp1252::toUtf8(bytesGravados(*ds.getTabela(), campo, texto)));
}

void gravarCampo(QWDataSource& ds, const CampoDestino& campo, const TDados& dados) {
  switch (campo.modo) {
    case CampoDestino::Texto: gravarTexto(ds, campo.campo, dados.*campo.texto); return;
    case CampoDestino::SemHifen: gravarTexto(ds, campo.campo, semPrimeiroHifen(dados.*campo.texto)); return;
    case CampoDestino::Direto: {
      // The date number as it is, no date conversion or check on the way.
      uint8_t bytes[4];
      plat::writeLE<uint32_t>(bytes, dados.*campo.data);
      ds.GravarBytesRegistro(definicao(*ds.getTabela(), campo.campo).Offset, bytes);
      return;
    }
  }
}

}  // namespace sincronizacao

// ---- the target profiles

namespace {

using C = CampoDestino;
using TDMS = TDMSincronizacaoCadastroEmpresas;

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

const PerfilDestino kDestinoDPQW{2, &TDMS::TBEmpresasDPQW, kCamposDPQW, kHistoricosDPQW, true};

bool ehMarcador(const std::string& base) { return base == NENHUM_RESULTADO || base == MAIS_DE_1_RESULTADO; }

}  // namespace

const PerfilDestino* perfilDestino(int sistema) { return sistema == 2 ? &kDestinoDPQW : nullptr; }

// ---- the writer algorithm

bool TTarefaSincronizacaoController::sincronizar(int sistema, TDados& dados) {
  const PerfilDestino* perfil = perfilDestino(sistema);
  if (perfil == nullptr) return true;
  inserirLog("Iniciado sincronização do " + getSiglaSistema(sistema) + ".", 10002);
  if (!gravarCadastroGrupo(*perfil, dados)) return false;
  return gravarCadastroEmpresa(*perfil, dados);
}

bool TTarefaSincronizacaoController::pastasDestino(const PerfilDestino& perfil, const TDados& dados,
                                                   std::string& base, std::string& codigo) {
  base = getBaseSincronizacao(dados, perfil.sistema);
  codigo = getCodigoEmpresaSincronizacao(dados, perfil.sistema);
  // The registry's texts reach a path only as plain folder names.
  return plat::isPlainName(base) && plat::isPlainName(codigo);
}

bool TTarefaSincronizacaoController::gravarCadastroGrupo(const PerfilDestino& perfil, TDados& dados) {
  std::string base, codigo;
  if (!pastasDestino(perfil, dados, base, codigo)) return false;
  const std::string sigla = getSiglaSistema(perfil.sistema);
  const std::string grupo = getPastaSistemas() + sigla + "\\" + base + "\\";
  definirPastas(grupo, grupo + codigo + "\\");
  if (ehMarcador(base)) return true;
  const std::string caminho = pastaPrincipal + "EMPRESAS.QD";
  if (!sincronizacao::existeArquivo(caminho)) {
    inserirMsgArquivoNaoEncontrado(*this, caminho, sigla, dados.Nome, dados.InscricaoFederal);
    return true;
  }
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  {
    QWDataSource ds;
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsTabela, "Codigo");
    const sincronizacao::Fechar fechar{ds};
    try {
      if (numero) {
        ds.SetFiltroExpr("Codigo = '" + std::to_string(*numero) + "'");
        ds.SetFiltrado(true);
      }
      ds.Open(false, false);
      ds.First();
      if (!numero || ds.Eof()) {
        inserirLog("Empresa não foi encontrada no " + sigla + ". Empresa: " + codigo, 10001);
        return false;
      }
      ds.Edit();
      for (const auto& campo : perfil.campos) sincronizacao::gravarCampo(ds, campo, dados);
      ds.Post();
    } catch (const std::exception&) {
      return false;
    }
  }
  if (perfil.atualizarCheck) atualizarCheckESocial(pastaPrincipal, "EMPRESAS.QD", "");
  return true;
}

bool TTarefaSincronizacaoController::gravarCadastroEmpresa(const PerfilDestino& perfil, TDados& dados) {
  std::string base, codigo;
  if (!pastasDestino(perfil, dados, base, codigo)) return false;
  if (ehMarcador(base)) return true;
  const std::string caminho = pastaSecundaria + "EMPRESAS.QD";
  if (!sincronizacao::existeArquivo(caminho)) {
    inserirMsgArquivoNaoEncontrado(*this, caminho, getSiglaSistema(perfil.sistema), dados.Nome,
                                   dados.InscricaoFederal);
    return true;
  }
  const auto numero = sincronizacao::inteiroDecimal(codigo);
  if (!numero) return false;
  for (const PerfilHistorico* historico : perfil.historicos)
    if (!gravarHistorico(*historico, dados, *numero)) return false;
  {
    QWDataSource ds;
    sincronizacao::preparar(ds, *DMSincCadastroEmpresas.*perfil.tabela, tdsSecundario, "Codigo");
    const sincronizacao::Fechar fechar{ds};
    try {
      ds.Open(false, false);
      ds.First();
      if (ds.Eof()) return false;
      ds.Edit();
      for (const auto& campo : perfil.campos) sincronizacao::gravarCampo(ds, campo, dados);
      ds.Post();
    } catch (const std::exception&) {
      return false;
    }
  }
  if (perfil.atualizarCheck) atualizarCheckESocial(pastaSecundaria, "EMPRESAS.QD", codigo);
  apresentarMensagem = true;
  return true;
}

bool TTarefaSincronizacaoController::sincronizarDPQW(TDados& dados) { return sincronizar(2, dados); }

bool TTarefaSincronizacaoController::gravarCadastroGrupoDPQW(TDados& dados) {
  return gravarCadastroGrupo(kDestinoDPQW, dados);
}

bool TTarefaSincronizacaoController::gravarCadastroEmpresaDPQW(TDados& dados) {
  return gravarCadastroEmpresa(kDestinoDPQW, dados);
}
