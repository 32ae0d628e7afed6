#pragma once
// The closing comparison: the totaliser events eSocial computed from a payroll
// or closing event against the closing reports the payroll program wrote for
// it. Each report's key lines get the eSocial amount and the difference, the
// eSocial amounts no line took are listed under "<*>" lines, and the reports
// are saved read-only. Report format: webservice/REPORTS.md.
//
// One run object per comparison; it is not shared, so any thread may run its
// own. Report files are Windows-1252 on disk and UTF-8 in `linhas`; widths
// and cuts count characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The whole comparison of one event (index in the eSocial event table): its
// reports lie in `pasta` (Windows form, ending with a backslash) and are
// named by `codReg`; a non-empty `cabecalho` goes on top of the first report
// saved. True when every comparison that ran closes; an event other than
// S-1200, S-2299, S-2399, S-1210 and S-1299 touches nothing and answers true.
// Throws plat::Exception when a table limit is passed or a report cannot be
// read or written; reports saved before stay, the one in hand is not saved.
bool gerarRelatoriosFechamento(int codReg, int evento, const std::string& totalizador, const std::string& pasta,
                               const std::string& cabecalho);

// The content of the first element from `abre` to `fecha`, cut out of
// `texto` together with its tags; empty (and `texto` unchanged) when either
// tag is missing or the close tag stands first. `abre` may be the beginning of
// a start tag ("<evtFGTS Id="): the content then begins with the rest of it.
std::string extrairTag(std::string& texto, std::string_view abre, std::string_view fecha);

// Report column of a receita code of the period (decimal, no leading zeros):
// 5 rural production, 2 insured persons, 7 PIS, 1 company, 6 RAT (1646 only
// with `rat`), 3 third parties.
int colunaCodigoReceita(std::string_view codigo, bool rat);

// The S-5002 tree of one beneficiary (none or one in the list).
struct INFOBASEIRF {
  std::string tpValor;
  std::string valor;
  bool conferido = false;
};
struct INFOIRF {
  std::string codigo;
  std::string valor;
  std::string valor13;
  bool conferido = false;
};
struct CATEGIRF {
  std::string codCateg;
  std::vector<INFOBASEIRF> bases;
  std::vector<INFOIRF> retencoes;
};
struct BASEIRF {
  std::string cpf;
  std::vector<CATEGIRF> categorias;
};
std::vector<BASEIRF> lerIrrfBenef(const std::string& totalizador);

class TRelatorioFechamento {
 public:
  TRelatorioFechamento(int codReg, int evento, std::string pasta, std::string cabecalho);

  // Chooses the report of the event (local path, found without regard to
  // case) and creates it empty when it is missing, unless `fgts`.
  void definirArquivoFechamento(bool totalIRRF, bool fgts);
  bool arquivoExiste() const;
  void carregarRelatorio();
  // Header block on the first save, then the whole file, left read-only.
  void salvarRelatorioFechamento();

  // Rewrites the key line at `indice` with the eSocial amount and the
  // difference; true when they close (|difference| <= 0.0099).
  bool conferirLinha(std::size_t indice, double valorESocial);

  bool conferirINSS(const std::string& totalizador);
  bool conferirIRRF(const std::string& totalizador);
  bool conferirFGTS(const std::string& totalizador, int evento);
  bool conferirTotalFGTS(const std::string& totalizador);
  bool conferirTotalINSS(const std::string& totalizador);
  bool conferirTotalIRRF(const std::string& totalizador);

  std::vector<std::string> linhas;
  std::string arquivo;
  std::string cabecalhoPendente;
  double totalDCTFWeb = 0;

 private:
  void apagarLinhasResultado();
  void inserirStatus(bool resultado, std::string_view assunto);

  int codReg_;
  int evento_;
  std::string pasta_;
};

// Helpers shared by the comparisons.
namespace fechamento {
// The amount as reports show it: two decimals, thousands points, decimal
// comma, leading "-" ("1.234,57", "-12,50", "0,00").
std::string exibir(double valor);
// An amount of the totaliser text (decimal point; missing or empty is 0).
double valorXml(std::string_view texto);
// A key line whose prefix (the text before the first "#") holds `marcador`:
// `prefixo` gets the prefix and `fimMarcador` the byte just after the
// marker's first occurrence. False for any other line.
bool prefixoComMarcador(const std::string& linha, std::string_view marcador, std::string& prefixo,
                        std::size_t& fimMarcador);
// Key of a period report: the line after the marker, up to 1024 characters;
// characters 1-14 (trimmed) the establishment, the next `largura` (trimmed)
// a number, 0 when they are not one. False when the line is no such key line.
bool chavePeriodo(const std::string& linha, std::string_view marcador, std::size_t largura, std::string& estab,
                  int& numero);
// Blanks to `largura` characters; `cortar` cuts a longer text to it.
std::string alinharEsquerda(std::string_view texto, std::size_t largura, bool cortar);
std::string alinharDireita(std::string_view texto, std::size_t largura);
// The first element's content, without touching `texto`.
std::string tag(std::string texto, std::string_view nome);
// The first element's content, cut out of `texto`.
std::string proximaTag(std::string& texto, std::string_view nome);
}  // namespace fechamento
