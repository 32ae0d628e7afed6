// CSV export of a text-mode report's pages: fields found from the columns
// the lines share, written ";"-separated, or cells of a workbook split at
// the columns the user marked.
#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "qwvcl/report/ArquivoTemporario.h"
#include "qwvcl/report/ExportadorRelatorio.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/PlanilhaExcel.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

using Saida = std::function<void(const char*, std::size_t)>;

bool separador(char c) { return c == ' ' || c == '|'; }

std::string semBrancos(const std::string& s) {
  const std::size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  return s.substr(i, s.find_last_not_of(' ') - i + 1);
}

// A field's bar or semicolon would split it again in a spreadsheet.
void trocaSeparadores(std::string& s) {
  for (char& c : s)
    if (c == '|' || c == ';') c = ' ';
}

// The 1-based positions where a word begins after blanks or bars, the first
// word of the line left out; none for a line without a letter or digit.
std::vector<int> iniciosPalavras(const std::string& linha) {
  std::vector<int> r;
  const bool temTexto = std::any_of(linha.begin(), linha.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (!temTexto) return r;
  bool antesSeparador = false, palavraAntes = false;
  for (std::size_t i = 0; i < linha.size(); ++i) {
    if (separador(linha[i])) {
      antesSeparador = true;
      continue;
    }
    if (antesSeparador && palavraAntes) r.push_back(static_cast<int>(i) + 1);
    palavraAntes = true;
    antesSeparador = false;
  }
  return r;
}

// The column starts of a page (1-based, ascending): word starts that the
// same word of two lines above or two lines below shares, on at least two
// such lines, the 17 most frequent, each moved left past whatever a
// flagged line writes across it.
std::vector<int> colunasDaPagina(const std::vector<std::string>& linhas) {
  const int n = static_cast<int>(linhas.size());
  std::vector<std::vector<int>> inicios(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j)
    inicios[static_cast<std::size_t>(j)] = iniciosPalavras(linhas[static_cast<std::size_t>(j)]);
  auto mesmo = [&](int j, std::size_t k, int s) {
    if (j < 0 || j >= n) return false;
    const auto& l = inicios[static_cast<std::size_t>(j)];
    return k < l.size() && l[k] == s;
  };
  std::map<int, int> contagem;  // position -> count
  std::vector<bool> marcada(static_cast<std::size_t>(n), false);
  for (int j = 0; j < n; ++j) {
    const auto& l = inicios[static_cast<std::size_t>(j)];
    for (std::size_t k = 0; k < l.size(); ++k) {
      const int s = l[k];
      if (!(mesmo(j - 1, k, s) && mesmo(j - 2, k, s)) && !(mesmo(j + 1, k, s) && mesmo(j + 2, k, s))) continue;
      marcada[static_cast<std::size_t>(j)] = true;
      // A first agreement already counts twice: three lines in a row that
      // share a start make a column.
      int& c = contagem[s];
      if (++c == 1) c = 2;
    }
  }
  std::vector<std::pair<int, int>> candidatos;  // count, position
  for (const auto& [s, c] : contagem)
    if (c >= 3) candidatos.emplace_back(c, s);
  // Most frequent first; of equal counts, the leftmost first.
  std::stable_sort(candidatos.begin(), candidatos.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> colunas;
  for (std::size_t i = 0; i < candidatos.size() && i < 17; ++i) colunas.push_back(candidatos[i].second);
  std::sort(colunas.begin(), colunas.end());

  for (std::size_t i = 0; i < colunas.size(); ++i) {
    const bool temAnterior = i > 0;
    const int anterior = temAnterior ? colunas[i - 1] : 0;
    int melhor = colunas[i] - 1;
    for (int j = 0; j < n; ++j) {
      if (!marcada[static_cast<std::size_t>(j)]) continue;
      const std::string& l = linhas[static_cast<std::size_t>(j)];
      int pos = colunas[i] - 1;
      while (pos >= 1 && pos <= static_cast<int>(l.size()) && !separador(l[static_cast<std::size_t>(pos) - 1])) {
        --pos;
        if (pos <= 1 || (temAnterior && pos <= anterior)) break;
      }
      if (pos < melhor && (!temAnterior || anterior < pos)) melhor = pos;
    }
    if (melhor != 0) colunas[i] = melhor + 1;
  }
  return colunas;
}

void escreve(const Saida& saida, const std::string& s) { saida(s.data(), s.size()); }

// Loads the page and cleans its exported lines in the spool's list;
// answers them (all but line 0 and the last nine).
std::vector<std::string> linhasDaPagina(QWRPrinter& s, int pagina) {
  s.GetPage(pagina);
  const std::size_t total = s.linhasTexto.size();
  if (total < 11) return {};
  for (std::size_t i = 1; i + 10 <= total; ++i) s.linhasTexto[i] = QWReport::ConverteTextoSemAjustes(s.linhasTexto[i]);
  return {s.linhasTexto.begin() + 1, s.linhasTexto.end() - 9};
}

// An amount as the rule rewrote it ("-1234,56  "), as a number.
bool numeroDoCampo(const std::string& campo, double& valor) {
  std::string t = semBrancos(campo);
  std::replace(t.begin(), t.end(), ',', '.');
  const auto r = std::from_chars(t.data(), t.data() + t.size(), valor);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool pareceData(const std::string& f) {
  return f.size() >= 6 && f[0] >= '0' && f[0] <= '9' && f[2] == '/' && f[5] == '/';
}

bool soDigitos(const std::string& f) {
  return std::all_of(f.begin(), f.end(), [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
}

// The break marks of the first page's lines, as the user sets them: 1-based
// positions, 0 for a free mark.
MarcasQuebra marcasDoUsuario(const QWReport& rep, const std::vector<std::string>& linhas) {
  MarcasQuebra marcas;
  marcas.fill(-1);
  if (const auto& pede = janelasRelatorio().marcasQuebra)
    marcas =
        pede(rep.Titulo(), rep.gravacao.ChaveExportacao.empty() ? rep.Titulo() : rep.gravacao.ChaveExportacao, linhas);
  for (int& m : marcas) ++m;
  return marcas;
}

// The spreadsheet way: the lines split at the user's marks into the cells
// of a new workbook, which is handed to the desktop; the report keeps its
// path. A failure removes the workbook.
void exportarPlanilha(QWReport& rep) {
  std::unique_ptr<PlanilhaExcel> excel;
  auto desiste = [&] {
    excel.reset();  // unfinished: its file goes with it
    rep.opcoes.arquivoPlanilha.clear();
    rep.opcoes.planilhaAberta = false;
  };
  try {
    const std::string pasta = pastaTemporariaUsuario();
    const std::string arquivo = criarArquivoNovo(pasta, rep.Titulo(), ".xlsx");
    try {
      excel = std::make_unique<PlanilhaExcel>(arquivo, pasta, "Courier New", 8);
    } catch (...) {
      plat::removeFile(arquivo);
      throw;
    }
    rep.opcoes.arquivoPlanilha = arquivo;
    rep.opcoes.planilhaAberta = true;
    excel->definirTitulo("Relat\u00f3rios QW: " + rep.Titulo());
  } catch (const std::exception& e) {
    desiste();
    throw plat::Exception(std::string("Erro ao inicializar o Microsoft Excel.\n") + e.what());
  }
  auto celula = [&](const auto& escreve) {
    try {
      escreve();
    } catch (const std::exception& e) {
      throw plat::Exception(std::string("Erro ao inserir dados no Excel.\n") + e.what());
    }
  };
  try {
    MarcasQuebra marcas{};
    std::vector<std::size_t> larguras;
    int linha = 0;  // the sheet's row (0-based), one per exported line
    const auto [primeira, ultima] = ExportadorRelatorio(rep).faixaSalvar();
    MedidorRelatorio* gauge = rep.opcoes.gaugeProgresso;
    if (gauge) {
      gauge->definirMaximo((static_cast<int>(ExportadorRelatorio(rep).spool().linhasTexto.size()) - 9) * ultima);
      // A bar never set stands below its minimum; steps count from there.
      if (gauge->valor() < gauge->minimo()) gauge->definirValor(gauge->minimo());
      gauge->mostrar();
    }
    for (int p = primeira; p <= ultima; ++p) {
      const std::vector<std::string> linhas = linhasDaPagina(ExportadorRelatorio(rep).spool(), p);
      // Only a first page shows the dialog; a range after it has no marks.
      if (p == 1) marcas = marcasDoUsuario(rep, linhas);
      for (std::string l : linhas) {
        if (gauge) gauge->definirValor(gauge->valor() + 1);
        const int r = linha++;
        int bloqueios = 0;
        for (int m : marcas)
          if (m != 0 && m < static_cast<int>(l.size()) && l[static_cast<std::size_t>(m) - 1] != ' ') ++bloqueios;
        trocaSeparadores(l);
        if (bloqueios > 0) {
          // A line written across a mark stays whole in the first column.
          celula([&] { excel->escreverTextoAlinhado(r, 0, plat::cp1252::toUtf8(" " + l), false, false); });
          continue;
        }
        if (l.empty()) continue;
        for (int m : marcas)
          if (m != 0 && m < static_cast<int>(l.size())) l[static_cast<std::size_t>(m) - 1] = ';';
        const std::vector<std::string> fs = plat::split(l, ';');
        for (std::size_t q = 0; q < fs.size(); ++q) {
          std::string f = fs[q];
          const bool numerico = QWReport::campoNumericoCSV(f);
          if (larguras.size() <= q) larguras.resize(q + 1, 0);
          larguras[q] = std::max(larguras[q], f.size());
          const int coluna = static_cast<int>(q);
          double valor = 0;
          if (numerico && numeroDoCampo(f, valor)) {
            celula([&] { excel->escreverNumero(r, coluna, valor); });
          } else {
            // A date keeps its leading blank, so it stays the report's text.
            const std::string texto = pareceData(f) ? " " + f : f;
            celula([&] {
              excel->escreverTextoAlinhado(r, coluna, plat::cp1252::toUtf8(texto), soDigitos(f), f.size() >= 26);
            });
          }
        }
      }
    }
    celula([&] {
      for (std::size_t q = 0; q < std::max<std::size_t>(larguras.size(), 1); ++q) {
        if (q < larguras.size() && larguras[q] != 0)
          excel->definirLargura(static_cast<int>(q), static_cast<double>(larguras[q]));
        else
          excel->ajustarColuna(static_cast<int>(q));
      }
      excel->fechar();
    });
    excel.reset();
  } catch (...) {
    desiste();
    throw;
  }
  plat::ui::openDocument(rep.opcoes.arquivoPlanilha);
}

}  // namespace

bool QWReport::campoNumericoCSV(std::string& campo) {
  const std::string t = semBrancos(campo);
  int virgulas = 0, pontos = 0, debitos = 0, creditos = 0, menos = 0;
  for (char c : t) {
    switch (c) {
      case ',': ++virgulas; break;
      case '.': ++pontos; break;
      case 'D': ++debitos; break;
      case 'C': ++creditos; break;
      case '-': ++menos; break;
      default:
        if (c < '0' || c > '9') return false;
    }
  }
  if (virgulas != 1 && debitos != 1 && creditos != 1) return false;
  if (pontos > 1 || debitos > 1 || creditos > 1 || menos > 1) return false;
  std::string f;
  for (char c : campo) {
    if (c == 'D')
      f += ' ';
    else if (c == 'C')
      f += '-';
    else if (c != '.')
      f += c;
  }
  if (!f.empty() && f.back() == '-') {
    // The sign goes in front of the number, which keeps its place.
    f.back() = ' ';
    const int n = static_cast<int>(f.size());
    const std::size_t primeiro = f.find_first_not_of(' ');
    int a = primeiro == std::string::npos ? 0 : n - static_cast<int>(primeiro);
    const std::size_t ultimo = f.find_last_not_of(' ');
    int b = ultimo == std::string::npos ? 0 : static_cast<int>(ultimo) + 1;
    if (a == n) {
      a = n - 1;
      b = b - 1;
    }
    f = std::string(static_cast<std::size_t>(std::max(n - a - 1, 0)), ' ') + "-" + semBrancos(f) +
        std::string(static_cast<std::size_t>(std::max(n - b, 0)), ' ');
  }
  campo = f;
  return true;
}

void ExportadorRelatorio::exportarCSV(const Saida& saida) {
  if (rep_.opcoes.diretoPlanilha) {
    exportarPlanilha(rep_);
    return;
  }
  ShowMensagem("ATEN\u00c7\u00c3O: O fonte da Planilha dever\u00e1 ser 'Courier New'.\r\n"
               "Ajuste as colunas para o tamanho m\u00e1ximo de texto existente.");
  const auto [primeira, ultima] = faixaSalvar();
  for (int p = primeira; p <= ultima; ++p) {
    const std::vector<std::string> linhas = linhasDaPagina(*rep_.spool, p);
    const std::vector<int> colunas = colunasDaPagina(linhas);
    for (std::string l : linhas) {
      trocaSeparadores(l);
      if (!l.empty()) {
        int inseridos = 0;
        for (int c : colunas) {
          const int pos = c + inseridos;  // 1-based: the ';' goes before it
          if (pos >= static_cast<int>(l.size())) break;
          l.insert(static_cast<std::size_t>(pos) - 1, 1, ';');
          ++inseridos;
        }
        const std::vector<std::string> fs = plat::split(l, ';');
        for (std::size_t q = 0; q < fs.size(); ++q) {
          std::string f = fs[q];
          QWReport::campoNumericoCSV(f);
          escreve(saida, q + 1 < fs.size() ? f + ";" : f);
        }
      }
      escreve(saida, "\r\n");
    }
  }
}
