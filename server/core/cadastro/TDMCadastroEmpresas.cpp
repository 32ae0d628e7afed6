/*
 * Reads the company tables of five desktop systems, numbered 1 to 5, and answers queries about a
 * group's companies. `inicializar` loads the systems folder and the system records once, and the
 * paths built later rest on them. Listing a group points the engine's global folders at it and
 * walks its table, turning records into `TEmpresa` objects and then JSON. `bufferizarCadastros`
 * walks systems 2 and 3 to build a set of closed companies, swapped in whole for
 * `getEmpresaBaixada` to consult. A separate report compares the version files on disk with the
 * current conversion versions.
 */
#include "server/core/cadastro/TDMCadastroEmpresas.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/PastasCadastro.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/SistemasCadastro.h"
#include "server/model/TConfiguracaoTarefa.h"
#include "server/model/TEmpresa.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteConfiguracaoTarefa.h"
#include "server/persistence/TPersisteSistema.h"

namespace fs = std::filesystem;

namespace {

// The entries of CLIENCERRADOSNOGE.txt: one a line, taken as they are.
std::set<std::string> lerClientesEncerrados(const std::string& arquivoWindows) {
  // A missing file gives an empty set, so no company is left out on its account.
  std::set<std::string> codigos;
  const fs::path local = caminhoLocalDesktop(arquivoWindows);
  std::error_code ec;
  if (local.empty() || !fs::is_regular_file(local, ec)) return codigos;
  std::ifstream f(local, std::ios::binary);
  std::string linha;
  while (std::getline(f, linha)) {
    // The file is read in binary, so a CRLF line still ends in '\r', which would keep "12" from
    // matching.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    codigos.insert(plat::cp1252::toUtf8(linha));
  }
  return codigos;
}

// P left-aligned in a column of exactly n characters.
std::string coluna(const std::string& texto, std::size_t n) {
  // Length is counted in characters, not UTF-8 bytes, so accented folder names still line up. With
  // n = 4, "ab" gets two spaces and "abcde" is cut to "abcd".
  const std::size_t tamanho = plat::utf8::length(texto);
  if (tamanho >= n) return plat::utf8::substr(texto, 0, n);
  return texto + std::string(n - tamanho, ' ');
}

// Every record of the company table of system `indice` in the calling
// thread's main folder, in code order, read-only, with the look-up tables
// kept open for the whole walk.
void percorrerEmpresas(int indice, const std::function<void(QWDataSource&)>& registro) {
  TTabelasCadastroEmpresas tabelas;
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(&tabelas.empresas(indice));
  ds.SetIndiceNome("Codigo");
  ds.setManterDSLKAberto(true);
  // Declared after `ds` and `tabelas`, so it is destroyed before them: the source is closed while
  // its tables still exist, even when `registro` throws.
  FecharAoSair fechar{ds};
  ds.Open(true);
  for (ds.First(); !ds.Eof(); ds.Next()) registro(ds);
}

}  // namespace

TDMCadastroEmpresas::TDMCadastroEmpresas(fs::path pastaPrograma, plat::Clock* relogio)
    : pastaPrograma_(pastaPrograma.empty() ? getPastaProgramaServidor() : std::move(pastaPrograma)),
      relogio_(relogio != nullptr ? relogio : &plat::Clock::system()),
      ListaEmpresasBaixadas(std::make_shared<const std::set<std::string>>()) {
  // The first instance becomes the global one; later instances leave it alone, and the destructor
  // clears it only if it points to the instance being destroyed.
  if (DMCadastroEmpresas == nullptr) DMCadastroEmpresas = this;
  // Systems load by default. Without a conf.ini that stays so; in the file, 0 turns a system off
  // and another number turns it on.
  CarregarSistema.fill(true);
  const fs::path conf = pastaPrograma_ / "conf.ini";
  std::error_code ec;
  if (!fs::exists(conf, ec)) return;
  const plat::IniFile ini(conf);
  for (int i = 1; i <= 5; ++i) {
    const auto texto = ini.readString("CARREGARCADASTRO", siglaSistemaCadastro(i), "");
    // A value that is no number keeps the default.
    if (const auto v = plat::toInt(plat::trim(texto))) CarregarSistema[static_cast<std::size_t>(i)] = *v != 0;
  }
}

TDMCadastroEmpresas* DMCadastroEmpresas = nullptr;

TDMCadastroEmpresas::~TDMCadastroEmpresas() {
  if (DMCadastroEmpresas == this) DMCadastroEmpresas = nullptr;
}

// ---- state loaded at first use

void TDMCadastroEmpresas::inicializar() {
  // Checked once without the lock for the common case and again under it, so that threads arriving
  // together load only once.
  if (inicializado.load()) return;
  std::lock_guard trava(fInicializacao);
  if (inicializado.load()) return;
  std::string caminho = TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas();
  if (caminho.empty() || caminho.back() != '\\') caminho += '\\';
  // Everything is read into locals first. If a query throws, the members and the flag are
  // untouched and the next call tries again.
  std::array<std::unique_ptr<TSistema>, 6> sistemas;
  for (int i = 1; i <= 5; ++i) sistemas[static_cast<std::size_t>(i)] = TPersisteSistema().getSistemaPorId(10000 + i);
  caminhoPastaQWSFTW = caminho;
  listaSistemas = std::move(sistemas);
  // Set last: a thread that sees the flag skips the lock and reads the members straight away.
  inicializado = true;
}

std::string TDMCadastroEmpresas::getCaminhoPastaQWSFTW() const {
  std::lock_guard trava(fInicializacao);
  return caminhoPastaQWSFTW;
}

std::string TDMCadastroEmpresas::getSigla(int indice) const {
  // Slot 0 is never filled, and `at` throws for an index outside the list. A system with no record
  // or an empty sigla falls back to the fixed one, which is also the answer before `inicializar`
  // has run.
  const auto& sistema = listaSistemas.at(static_cast<std::size_t>(indice));
  if (sistema && !sistema->getSigla().empty()) return sistema->getSigla();
  return siglaSistemaCadastro(indice);
}

const char* TDMCadastroEmpresas::siglaDoIndice(int indice) {
  // The range is checked here, and the sigla is the fixed one, not the one a system record may
  // carry.
  if (indice < 1 || indice > 5) throw plat::Exception("Sistema sem cadastro de empresas: " + std::to_string(indice));
  return siglaSistemaCadastro(indice);
}

int TDMCadastroEmpresas::getIndiceFromSigla(const std::string& sigla) {
  const std::string maiuscula = plat::utf8::upper(sigla);
  if (const int i = numeroSistemaCadastro(maiuscula)) return i;
  throw plat::Exception("Erro getIndiceFromSigla: sigla inv\u00e1lida.:" + maiuscula);
}

std::string TDMCadastroEmpresas::chaveEmpresa(const std::string& sigla, const std::string& grupo, int codigo) {
  // The set of closed companies is both filled and searched with this key, so its form must change
  // for both at once. "atqw", "g1" and 7 give "ATQW:G1:7"; upper-casing makes the lookup ignore
  // case.
  return plat::utf8::upper(sigla) + ":" + plat::utf8::upper(grupo) + ":" + std::to_string(codigo);
}

// ---- companies of a group

std::unique_ptr<TListaGenerica<TEmpresa>> TDMCadastroEmpresas::getEmpresasDoGrupo(const std::string& siglaDoSistema,
                                                                                  const std::string& Grupo,
                                                                                  int TipoDaTarefa) {
  inicializar();
  const int i = getIndiceFromSigla(siglaDoSistema);
  auto lista = std::make_unique<TListaGenerica<TEmpresa>>();
  // The group becomes a path: a client's text reaches it only as one name.
  if (!plat::isPlainName(Grupo)) throw plat::Exception("Grupo inv\u00e1lido: " + Grupo);
  const std::string G = caminhoPastaQWSFTW + getSigla(i) + "\\" + Grupo + "\\";
  const std::string pastaLocal = pastasCadastro::pastaEngine(G);
  // A group with no company table, or on an unmapped drive, gives an empty list rather than an
  // error.
  if (pastaLocal.empty() || !plat::fileExists(caminhoLocalDesktop(G + "EMPRESAS.QD").string())) return lista;
  // The engine finds the tables through these globals, so they must be set before
  // `percorrerEmpresas` opens anything.
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaLocal;
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaLocal;

  const std::set<std::string> encerrados = lerClientesEncerrados(G + "CLIENCERRADOSNOGE.txt");
  // Only system 3 with one of these three task types is narrowed to companies in SC that have a
  // state inscription.
  const bool somenteSC = i == 3 && (TipoDaTarefa == 10009 || TipoDaTarefa == 10021 || TipoDaTarefa == 10028);

  percorrerEmpresas(i, [&](QWDataSource& ds) {
    const int codigo = static_cast<int>(ds.GV("Codigo").inteiro());
    // Compared as text: code 7 is left out by a line "7" but not by "007". The return skips this
    // record only; the walk goes on.
    if (encerrados.count(std::to_string(codigo)) != 0) return;
    auto e = std::make_unique<TEmpresa>();
    e->setCodigo(codigo);
    e->setNome(ds.GT("Nome"));
    // Starting values for the systems whose tables give none of these; cases 2 and 3 below
    // overwrite the ones they have.
    e->setGeraSPED(false);
    e->setInicioESocial(0);
    e->setAmbienteESocial(0);
    e->setInicioReinf(0);
    e->setAmbienteReinf(0);
    e->setDataBaixa(static_cast<int32_t>(ds.GV("DataBaixa").inteiro()));
    const auto inteiro = [&](const char* campo) { return static_cast<int32_t>(ds.GV(campo).inteiro()); };
    switch (i) {
      case 1:
        e->setInscricaoFederal(ds.GV("Cnpj").texto());
        e->setInicioAtividades(inteiro("DataInicio"));
        e->setCidade(ds.GT("Cidade"));
        e->setUf(ds.GV("Uf").texto());
        break;
      case 2:
        // Type 1 takes the number from `CpfResp`; other types use the company's own inscription
        // field.
        e->setInscricaoFederal(inteiro("TipoInscFederal") == 1 ? ds.GV("CpfResp").texto()
                                                               : ds.GV("InscricaoFederal").texto());
        e->setInicioAtividades(inteiro("DataInicioAtividades"));
        e->setCidade(ds.GT("Cidade"));
        // The state comes through the look-up on `CodigoIBGE`, not from a field of the company
        // record, which is why the walk keeps the look-up tables open.
        e->setUf(ds.GTLK("CodigoIBGE", "Estado", 0));
        e->setInicioESocial(inteiro("DataInicioeSocial"));
        e->setAmbienteESocial(inteiro("AmbienteeSocial"));
        break;
      case 3:
        e->setInscricaoFederal(ds.GV("CNPJ").texto());
        e->setInicioAtividades(inteiro("InicioAtividades"));
        e->setCidade(ds.GT("Municipio"));
        e->setUf(ds.GT("UF"));
        e->setInscricaoEstatual(ds.GV("InscricaoEstadual").texto());
        e->setGeraSPED(inteiro("GeracaoSPED") > 0);
        e->setInicioReinf(inteiro("InicioReinf"));
        e->setAmbienteReinf(inteiro("AmbienteReinf"));
        break;
      case 4:
        e->setInscricaoFederal(ds.GV("InscFed").texto());
        e->setInicioAtividades(inteiro("DataInicio"));
        e->setCidade(ds.GT("Cidade"));
        e->setUf(ds.GT("Estado"));
        break;
      // System 5 lands here.
      default:
        e->setInscricaoFederal(ds.GV("InscricaoFederal").texto());
        e->setInicioAtividades(inteiro("DataInicio"));
        e->setCidade(ds.GT("Municipio"));
        e->setUf(ds.GT("Estado"));
        break;
    }
    // Has to follow the switch, which fills in the state and the inscription. A company rejected
    // here is freed with its `unique_ptr`.
    if (somenteSC && (plat::utf8::upper(e->getUf()) != "SC" || e->getInscricaoEstatual().empty())) return;
    lista->add(std::move(e));
  });
  return lista;
}

mjson::JsonPtr TDMCadastroEmpresas::retornarEmpresasDoGrupo(const std::string& Sistema, const std::string& Grupo,
                                                            int TipoDaTarefa) {
  const auto empresas = getEmpresasDoGrupo(Sistema, Grupo, TipoDaTarefa);
  auto array = mjson::novoArray();
  for (int k = 0; k < empresas->count(); ++k) mjson::arrayAdd(*array, empresas->get(k)->toJSON());
  return array;
}

// ---- closed companies

bool TDMCadastroEmpresas::getEmpresaBaixada(const std::string& Sistema, const std::string& Grupo,
                                            int CodigoEmpresa) const {
  std::shared_ptr<const std::set<std::string>> lista;
  {
    // The lock covers only the copy of the pointer. The search then runs on a set that is never
    // modified, and the copy keeps it alive if a rebuild swaps in another meanwhile.
    std::lock_guard trava(fBaixadas);
    lista = ListaEmpresasBaixadas;
  }
  return lista->count(chaveEmpresa(Sistema, Grupo, CodigoEmpresa)) != 0;
}

void TDMCadastroEmpresas::substituirEmpresasBaixadas(std::set<std::string> lista) {
  // The new set is built before the lock is taken, so readers wait only for the pointer swap.
  auto nova = std::make_shared<const std::set<std::string>>(std::move(lista));
  std::lock_guard trava(fBaixadas);
  ListaEmpresasBaixadas = std::move(nova);
}

void TDMCadastroEmpresas::bufferizarCadastros() {
  // Collected in a local set: until the final swap, readers go on seeing the previous list. On
  // failure an empty set replaces it, so no company counts as closed.
  std::set<std::string> lista;
  try {
    bufferizarSistema(2, lista);
    bufferizarSistema(3, lista);
  } catch (...) {
    // The old list was to be cleared before the rebuild began.
    substituirEmpresasBaixadas({});
    throw;
  }
  substituirEmpresasBaixadas(std::move(lista));
}

void TDMCadastroEmpresas::bufferizarSistema(int indice, std::set<std::string>& lista) {
  // A system turned off in conf.ini adds nothing to the list.
  if (!getCarregarSistema(indice)) return;
  inicializar();
  for (const auto& grupo : getGruposDoSistema(getSigla(indice))) bufferizarGrupo(indice, grupo, lista);
}

void TDMCadastroEmpresas::bufferizarGrupo(int indice, const std::string& grupo, std::set<std::string>& lista) {
  // Companies closed before the month three months back count as closed.
  const auto hoje = plat::decode(relogio_->now());
  // In February 2024 the month becomes -1, then 11 with the year 2023, so the limit is 202311. In
  // May 2024 it is 202402.
  int ano = hoje.year;
  int mes = hoje.month - 3;
  if (mes < 1) {
    mes += 12;
    --ano;
  }
  const int limite = ano * 100 + mes;

  const std::string sigla = getSigla(indice);
  const std::string pasta = pastasCadastro::pastaEngine(caminhoPastaQWSFTW + sigla + "\\" + grupo + "\\");
  if (pasta.empty()) return;
  VARIAVEISGLOBAIS::DiretorioPrincipal = pasta;
  percorrerEmpresas(indice, [&](QWDataSource& ds) {
    const int64_t d = ds.GV("DataBaixa").inteiro();
    // Dates are yyyymmdd numbers, and dividing by 100 drops the day. With limit 202402, 20240131
    // gives 202401 and counts as closed, while 20240201 does not. Zero means no closing date.
    if (d > 0 && d / 100 < limite)
      lista.insert(chaveEmpresa(sigla, grupo, static_cast<int>(ds.GV("Codigo").inteiro())));
  });
}

// ---- what the base lists: nothing

std::vector<std::string> TDMCadastroEmpresas::getGruposDoSistema(const std::string&) { return {}; }
bool TDMCadastroEmpresas::verificarEstruturaCadastro(int, const std::string&) { return true; }
bool TDMCadastroEmpresas::verificarVersaoConversao(int, const std::string&) { return true; }

// ---- conversion report

fs::path TDMCadastroEmpresas::gerarRelatorioDeConversoes() {
  inicializar();
  const std::string raiz = getCaminhoPastaQWSFTW();
  const std::string igual(43, '=');
  std::vector<std::string> tsRelatorio{
      "Aten\u00e7\u00e3o:",
      "Est\u00e3o listados abaixo apenas os arquivos que est\u00e3o com a vers\u00e3o menor que a atual.", ""};
  for (int i = 1; i <= 5; ++i) {
    const std::string S = getSigla(i);
    const std::string F = raiz + S + "\\";
    const int32_t atual = VersoesConversao[static_cast<std::size_t>(i)];
    tsRelatorio.push_back(igual);
    tsRelatorio.push_back("Sistema: " + S + " - Vers\u00e3o atual:" + std::to_string(atual));
    const fs::path localF = caminhoLocalDesktop(F);
    std::error_code ec;
    // A system that is not installed gets a note in the report, and the remaining systems are
    // still checked.
    if (localF.empty() || !fs::is_directory(localF, ec)) {
      tsRelatorio.push_back(S + " n\u00e3o est\u00e1 instalado em " + raiz);
      tsRelatorio.push_back(igual);
      continue;
    }
    tsRelatorio.push_back(igual);
    std::vector<std::string> pastas;
    std::size_t maior = 0;
    for (const auto& nome : pastasCadastro::subpastas(localF)) {
      pastas.push_back(F + nome.nome);
      maior = std::max(maior, plat::utf8::length(pastas.back()));
    }
    const std::size_t N = maior + 14;
    const auto verificar = [&](const std::string& P) {
      const auto versao = pastasCadastro::lerVersao(P);
      if (!versao.existe) {
        tsRelatorio.push_back(coluna(P, N) + "   N\u00e3o encontrado.");
        return;
      }
      // Ends the whole report. The file is written only after the last system, so an earlier
      // conversoes.txt stays as it was.
      if (!versao.aberto) throw plat::Exception("Erro abrindo arquivo:" + P);
      // Only older files are listed: with current version 12, a file at 11 gets a line and one at
      // 12 gets none.
      if (versao.valor < atual) tsRelatorio.push_back(coluna(P, N) + "   Vers\u00e3o:" + std::to_string(versao.valor));
    };
    const std::string sistema = plat::utf8::upper(F + "SISTEMA");
    for (const auto& D : pastas) {
      if (plat::utf8::upper(D) == sistema) continue;
      verificar(D + "\\versoes.qd");
      // Company folders are probed by number, so they appear in numeric order, 2 before 10. A
      // number without a folder is passed over silently; a folder without its version file is
      // reported as not found.
      for (int n = 1; n <= 999; ++n) {
        const std::string empresa = D + "\\" + std::to_string(n);
        const fs::path localEmpresa = caminhoLocalDesktop(empresa);
        if (!localEmpresa.empty() && fs::is_directory(localEmpresa, ec)) verificar(empresa + "\\versoes.qd");
      }
    }
    tsRelatorio.push_back("");
    tsRelatorio.push_back("");
  }

  std::string bytes;
  // The lines are kept in UTF-8 until here, where they become Windows-1252 with CRLF endings.
  for (const auto& linha : tsRelatorio) bytes += plat::cp1252::fromUtf8(linha) + "\r\n";
  const fs::path arquivo = pastaPrograma_ / "conversoes.txt";
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f << bytes;
  // Closed before the test so that an error in flushing the last bytes also shows in the stream's
  // state.
  f.close();
  if (!f) throw plat::Exception("Erro gravando arquivo:" + arquivo.string());
  return arquivo;
}
