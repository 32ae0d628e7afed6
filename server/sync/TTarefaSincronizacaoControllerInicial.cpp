// The initial synchronisation of the task: the whole run over
// tb_sincronizacao, the per-company form the client drives (getCampos, then
// propagarSincInicialPorEmpresa), and the change-list clean-up of both.
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/model/TSincCampos.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDados.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

namespace {

using S = SistemaCadastro;

// Where systems disagree, the first reader to fill a field wins. GEQW has no
// initial reader.
constexpr S kOrdemLeitores[] = {S::EFQW, S::DPQW, S::SCQW, S::ATQW};
// Origin priority: EFQW, DPQW, SCQW, ATQW; GEQW is never the origin.
constexpr S kOrdemOrigem[] = {S::EFQW, S::DPQW, S::SCQW, S::ATQW};
// Each writer in this list runs for a company, the origin's own system included:
// gravarSincronizacaoInicial does not take the origin out.
constexpr S kOrdemEscritores[] = {S::EFQW, S::DPQW, S::SCQW, S::ATQW, S::GEQW};
// The systems a base may give precedence to.
constexpr S kSistemasBase[] = {S::EFQW, S::DPQW, S::SCQW};

// The suffix of the system's columns in a tb_sincronizacao row (TSincronizacao).
std::string sufixoLinha(S sistema) {
  switch (sistema) {
    case S::ATQW: return "AT";
    case S::DPQW: return "DP";
    case S::EFQW: return "EF";
    case S::SCQW: return "SC";
    case S::GEQW: break;
  }
  // The suffix completes the column names: for DPQW the run reads "baseDP" and "codEmpresaDP".
  // GEQW leaves the switch and ends here, so every path returns a value.
  return "GE";
}

// Must run after the last reader. The readers fill only empty fields, so a Nome copied into
// NomeFantasia too early would keep out the real trade name held by a later system.
void nomesPadrao(TDados& d) {
  if (d.NomeExtenso.empty()) d.NomeExtenso = d.Nome;
  if (d.NomeFantasia.empty()) d.NomeFantasia = d.Nome;
}

// Case does not matter: "true" and "True" both count. Other text, such as "1" or an empty value,
// counts as not marked.
bool marcaVerdadeira(const mjson::Json& linha, const char* chave) {
  return plat::utf8::upper(mjson::valorTexto(mjson::parObrigatorio(linha, chave))) == "TRUE";
}

}  // namespace

// The base system reaches the run through sistemaBaseSincIni, so it is stored before
// executarSincronizacaoInicial is called.
bool TTarefaSincronizacaoController::iniciarSincronizacaoInicial(const std::string& sistemaBase) {
  sistemaBaseSincIni = sistemaBase;
  try {
    executarSincronizacaoInicial();
  } catch (const std::exception& e) {
    // The callers take true as "the run was done", whatever became of it;
    // the log tells what ended it.
    try {
      inserirLog(e.what(), 10001);
    } catch (const std::exception&) {
      // The log itself failed: there is nowhere left to tell it.
    }
  }
  return true;
}

// Holds the mutex shared with propagarSincInicialPorEmpresa for the whole run, so the two do not
// write at the same time. An exception leaves through here to iniciarSincronizacaoInicial, and the
// lock is released on the way.
void TTarefaSincronizacaoController::executarSincronizacaoInicial() {
  const std::lock_guard trava(mutexSincronizacao());
  inserirLog("Processo de Sincronização Inicial, iniciado.", 10002);
  const auto linhas = TPersisteSincronizacao().getEmpresasSincronizacao("cnpj");
  // Stays empty when the given base is none of the three in kSistemasBase, "ATQW" for instance.
  // The readers then run in their plain order.
  std::optional<SistemaCadastro> primeiro;
  for (const SistemaCadastro s : kSistemasBase)
    if (sistemaBaseSincIni == getSiglaSistema(s)) primeiro = s;

  // Gathers the change-list lines of the companies written in this run; they are taken out in one
  // pass after the loop, so each list file is rewritten at most once.
  LinhasPorSistema escritas;
  comPastasRestauradas([&] {
    for (std::size_t i = 0; i < mjson::tamanho(*linhas); ++i) {
      const mjson::Json& linha = mjson::item(*linhas, i);
      const std::string cnpj = mjson::valorTexto(mjson::parObrigatorio(linha, "cnpj"));
      inserirLog("Processando empresa " + cnpj, 10002);
      // Either mark alone is enough to pass the company over. Its lines do not enter escritas and
      // so stay in the lists.
      if (marcaVerdadeira(linha, "sincronizar") || marcaVerdadeira(linha, "sincronizacaoInicial")) continue;

      BasesEmpresa bases;
      for (const SistemaCadastro s : kSistemasCadastro) {
        bases.base[s] = mjson::valorTexto(mjson::parObrigatorio(linha, "base" + sufixoLinha(s)));
        bases.codigo[s] = mjson::valorTexto(mjson::parObrigatorio(linha, "codEmpresa" + sufixoLinha(s)));
      }
      TDados dados;
      // With "DPQW" as base the order is DPQW, EFQW, SCQW, ATQW. A Nome found in DPQW then stands,
      // while a Cep that is empty there is taken from EFQW if it has one.
      if (primeiro) lerDadosIniciais(*primeiro, bases.base[*primeiro], bases.codigo[*primeiro], dados);
      // An empty optional is unequal to every system, so without a base all four readers run. With
      // one, the comparison keeps it from being read twice.
      for (const SistemaCadastro s : kOrdemLeitores)
        if (s != primeiro) lerDadosIniciais(s, bases.base[s], bases.codigo[s], dados);
      nomesPadrao(dados);
      // False means that no system could be the origin. The company stays unmarked and keeps its
      // lines in the change lists.
      if (!gravarSincronizacaoInicial(dados, bases)) continue;
      marcarEmpresaSincronizada(cnpj);
      adicionarLinhas(escritas, cnpj, bases);
    }
  });
  // The lists still carry the changes of the companies skipped here, which
  // the scheduled task has to write; only the lines just written go.
  removerLinhas(escritas);
  inserirLog("Processo de Sincronização Inicial, concluído.", 10002);
}

// Picks the origin, completes dados with its group and code, then calls each writer. The caller
// has to wrap this in comPastasRestauradas, since the writers move the folders.
bool TTarefaSincronizacaoController::gravarSincronizacaoInicial(TDados& dados, const BasesEmpresa& bases) {
  std::optional<SistemaCadastro> origem;
  for (const SistemaCadastro s : kOrdemOrigem) {
    // A marker stands in place of a group, so that system cannot be the origin. With a marker in
    // EFQW and base "G1" in DPQW, DPQW becomes the origin and Grupo is "G1".
    if (sincronizacao::ehMarcador(bases.base[s])) continue;
    origem = s;
    break;
  }
  if (!origem) return false;
  dados.SistemaOrigem = origem;
  dados.Grupo = bases.base[*origem];
  dados.CodigoEmpresa = mjson::inteiroObrigatorio(mjson::Json(bases.codigo[*origem]));
  // One failed writer does not stop the others. It is reported with the company's name and
  // inscription, and the result is still true.
  for (const SistemaCadastro s : kOrdemEscritores)
    if (!sincronizar(s, dados))
      inserirMsgErroSincronizacao(*this, getSiglaSistema(s), dados.Nome, dados.InscricaoFederal);
  return true;
}

// Builds from single queries the same structure that the whole run takes from a table row, so
// gravarSincronizacaoInicial and adicionarLinhas work alike for both forms. The queries take the
// system's name in lower case, "dpqw" for example.
TTarefaSincronizacaoController::BasesEmpresa TTarefaSincronizacaoController::consultarBases(const std::string& cnpj) {
  BasesEmpresa r;
  for (const SistemaCadastro s : kSistemasCadastro) {
    const std::string chave = plat::utf8::lower(getSiglaSistema(s));
    r.base[s] = TPersisteSincronizacao().getBaseSistema(chave, cnpj);
    r.codigo[s] = TPersisteSincronizacao().getCodigoEmpresaSistema(chave, cnpj);
  }
  return r;
}

// Call only after gravarSincronizacaoInicial returned true; both forms of the run do so.
void TTarefaSincronizacaoController::marcarEmpresaSincronizada(const std::string& cnpj) {
  TPersisteSincronizacao persiste;
  persiste.marcarSincronizacaoInicial(cnpj);
  persiste.marcarSincronizar(cnpj);
}

// ---- the per-company form

mjson::JsonPtr TTarefaSincronizacaoController::getCampos(const std::string& siglaSistema, const std::string& cnpj) {
  // The comparison is exact, and whatever is neither "EFQW" nor "DPQW" is answered from SCQW.
  if (siglaSistema == "EFQW") return getCamposSistema(SistemaCadastro::EFQW, cnpj);
  if (siglaSistema == "DPQW") return getCamposSistema(SistemaCadastro::DPQW, cnpj);
  return getCamposSistema(SistemaCadastro::SCQW, cnpj);
}

// The array is empty when the base is a marker, otherwise it holds one object. If lerDadosIniciais
// finds nothing to read, that object still carries system, group and code, with the other fields
// as TDados starts them.
mjson::JsonPtr TTarefaSincronizacaoController::getCamposSistema(SistemaCadastro sistema, const std::string& cnpj) {
  auto r = mjson::novoArray();
  const std::string sigla = getSiglaSistema(sistema);
  const std::string chave = plat::utf8::lower(sigla);
  const std::string base = TPersisteSincronizacao().getBaseSistema(chave, cnpj);
  if (sincronizacao::ehMarcador(base)) return r;
  const std::string codigo = TPersisteSincronizacao().getCodigoEmpresaSistema(chave, cnpj);
  TDados d;
  comPastasRestauradas([&] { lerDadosIniciais(sistema, base, codigo, d); });

  TSincCampos c;
  c.setSistema(sigla);
  c.setGrupo(base);
  c.setCodigoEmpresa(codigo);
  c.setInscricaoFederal(d.InscricaoFederal);
  c.setInscricaoEstadual(d.InscricaoEstadual);
  c.setInscricaoMunicipal(d.InscricaoMunicipal);
  c.setNome(d.Nome);
  c.setNomeExtenso(d.NomeExtenso);
  c.setNomeFantasia(d.NomeFantasia);
  c.setLogradouro(d.Logradouro);
  c.setNumero(d.Numero);
  c.setEndereco(d.Endereco);
  c.setComplemento(d.Complemento);
  c.setBairro(d.Bairro);
  c.setCep(d.Cep);
  c.setCodigoIbge(d.CodigoIbge);
  c.setCodigoFederal(d.CodigoFederal);
  c.setCidade(d.Cidade);
  c.setEstado(d.Estado);
  c.setTelefone(d.Telefone);
  c.setEmail(d.Email);
  c.setWeb(d.Web);
  // Dates travel as signed 32-bit integers; propagarSincInicialPorEmpresa casts them back to the
  // unsigned form TDados keeps.
  c.setDataBaixa(static_cast<int32_t>(d.DataBaixa));
  c.setMotivoBaixa(d.MotivoBaixa);
  c.setDataAlteracaoOrgaoRegistro(static_cast<int32_t>(d.DataAlteracaoOrgaoRegistro));
  c.setInscricaoOrgaoRegistro(d.InscricaoOrgaoRegistro);
  c.setTipoOrgaoRegistro(d.TipoOrgaoRegistro);
  c.setChancelaOrgaoRegistro(d.ChancelaOrgaoRegistro);
  c.setProtocoloOrgaoRegistro(d.ProtocoloOrgaoRegistro);
  mjson::arrayAdd(*r, c.toJSON());
  return r;
}

// Writes the values the client sends instead of reading the systems again. Only the first element
// of the array is used, and the order is fixed: write, mark, then remove the change-list lines.
void TTarefaSincronizacaoController::propagarSincInicialPorEmpresa(const mjson::Json& jsDados) {
  const std::lock_guard trava(mutexSincronizacao());
  inserirLog("Processo de Sincronização Inicial, iniciado.", 10002);
  const mjson::Json& e = mjson::item(jsDados, 0);
  auto texto = [&](const char* chave) { return mjson::valorTexto(mjson::parObrigatorio(e, chave)); };
  auto data = [&](const char* chave) {
    return static_cast<uint32_t>(mjson::inteiroObrigatorio(mjson::parObrigatorio(e, chave)));
  };
  TDados d;
  d.InscricaoFederal = texto("inscricaoFederal");
  inserirLog("Processando empresas CNPJ: " + d.InscricaoFederal, 10002);
  d.InscricaoEstadual = texto("inscricaoEstadual");
  d.InscricaoMunicipal = texto("inscricaoMunicipal");
  d.Nome = texto("nome");
  d.NomeExtenso = texto("nomeExtenso");
  d.NomeFantasia = texto("nomeFantasia");
  d.Logradouro = texto("logradouro");
  d.Endereco = texto("endereco");
  d.Numero = texto("numero");
  d.Complemento = texto("complemento");
  d.Bairro = texto("bairro");
  d.Cep = texto("cep");
  d.CodigoIbge = texto("codigoIbge");
  d.CodigoFederal = texto("codigoFederal");
  d.Cidade = texto("cidade");
  d.Estado = texto("estado");
  d.Telefone = texto("telefone");
  d.Email = texto("email");
  d.Web = texto("web");
  d.DataBaixa = data("dataBaixa");
  d.MotivoBaixa = texto("motivoBaixa");
  d.DataAlteracaoOrgaoRegistro = data("dataAlteracaoOrgaoRegistro");
  d.TipoOrgaoRegistro = texto("tipoOrgaoRegistro");
  d.InscricaoOrgaoRegistro = texto("inscricaoOrgaoRegistro");
  d.ChancelaOrgaoRegistro = texto("chancelaOrgaoRegistro");
  d.ProtocoloOrgaoRegistro = texto("protocoloOrgaoRegistro");
  nomesPadrao(d);

  // Groups and codes come from the stored synchronisation data, looked up by inscription; nothing
  // of that kind is taken from the JSON.
  const BasesEmpresa bases = consultarBases(d.InscricaoFederal);
  bool gravou = false;
  comPastasRestauradas([&] { gravou = gravarSincronizacaoInicial(d, bases); });
  // Without an origin nothing was written, so there are no marks, no clean-up and no closing log
  // entry.
  if (!gravou) return;
  marcarEmpresaSincronizada(d.InscricaoFederal);
  removerLinhasAlteracoes(d.InscricaoFederal);
  inserirLog("Processo de Sincronização Inicial, concluído.", 10002);
}

// ---- the change lists

void TTarefaSincronizacaoController::excluirArquivosAlteracoes() {
  // The path does not mention s. Only existeArquivoAlteracoes receives the system, while the path
  // comes from the members Caminho and ArqAltecoesSistemas, so keep the call directly before it.
  for (const SistemaCadastro s : kSistemasCadastro)
    if (existeArquivoAlteracoes(s))
      plat::removeFile(plat::resolveFileName(sincronizacao::local(Caminho + ArqAltecoesSistemas)));
}

void TTarefaSincronizacaoController::removerLinhasAlteracoes(const std::string& cnpj) {
  LinhasPorSistema linhas;
  adicionarLinhas(linhas, cnpj, consultarBases(cnpj));
  removerLinhas(linhas);
}

void TTarefaSincronizacaoController::adicionarLinhas(LinhasPorSistema& linhas, const std::string& cnpj,
                                                     const BasesEmpresa& bases) {
  // Builds the line form that lerEmpresa takes apart: "G1*12" for a company, "G1*12|" followed by
  // the inscription for GEQW.
  for (const SistemaCadastro s : kSistemasCadastro)
    linhas[s].insert(bases.base[s] + "*" + bases.codigo[s] + (s == SistemaCadastro::GEQW ? "|" + cnpj : std::string()));
}

// Matching is by the whole line, so a line that differs in case or spacing stays. With "G1*12",
// "G1*15", "G1*12" in the file and "G1*12" to remove, both copies go and "G1*15" remains.
void TTarefaSincronizacaoController::removerLinhas(const LinhasPorSistema& remover) {
  for (const SistemaCadastro s : kSistemasCadastro) {
    if (remover[s].empty() || !existeArquivoAlteracoes(s)) continue;
    const std::string arquivo = plat::resolveFileName(sincronizacao::local(Caminho + ArqAltecoesSistemas));
    const auto bytes = plat::readFileBytes(arquivo);
    if (!bytes) continue;
    // decodeLines sets the encoding it found and encodeLines gets it back, so the rewritten file
    // keeps it.
    plat::TextEncoding encoding{};
    std::vector<std::string> restantes;
    bool removeu = false;
    for (auto& linha : plat::decodeLines(*bytes, encoding)) {
      if (remover[s].count(linha)) {
        removeu = true;
        continue;
      }
      restantes.push_back(std::move(linha));
    }
    // A list with no lines left is deleted, even if it was already empty. Otherwise the file is
    // rewritten only when a line was removed, and atomically, so a reader does not meet a
    // half-written list.
    if (restantes.empty())
      plat::removeFile(arquivo);
    else if (removeu)
      plat::writeFileAtomic(arquivo, plat::encodeLines(restantes, encoding));
  }
}
