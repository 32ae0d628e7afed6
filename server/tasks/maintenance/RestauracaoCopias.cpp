/*
 * Decides whether a backup archive may be restored and where it goes, and starts the separate tool
 * when the copy is a database dump. Paths arrive as Windows-form text and pass through
 * caminhoLocalDesktop before the disk is touched; an empty result means no local folder stands for
 * them. The checks stop at the first refusal by throwing ErroRestauracao, whose Foco names the
 * control to return to. verificarPedido turns the operator's request into a TDestinoRestauracao,
 * using the small helpers for existence, digits and item codes. The functions share no state, so
 * the caller sets their order.
 */
#include "server/tasks/maintenance/RestauracaoCopias.h"

#include <algorithm>
#include <set>

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/TQuery.h"

namespace fs = std::filesystem;

namespace restauracao {

namespace {

// A path with no local equivalent counts as missing. The error_code form keeps a disk error from
// throwing; it answers false instead.
bool existe(const std::string& caminho) {
  const fs::path local = caminhoLocalDesktop(caminho);
  std::error_code ec;
  return !local.empty() && fs::exists(local, ec);
}

// Both separators are accepted, since the path may be Windows form or local. A text with neither
// is returned whole.
std::string nomeDoArquivo(const std::string& caminho) {
  const auto barra = caminho.find_last_of("\\/");
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// A number of decimal digits only; -1 otherwise.
int32_t numero(const std::string& texto) {
  // Nine digits at most keeps n within 999999999, which fits int32_t, so the multiplication below
  // cannot overflow. Empty text is refused here, because the loop would otherwise answer 0 for it.
  if (texto.empty() || texto.size() > 9) return -1;
  int32_t n = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string validarArquivo(const std::string& arquivo, std::string sigla) {
  if (!existe(arquivo)) throw ErroRestauracao("'Arquivo' não encontrado.", Foco::Origem);
  const std::string nome = plat::utf8::upper(nomeDoArquivo(arquivo));
  // With no system given, the prefix is taken from the name itself and must be in the list. A
  // system passed by the caller skips that list and is tested only against the name's beginning.
  if (sigla.empty()) {
    sigla = nome.substr(0, 4);
    static const std::set<std::string> sistemas = {"ATQW", "DPQW", "GEQW", "EFQW", "SCQW"};
    if (!sistemas.count(sigla)) throw ErroRestauracao("'Arquivo' não é válido.", Foco::Origem);
  }
  sigla = plat::utf8::upper(sigla);
  // The last dot decides: "ATQW.01.QWB" yields ".QWB" and passes, while a name without a dot
  // yields an empty extension and is refused.
  const auto ponto = nome.rfind('.');
  const std::string extensao = ponto == std::string::npos ? std::string() : nome.substr(ponto);
  if (nome.rfind(sigla, 0) != 0 || extensao != ".QWB")
    throw ErroRestauracao("'Arquivo' não é válido para este sistema.", Foco::Origem);
  return sigla;
}

int32_t codigoDoItem(const std::string& item) {
  // The last hyphen is used because the description may hold others: "Alfa-Beta-12" gives 12.
  // "Alfa-" leaves an empty text, which numero answers with -1.
  const auto traco = item.rfind('-');
  return numero(traco == std::string::npos ? item : item.substr(traco + 1));
}

std::string textoInformacao(int32_t data, const std::string& grupo) {
  // The date is a yyyymmdd number taken apart by division: for 20240305, % 100 gives 5, / 100 %
  // 100 gives 3 and / 10000 gives 2024, shown as 05/03/2024. This lambda pads day and month to two
  // digits.
  const auto dois = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return "Cópia gerada em: " + dois(data % 100) + "/" + dois(data / 100 % 100) + "/" + std::to_string(data / 10000) +
         "  Grupo de Trabalho: " + grupo;
}

std::vector<std::string> gruposExistentes(const std::string& pastaSistema) {
  std::vector<std::string> grupos{kSelecionarGrupo};
  const fs::path local = caminhoLocalDesktop(pastaSistema);
  std::error_code ec;
  if (local.empty()) return grupos;
  // A folder that cannot be opened sets ec and ends the loop at once, leaving just the first fixed
  // entry. increment(ec) is used instead of ++ so that a failure midway ends the listing without
  // throwing.
  for (fs::directory_iterator it(local, ec), fim; !ec && it != fim; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string nome = plat::utf8::upper(it->path().filename().string());
    if (nome != "SISTEMA") grupos.push_back(nome);
  }
  return grupos;
}

void gravarOrigensRecentes(const std::string& pasta, const std::string& atual, const std::vector<std::string>& itens) {
  const fs::path local = caminhoLocalDesktop(pasta);
  if (local.empty()) return;
  std::string texto = plat::cp1252::fromUtf8(atual) + "\r\n";
  const std::string chave = plat::utf8::upper(atual);
  // The limit counts items looked at, not lines written. If the current text is among the first
  // five, the file gets 1 + 4 lines; if not, 1 + 5.
  for (std::size_t i = 0; i < itens.size() && i < 5; ++i)
    if (plat::utf8::upper(itens[i]) != chave) texto += plat::cp1252::fromUtf8(itens[i]) + "\r\n";
  // Written beside and renamed over: a write cut short keeps the old list.
  plat::writeFileAtomic(local / "LSTORGRT.QD", texto);
}

// A new group takes precedence: when both groups are filled in, the existing one is ignored and no
// confirmation is asked. The confirmation comes before the code and company checks, so a request
// the operator has confirmed can still be refused.
TDestinoRestauracao verificarPedido(const TPedidoRestauracao& p, const std::function<bool()>& confirmarGrupoExistente) {
  if (p.arquivo.empty()) throw ErroRestauracao("Informe 'Arquivo' de origem.", Foco::Origem);
  if (!existe(p.arquivo)) throw ErroRestauracao("'Arquivo' de origem não encontrado.", Foco::Origem);

  TDestinoRestauracao destino;
  if (p.grupoExistente.empty() && p.novoGrupo.empty())
    throw ErroRestauracao("Informe o Novo Grupo de Trabalho, ou selecione um existente.", Foco::NovoGrupo);
  if (p.novoGrupo.empty()) {
    if (!confirmarGrupoExistente()) throw ErroRestauracao("Restauração interrompida.", Foco::Nenhum);
    destino.pastaGrupo = p.pastaSistema + p.grupoExistente + "\\";
  } else {
    // The name becomes a folder of the system: one plain name, nothing more.
    if (!plat::isPlainName(p.novoGrupo))
      throw ErroRestauracao("Erro criando 'Novo Grupo de Trabalho'.", Foco::NovoGrupo);
    destino.pastaGrupo = p.pastaSistema + p.novoGrupo + "\\";
    // Tested before the trial creation because create_directories also answers false for a folder
    // that exists, and the operator would then get the general creation error.
    if (existe(p.pastaSistema + p.novoGrupo))
      throw ErroRestauracao("'Novo Grupo de Trabalho' já existe.", Foco::NovoGrupo);
    // Created and removed at once: only whether it can be made counts here.
    const fs::path local = caminhoLocalDesktop(p.pastaSistema + p.novoGrupo);
    std::error_code ec;
    if (local.empty() || !fs::create_directories(local, ec))
      throw ErroRestauracao("Erro criando 'Novo Grupo de Trabalho'.", Foco::NovoGrupo);
    fs::remove(local, ec);
  }

  if (!p.novoCodigo.empty()) {
    // Text that is not a number comes back as -1, is raised to 0 and fails the same range test as
    // "0" or "1000". Leading zeros pass: "007" becomes 7.
    const int32_t codigo = std::max(numero(p.novoCodigo), 0);
    if (codigo < 1 || codigo > 999)
      throw ErroRestauracao("Informe 'Novo Código de Empresa' entre '1' e '999'.", Foco::NovoCodigo);
    // Counting starts after the first item, the general data, so {true, true, false} counts one
    // company and a new code is allowed. The min keeps the start from passing the end when the
    // list is empty.
    const auto marcadas =
        std::count(p.marcadas.begin() + std::min<std::size_t>(1, p.marcadas.size()), p.marcadas.end(), true);
    if (marcadas >= 2)
      throw ErroRestauracao("'Novo Código de Empresa' não deve ser informado quando selecionado mais de uma empresa.",
                            Foco::NovoCodigo);
    // pastaGrupo already ends in a backslash, so code 12 is looked up as a folder or file named
    // "12" directly inside the group.
    if (existe(destino.pastaGrupo + std::to_string(codigo)))
      throw ErroRestauracao("'Novo Código de Empresa' já existe.", Foco::NovoCodigo);
    destino.novoCodigo = codigo;
  }

  bool diferente = false;
  // Stops at the shorter of the two lists, so an item without a matching check mark is treated as
  // unchecked.
  for (std::size_t i = 0; i < p.empresas.size() && i < p.marcadas.size(); ++i) {
    if (!p.marcadas[i]) continue;
    destino.empresas.push_back(std::to_string(codigoDoItem(p.empresas[i])));
    // The marker is looked for literally in the item's text, so whatever builds the items must
    // keep this exact spelling. One marked company is enough to refuse the whole request when
    // neither a new code nor a new group is given.
    if (p.empresas[i].find("(Identif.Diferentes)-") != std::string::npos) diferente = true;
  }
  if (destino.empresas.empty()) throw ErroRestauracao("Nenhuma empresa selecionada.", Foco::Nenhum);
  if (diferente && p.novoCodigo.empty() && p.novoGrupo.empty())
    throw ErroRestauracao(
        "Empresa(s) com identificador(es) diferente(s) somente poderá(ão) ser restaurada(s) para um novo código ou "
        "novo grupo de trabalho.",
        Foco::Nenhum);
  return destino;
}

std::vector<std::string> linhasAviso() {
  return {"ATENÇÃO: Leia atentamente as mensagens abaixo antes de iniciar a restauração:",
          "",
          "1)Quando a restauração não for executada para um novo grupo de trabalho, então é aconselhável que seja "
          "feita de modo integral, pelo menos para as empresas selecionadas e para os dados gerais.",
          "2)Quando a restauração for parcial, considerar sempre que os arquivos restaurados podem não conter dados "
          "suficientes já utilizados por outras opções. Solicite sempre orientação da sua assistência técnica para "
          "este procedimento.",
          "3)Logo após a restauração solicitar as opções de 'Verificação de Dados' e 'Reindexação Geral'.",
          "4)Quando existir restauração para um novo código de empresa, executar recuperação no cadastro de empresas, "
          "para o correto ajuste dos códigos.",
          "5)Sempre antes de iniciar uma restauração, execute uma cópia de segurança para um novo local."};
}

std::vector<TCopiaRegistrada> lerHistoricoBackup() {
  std::vector<TCopiaRegistrada> copias;
  TQuery q;
  // Columns are read by position below, so the SELECT order and the indexes must change together.
  // The inner joins leave out a backup whose execution or system row is absent.
  for (const auto& l :
       q.open("SELECT b.id_tarefa_backup, upper(s.sigla) AS sistema, to_char(b.data, 'DD/MM/YYYY') AS data, "
              "to_char(b.hora, 'HH24:MI:SS') AS hora, e.id_tarefa, e.descricao, b.caminho_arquivo "
              "FROM tb_tarefa_backup b "
              "JOIN tb_tarefa_execucao e ON e.id_tarefa_execucao = b.id_tarefa_execucao "
              "JOIN tb_sistemas s ON s.id_sistema = b.id_sistema "
              "ORDER BY b.id_tarefa_backup")) {
    TCopiaRegistrada c;
    c.codigo = l[0].asInt();
    c.sistema = l[1].asString();
    c.data = l[2].asString();
    c.hora = l[3].asString();
    c.codigoTarefa = l[4].isNull() ? 0 : l[4].asInt();
    c.descricao = l[5].asString();
    c.caminho = l[6].asString();
    copias.push_back(std::move(c));
  }
  return copias;
}

// Stricter than existe: a folder at that path does not count as a copy.
bool existeArquivoCopia(const std::string& caminho) {
  const fs::path local = caminhoLocalDesktop(caminho);
  std::error_code ec;
  return !local.empty() && fs::is_regular_file(local, ec);
}

// Failing to open throws, whereas a file that opens but is too short or starts with other bytes
// answers Invalida, so callers must handle both outcomes.
TipoCopia tipoDaCopia(const std::string& caminho) {
  const fs::path local = caminhoLocalDesktop(caminho);
  plat::File arquivo;
  if (local.empty() ||
      arquivo.open(local.string(), plat::FileAccess::Read, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
    throw plat::Exception("Não foi possível abrir o arquivo '" + caminho + "'.");
  std::string inicio(3, '\0');
  const int64_t lidos = arquivo.readAt(inicio.data(), inicio.size(), 0);
  arquivo.close();
  if (lidos != 3) return TipoCopia::Invalida;
  // Folds ASCII letters alone, independent of locale, so "qwb" is recognised as "QWB" and other
  // bytes stay as they are.
  for (char& c : inicio)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (inicio == "QWB") return TipoCopia::Arquivo;
  if (inicio == "PGD" || inicio == "TOC") return TipoCopia::Banco;
  return TipoCopia::Invalida;
}

// Returns once the tool is started, without waiting, so the caller learns nothing here of how the
// restore ends. A path with no local equivalent is handed to the tool as it was given.
void iniciarRestauracaoBanco(const fs::path& pastaServidor, const std::string& caminho) {
  const fs::path local = caminhoLocalDesktop(caminho);
  plat::SpawnOptions opcoes;
  opcoes.argv = {(pastaServidor / "VornRestore").string(), "vorn", local.empty() ? caminho : local.string()};
  opcoes.workingDirectory = pastaServidor;
  opcoes.output = plat::ChildOutput::Discard;
  // The tool replaces the database this server uses and starts the server
  // again: it must outlive it.
  opcoes.newSession = true;
  plat::ProgramLauncher::start(opcoes).detach();
}

}  // namespace restauracao
