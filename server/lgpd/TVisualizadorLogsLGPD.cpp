/*
 * Backs the log viewer's chain of lists and its grid. Each selection stores its text and resets
 * the grid to the header row; choosing a system, group or user also queries the database to load
 * the next list. The lists hold display texts only, so consultar turns the chosen texts back into
 * codes, asks for the records and appends one row per record under the header. detalharCelula and
 * exportar then read that same grid, so they show whatever the last query left in it.
 */
#include "server/lgpd/TVisualizadorLogsLGPD.h"

#include <charconv>
#include <fstream>

#include "platform/base/Cp1252.h"
#include "platform/base/UiHooks.h"
#include "server/lgpd/NomesOpcoes.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/lgpd/TTarefaPreservarLogsLGPDController.h"

namespace {

// Splits on CR LF only; a lone LF stays inside its line. "A\r\nB\r\n" and "A\r\nB" both give A and
// B, and an empty text gives no lines, which is how callers recognise an empty result.
std::vector<std::string> linhasDe(const std::string& texto) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  for (std::size_t p; (p = texto.find("\r\n", inicio)) != std::string::npos; inicio = p + 2)
    r.push_back(texto.substr(inicio, p - inicio));
  if (inicio < texto.size()) r.push_back(texto.substr(inicio));
  return r;
}

void mensagem(const std::string& texto, plat::ui::Icon icone = plat::ui::Icon::Information) {
  plat::ui::MessageRequest r;
  r.text = texto;
  r.icon = icone;
  plat::ui::showMessage(r);
}

// Binary mode keeps the explicit CR LF from being translated again on Windows; an earlier file of
// the same name is replaced.
void gravarAnsi(const std::filesystem::path& arquivo, const std::vector<std::string>& linhas) {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  for (const auto& l : linhas) out << plat::cp1252::fromUtf8(l) << "\r\n";
}

// Fills the list with the lines; an empty one is disabled, with its message
// and a placeholder item.
void carregar(TVisualizadorLogsLGPD::Lista& lista, const std::string& linhas, const char* aviso,
              const char* substituto) {
  lista.itens = linhasDe(linhas);
  lista.texto.clear();
  // Decided before the placeholder goes in, because afterwards the list would no longer look
  // empty.
  lista.habilitada = !lista.itens.empty();
  if (!lista.habilitada) {
    mensagem(aviso);
    lista.itens = {substituto};
  }
}

}  // namespace

// The systems are a fixed list, so this is the only list enabled from the start; the others wait
// for a selection to load them.
TVisualizadorLogsLGPD::TVisualizadorLogsLGPD(std::filesystem::path pastaPrograma) : fPasta(std::move(pastaPrograma)) {
  sistema.itens = {"ATQW", "DPQW", "EFQW", "SCQW", "GEQW"};
  sistema.habilitada = true;
  limparGrade();
}

const TVisualizadorLogsLGPD::Linha& TVisualizadorLogsLGPD::cabecalho() {
  static const Linha c = {"Data Hora", "Opera\u00e7\u00e3o", "Op\u00e7\u00e3o", "Empresa",
                          "Arquivo",   "Registro",           "Detalhes"};
  return c;
}

// One width per column, in the order of cabecalho.
const std::array<int, 7>& TVisualizadorLogsLGPD::largurasColunas() {
  static const std::array<int, 7> l = {140, 90, 190, 60, 70, 60, 380};
  return l;
}

std::string TVisualizadorLogsLGPD::nomeOperacao(int operacao) {
  switch (operacao) {
    case 0: return "Inclus\u00f5es";
    case 1: return "Altera\u00e7\u00f5es";
    case 2: return "Exclus\u00f5es";
    case 4: return "Outras";
    default: return "Desconhecida";
  }
}

// Leaves exactly the header, so records start at row 1.
void TVisualizadorLogsLGPD::limparGrade() { grade.assign(1, cabecalho()); }

int TVisualizadorLogsLGPD::codigoSistema() const { return codigoSistemaBD(sistema.texto); }

void TVisualizadorLogsLGPD::selecionarSistema(const std::string& s) {
  sistema.texto = s;
  limparGrade();
  carregar(grupo, TPersisteLogsLGPD().getGrupos(codigoSistema()), "Nenhum grupo localizado.",
           "Nenhum Grupo localizado.");
}

void TVisualizadorLogsLGPD::selecionarGrupo(const std::string& g) {
  grupo.texto = g;
  limparGrade();
  // The users are not narrowed by system or group, so a user without records in the chosen group
  // can be picked; selecionarUsuario then finds no tables for that user.
  carregar(usuario, TPersisteLogsLGPD().getUsuarios(), "Nenhum usu\u00e1rio localizado.",
           "Nenhum usu\u00e1rio localizado.");
}

void TVisualizadorLogsLGPD::selecionarUsuario(const std::string& u) {
  usuario.texto = u;
  limparGrade();
  const int idGrupo = TPersisteLogsLGPD().getIdGrupo(grupo.texto, codigoSistema());
  const int codigo = TPersisteLogsLGPD().getCodigoUsuario(usuario.texto);
  arquivo.itens = linhasDe(TPersisteLogsLGPD().getArquivos(codigoSistema(), idGrupo, codigo));
  arquivo.texto.clear();
  // One test unlocks both the table list and the query; unlike carregar, an empty result here
  // shows no message.
  arquivo.habilitada = consultarHabilitado = !arquivo.itens.empty();
  if (arquivo.itens.empty()) arquivo.itens = {"Nenhum Arquivo localizado."};
}

void TVisualizadorLogsLGPD::selecionarArquivo(const std::string& a) {
  arquivo.texto = a;
  limparGrade();
}

bool TVisualizadorLogsLGPD::consultar() {
  limparGrade();
  // The comma operator shows the message first and then yields false for the return.
  if (sistema.texto.empty()) return mensagem("Sistema inv\u00e1lido"), false;
  if (grupo.texto.empty()) return mensagem("Grupo inv\u00e1lido"), false;
  if (usuario.texto.empty()) return mensagem("Usu\u00e1rio inv\u00e1lido"), false;
  const int idGrupo = TPersisteLogsLGPD().getIdGrupo(grupo.texto, codigoSistema());
  const int codigo = TPersisteLogsLGPD().getCodigoUsuario(usuario.texto);
  TListaLogsLGPD lista;
  if (!arquivo.texto.empty())
    TPersisteLogsLGPD().getLogsArquivo(codigoSistema(), idGrupo, codigo, arquivo.texto, lista);
  else
    TPersisteLogsLGPD().getLogs(codigoSistema(), idGrupo, codigo, lista);
  for (const auto& [texto, d] : lista) {
    int operacao = 0;
    const char* fim = d->operacao.data() + d->operacao.size();
    const auto r = std::from_chars(d->operacao.data(), fim, operacao);
    // The whole text must be a number: "1" passes, while "1x" stops short of the end and is
    // refused.
    if (d->operacao.empty() || r.ec != std::errc() || r.ptr != fim) {
      mensagem("'" + d->operacao + "' is not a valid integer value", plat::ui::Icon::Error);
      return false;
    }
    // The fields follow the column order of cabecalho.
    grade.push_back({d->datahora, nomeOperacao(operacao), getNomeOpcao(sistema.texto, d->arquivo), d->empresa,
                     d->arquivo, d->registro, d->detalhes});
  }
  if (lista.empty()) return mensagem("Nenhum Log localizado."), false;
  return true;
}

void TVisualizadorLogsLGPD::detalharCelula(int linha, int coluna) {
  // The header row is accepted like a record; a position outside the grid does nothing.
  if (linha < 0 || coluna < 0 || linha >= static_cast<int>(grade.size()) || coluna >= 7) return;
  const std::string& texto = grade[static_cast<std::size_t>(linha)][static_cast<std::size_t>(coluna)];
  mensagem(texto);
  gravarAnsi(fPasta / "detalhes_log_lgpd.txt", linhasDe(texto));
}

std::filesystem::path TVisualizadorLogsLGPD::exportar() {
  std::vector<std::string> linhas = {"Sistema: " + sistema.texto + " | Grupo: " + grupo.texto +
                                     " | Usu\u00e1rio: " + usuario.texto + " | Arquivo: " + arquivo.texto};
  // The grid includes its header, so the file holds the filter line, the column titles and then
  // the records.
  for (const auto& l : grade) {
    std::string s;
    for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "  |  " : "") + l[i];
    linhas.push_back(s);
  }
  const auto caminho = fPasta / "logLGPDatual.txt";
  gravarAnsi(caminho, linhas);
  return caminho;
}
