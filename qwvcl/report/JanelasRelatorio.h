#pragma once
// What the report engine shows and asks while it works. The engine draws,
// prints and exports without a window of its own: it talks to these small
// interfaces, and the windows of report/ui implement them and install their
// factories (qwvcl::ui::installReportHandlers, which every Qt program's
// start-up runs). Until they are installed the engine shows nothing: the
// work runs without a progress window, a print request prints nothing, the
// spreadsheet column choice is given up, no break mark is set.
//
// Main thread only, like the windows behind them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/report/QuebrasExcel.h"

class QWDataSource;
class QWRPrinter;

// The window a report's preparation or printing runs under: a title line, a
// bar of steps with the time taken and left, a line of text, and an
// interruption the user may ask for.
class ProgressoRelatorio {
 public:
  virtual ~ProgressoRelatorio() = default;
  // The window's title and its first line; the bar at 0, the text line
  // empty, the times started again.
  virtual void iniciar(const std::string& tituloJanela, const std::string& titulo) = 0;
  // Shows the window modally and runs `trabalho` inside it; the work calls
  // parar first and fechar last. Raises, as a plat::Exception with the same
  // text, the error the work raised. The window is closed on return.
  virtual void executar(std::function<void()> trabalho) = 0;
  // The window must not start the work again.
  virtual void parar() = 0;
  // The bar from 0 to `maximo`, at 0.
  virtual void definirFaixa(int maximo) = 0;
  virtual void definirMaximo(int maximo) = 0;
  // Where the bar stands.
  virtual int passos() const = 0;
  // The bar `n` steps on, and the times with it.
  virtual void avancar(int n) = 0;
  // The times start again from now.
  virtual void reiniciarTempos() = 0;
  // The text line; with `redesenhar` drawn at once, while the work runs.
  virtual void escreverLinha(const std::string& texto, bool redesenhar) = 0;
  // True when the user confirmed an interruption since the window showed.
  virtual bool interrompido() const = 0;
  virtual void fechar() = 0;
};

// The print options of a prepared report: printer, copies, page range and
// the alternate-page mode, written into the report's PrinterSettings.
class PedidoImpressao {
 public:
  virtual ~PedidoImpressao() = default;
  // Asks (modally); true when the user chose to print.
  virtual bool pedir() = 0;
  // For the even pages of an odd/even run: the next pedir changes nothing
  // but the answer.
  virtual void prepararSegundaPassagem() = 0;
};

// The window a spreadsheet export fills its sheet under (one per program): a
// step's title and message, a bar, the times, an interruption.
class EvolucaoExportacao {
 public:
  virtual ~EvolucaoExportacao() = default;
  // Starts a step, shows the window modally and runs `trabalho` inside it;
  // raises, as a plat::Exception, the error the work raised. The window is
  // closed on return and keeps nothing of the work.
  virtual void executar(const std::string& titulo, const std::string& mensagem, std::function<void()> trabalho) = 0;
  // Starts a step without showing the window.
  virtual void iniciarEtapa(const std::string& titulo, const std::string& mensagem) = 0;
  virtual void definirMaximo(int maximo) = 0;
  virtual void avancar() = 0;
  // The window must not start the work again.
  virtual void parar() = 0;
  virtual bool interrompido() const = 0;
  virtual void fechar() = 0;
};

// A bar the engine moves while it writes (an export's lines, an upload's
// pages); the caller owns it.
class MedidorRelatorio {
 public:
  virtual ~MedidorRelatorio() = default;
  virtual int minimo() const = 0;
  virtual int valor() const = 0;
  virtual void definirMaximo(int maximo) = 0;
  virtual void definirValor(int valor) = 0;
  virtual void mostrar() = 0;
};

// A line of text the engine counts in ("k/n" while a PDF is written); the
// caller owns it.
class LinhaEvolucao {
 public:
  virtual ~LinhaEvolucao() = default;
  // The text, drawn at once.
  virtual void escrever(const std::string& texto) = 0;
  virtual void mostrar() = 0;
  virtual void esconder() = 0;
};

struct JanelasRelatorio {
  std::function<std::unique_ptr<ProgressoRelatorio>()> progresso;
  // The options for printing `spool`.
  std::function<std::unique_ptr<PedidoImpressao>(QWRPrinter& spool)> pedidoImpressao;
  // The 0-based columns where the text lines of the first page split into
  // cells (a free mark -1), as the user marks them for the report `chave`;
  // `titulo` goes after the window's own title.
  std::function<MarcasQuebra(const std::string& titulo, const std::string& chave,
                             const std::vector<std::string>& linhas)>
      marcasQuebra;
  // The fields of `dataSource` to export, in order, as the user chose them
  // (`colunas`, the caller's field names, or null, offered first); false
  // when the user gave up.
  std::function<bool(QWDataSource& dataSource, std::vector<std::string>* colunas, std::vector<std::string>& escolhidas)>
      colunasExcel;
  // The one window of the spreadsheet exports.
  std::function<EvolucaoExportacao&()> evolucaoExportacao;
};

// Replaces every factory (an empty one: nothing shown, as said above).
void setJanelasRelatorio(JanelasRelatorio janelas);
const JanelasRelatorio& janelasRelatorio();
