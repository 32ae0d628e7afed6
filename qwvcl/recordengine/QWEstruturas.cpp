/*
 * Parses structure files into plain records, proves each one on a trial table and keeps the
 * accepted ones in a shared map from which real tables are built. ler turns text into an
 * Estrutura, aplicar replays it through the table's setters, and lerVerificada joins the two and
 * adds the checks. carregarEstruturas must have installed a name before definirPelaEstrutura can
 * use it. The map is guarded by a mutex, and installed structures are const and shared, so tables
 * can be built from them without holding the lock.
 */
#include "qwvcl/recordengine/QWEstruturas.h"

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/NomesTiposCampos.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVerificaDefinicao.h"
#include "qwvcl/recordengine/TextoDefinicao.h"

namespace {

struct CampoEstrutura {
  std::string nome;
  QWTiposCampos tipo = qwTexto;
  int tamanho = 0;  // 0: the type's own
  int elementos = 0;
  std::vector<std::string> opcoes;
};

struct IndiceEstrutura {
  std::string nome;
  int id = 0;
  std::string campos;
  bool chave = true;
};

struct Estrutura {
  std::string arquivoOrigem;
  std::string tabela, nomeEstrutura, arquivoEstrutura, campoChave, opcao, consulta;
  TiposDiretorios pasta = tdSecundario;
  // -1 means the file declares no size, and the record length is then not compared.
  int tamanho = -1;
  bool naoConfirmada = false;
  std::vector<CampoEstrutura> campos;
  std::vector<IndiceEstrutura> indices;
};

// Must follow the order of TiposDiretorios, because ler casts the position found here straight to
// that type.
constexpr const char* kNomesPastas[] = {"tdExplicito", "tdPrincipal", "tdSecundario", "tdSecundarioMovel",
                                        "tdDadosGerais"};

// lerVerificada recognises errors raised here by the start of this message, so its wording and
// that test must change together.
[[noreturn]] void invalida(const std::string& arquivo, const std::string& motivo) {
  throw plat::Exception("Estrutura inv\u00e1lida em '" + arquivo + "': " + motivo);
}

// Splits a line at blanks; a double-quoted stretch keeps its blanks (the
// quotes themselves are dropped), so a display name may end in a blank.
bool tokens(const std::string& linha, std::vector<std::string>& saida) {
  saida.clear();
  std::string atual;
  // temToken tells an empty quoted token from no token: "" yields an empty string, while a run of
  // blanks yields nothing.
  bool temToken = false, aspas = false;
  for (char c : linha) {
    if (c == '"') {
      aspas = !aspas;
      temToken = true;
    } else if (!aspas && (c == ' ' || c == '\t')) {
      if (temToken) saida.push_back(atual);
      atual.clear();
      temToken = false;
    } else {
      atual += c;
      temToken = true;
    }
  }
  if (temToken) saida.push_back(atual);
  return !aspas;
}

// Accepts zero and up; a negative value or text that is not a number is refused with its line
// number.
int inteiro(const std::string& texto, const std::string& arquivo, int linha) {
  const auto v = plat::toInt(texto);
  if (!v || *v < 0) invalida(arquivo, "linha " + std::to_string(linha) + ": n\u00famero inv\u00e1lido '" + texto + "'");
  return *v;
}

template <std::size_t N>
int nomeEmLista(const char* const (&nomes)[N], const std::string& texto) {
  for (std::size_t i = 0; i < N; ++i)
    if (texto == nomes[i]) return static_cast<int>(i);
  return -1;
}

Estrutura ler(const std::string& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) invalida(arquivo, "n\u00e3o foi poss\u00edvel ler o arquivo");
  Estrutura e;
  e.arquivoOrigem = arquivo;
  std::string linha;
  std::vector<std::string> t;
  int numero = 0;
  while (std::getline(f, linha)) {
    ++numero;
    // The file is opened in binary mode, so lines ending in CR LF still carry the CR.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const std::string onde = "linha " + std::to_string(numero) + ": ";
    if (!tokens(linha, t)) invalida(arquivo, onde + "aspas sem fim");
    if (t.empty() || t[0][0] == '#') continue;
    const std::string& chave = t[0];
    // Demands exactly n values after the keyword, so a name with blanks must be quoted: table
    // Contas Pagar has two values and is refused.
    auto valor = [&](std::size_t n) -> const std::string& {
      if (t.size() != n + 1) invalida(arquivo, onde + "'" + chave + "' pede " + std::to_string(n) + " valor(es)");
      return t[1];
    };
    if (chave == "table") {
      e.tabela = valor(1);
    } else if (chave == "structure") {
      e.nomeEstrutura = valor(1);
    } else if (chave == "structurefile") {
      e.arquivoEstrutura = valor(1);
    } else if (chave == "key") {
      e.campoChave = valor(1);
    } else if (chave == "option") {
      e.opcao = valor(1);
    } else if (chave == "browse") {
      e.consulta = valor(1);
    } else if (chave == "folder") {
      const int k = nomeEmLista(kNomesPastas, valor(1));
      if (k < 0) invalida(arquivo, onde + "pasta desconhecida '" + t[1] + "'");
      e.pasta = static_cast<TiposDiretorios>(k);
    } else if (chave == "size") {
      e.tamanho = inteiro(valor(1), arquivo, numero);
    } else if (chave == "unconfirmed") {
      e.naoConfirmada = true;  // the rest of the line says why
    } else if (chave == "field" || chave == "index") {
      const bool campo = chave == "field";
      // The counts include the keyword: a field needs name and type, an index needs name, number
      // and key fields.
      if (t.size() < (campo ? 3u : 4u)) invalida(arquivo, onde + "'" + chave + "' incompleto");
      std::size_t resto = campo ? 3 : 4;
      CampoEstrutura c;
      IndiceEstrutura ind;
      if (campo) {
        c.nome = t[1];
        const int tipo = nomeEmLista(NomesTiposCampos, t[2]);
        if (tipo < 0) invalida(arquivo, onde + "tipo desconhecido '" + t[2] + "'");
        c.tipo = static_cast<QWTiposCampos>(tipo);
      } else {
        ind.nome = t[1];
        ind.id = inteiro(t[2], arquivo, numero);
        ind.campos = t[3];
      }
      // What remains are attributes, either bare words or name=value. For size=30, nome is size
      // and v is 30; the tests on igual keep a bare size or a repeats=1 from passing.
      for (; resto < t.size(); ++resto) {
        const std::string& a = t[resto];
        const auto igual = a.find('=');
        const std::string nome = a.substr(0, igual);
        const std::string v = igual == std::string::npos ? std::string() : a.substr(igual + 1);
        if (nome == "unconfirmed" && igual == std::string::npos) {
          e.naoConfirmada = true;
        } else if (campo && nome == "size" && igual != std::string::npos) {
          c.tamanho = inteiro(v, arquivo, numero);
        } else if (campo && nome == "elements" && igual != std::string::npos) {
          c.elementos = inteiro(v, arquivo, numero);
        } else if (campo && nome == "options" && igual != std::string::npos) {
          c.opcoes = plat::split(v, ';');
        } else if (!campo && nome == "repeats" && igual == std::string::npos) {
          ind.chave = false;
        } else {
          invalida(arquivo, onde + "atributo desconhecido '" + a + "'");
        }
      }
      if (campo)
        e.campos.push_back(std::move(c));
      else
        e.indices.push_back(std::move(ind));
    } else {
      invalida(arquivo, onde + "palavra desconhecida '" + chave + "'");
    }
  }
  if (e.tabela.empty()) invalida(arquivo, "falta a linha 'table'");
  if (e.campos.empty()) invalida(arquivo, "nenhum campo");
  return e;
}

// Builds the table; the setters' own refusals become the file's error.
void aplicar(const Estrutura& e, QWTable& t) {
  t.setArquivo(e.tabela);
  t.setNomeEstrutura(e.nomeEstrutura);
  if (!e.arquivoEstrutura.empty()) t.setNomeArquivoEstrutura(e.arquivoEstrutura);
  t.DiretorioTipo = e.pasta;
  t.NomeOpcao = e.opcao;
  for (const auto& c : e.campos) {
    QWDefineCampos& d = t.CamposDef.Add().setNome(c.nome).setTipo(c.tipo).setRequerido(false);
    // Zero stands for not given, so the field keeps the size it had after setTipo.
    if (c.tamanho != 0) d.setTamanho(c.tamanho);
    if (c.elementos != 0) d.setElementos(c.elementos);
    if (!c.opcoes.empty()) d.setOpcoes(c.opcoes);
  }
  // Each chain finishes before the next Add, so the duplicate checks see the final names and
  // numbers of the earlier indexes. A number of 0 parses but is refused by setIDIndice.
  for (const auto& i : e.indices)
    t.IndicesDef.Add().setNome(i.nome).setCampos(i.campos).setChave(i.chave).setIDIndice(i.id);
  t.setCampoChave(e.campoChave);
  t.setIndiceConsulta(e.consulta);
  t.EstruturaNaoConfirmada = e.naoConfirmada;
  // Must come last: it ends the loading state in which the properties above are set.
  t.Loaded();
}

// Builds a throwaway table to run the checks; only the parsed Estrutura survives, and
// definirPelaEstrutura applies it again to each real table.
std::shared_ptr<const Estrutura> lerVerificada(const std::string& arquivo) {
  auto e = std::make_shared<Estrutura>(ler(arquivo));
  QWTable t("TB" + e->tabela);
  try {
    aplicar(*e, t);
  } catch (const plat::Exception& x) {
    invalida(arquivo, x.what());
  }
  const auto recusas = QWVerificaDefinicao(t);
  if (!recusas.empty()) invalida(arquivo, recusas.front().onde + ": " + recusas.front().mensagem);
  if (!e->campoChave.empty() && t.CamposDef.getPosicaoCampo(e->campoChave) < 0)
    invalida(arquivo, "campo chave '" + e->campoChave + "' n\u00e3o encontrado");
  try {
    // Indexes built by aplicar keep the default permanent_ = true, so a key field the table lacks
    // throws here.
    t.IndicesDef.atualizarIndices();
    const int tamanho = t.getTamanhoRegistro();
    if (e->tamanho >= 0 && tamanho != e->tamanho)
      invalida(arquivo, "registro de " + std::to_string(tamanho) + " bytes, declarado " + std::to_string(e->tamanho));
  } catch (const plat::Exception& x) {
    // The size error above is thrown inside this try and already names the file; the prefix test
    // lets it pass unwrapped. The prefix stops before the accented letter.
    if (std::string(x.what()).rfind("Estrutura inv", 0) == 0) throw;
    invalida(arquivo, x.what());
  }
  return e;
}

// Guards the map of installed structures, which is keyed by qwre::chaveNome of the name.
std::mutex mutexEstruturas;
std::map<std::string, std::shared_ptr<const Estrutura>>& estruturas() {
  static std::map<std::string, std::shared_ptr<const Estrutura>> m;
  return m;
}
std::atomic<bool> aceitarNaoConfirmadas{false};

// Returns a shared owner, so a structure being applied stays alive even if carregarEstruturas
// replaces the map meanwhile.
std::shared_ptr<const Estrutura> instalada(const std::string& nome) {
  std::lock_guard<std::mutex> l(mutexEstruturas);
  const auto it = estruturas().find(qwre::chaveNome(nome));
  return it == estruturas().end() ? nullptr : it->second;
}

bool existeArquivo(const std::string& arquivo) { return std::ifstream(arquivo).good(); }

// An empty folder stays empty, so the path is relative to the working directory instead of the
// root.
std::string comBarra(const std::string& pasta) { return pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/"; }

}  // namespace

std::string verificarArquivoEstrutura(const std::string& arquivo) { return lerVerificada(arquivo)->tabela; }

void carregarEstruturas(const std::vector<std::string>& nomes, const std::string& pastaEmbutida,
                        const std::string& pastaSubstituta) {
  // Collected apart first: if one file is refused, the exception leaves the installed map
  // untouched. The lock is then held only for the swap, not while files are read.
  std::map<std::string, std::shared_ptr<const Estrutura>> novas;
  for (const auto& nome : nomes) {
    std::string arquivo;
    if (!pastaSubstituta.empty() && existeArquivo(comBarra(pastaSubstituta) + nome + ".estrutura"))
      arquivo = comBarra(pastaSubstituta) + nome + ".estrutura";
    else if (existeArquivo(comBarra(pastaEmbutida) + nome + ".estrutura"))
      arquivo = comBarra(pastaEmbutida) + nome + ".estrutura";
    else
      throw plat::Exception("Estrutura '" + nome + "' n\u00e3o encontrada em '" + pastaEmbutida + "'");
    novas[qwre::chaveNome(nome)] = lerVerificada(arquivo);
  }
  std::lock_guard<std::mutex> l(mutexEstruturas);
  estruturas() = std::move(novas);
}

void definirPelaEstrutura(QWTable& t, const std::string& nome) {
  const auto e = instalada(nome);
  if (!e) throw plat::Exception("Estrutura '" + nome + "' n\u00e3o carregada.");
  aplicar(*e, t);
}

std::string arquivoDaEstrutura(const std::string& nome) {
  const auto e = instalada(nome);
  return e ? e->arquivoOrigem : std::string();
}

void setAceitarEstruturasNaoConfirmadas(bool aceitar) { aceitarNaoConfirmadas = aceitar; }
bool getAceitarEstruturasNaoConfirmadas() { return aceitarNaoConfirmadas; }
