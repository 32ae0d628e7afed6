/*
 * Drives one export: exportar checks its input, lets the column window fill colunas, opens the
 * workbook and runs preencherPlanilha, directly or inside the progress window. That method walks
 * the chosen fields once for the titles and again for each record, and both walks must work out
 * columns the same way for values to land under their titles. Interruptions and failures travel as
 * exceptions. The excel pointer decides the file's fate: resetting it with an unfinished workbook
 * deletes the file, and only a successful fechar keeps it.
 */
#include "qwvcl/report/ExpExcel.h"

#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/report/ArquivoTemporario.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/PlanilhaExcel.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// Fields of these types are read through GV or GVLK and written as number cells; the others are
// read as text through GT or GTLK.
bool tipoValor(int tipo) { return tipo == qwValor || tipo == qwValorDown || tipo == qwMoeda || tipo == qwMoedaSigned; }

// The position of the name in the chosen list, compared as the engine
// compares field names; -1 when absent.
int posicao(const std::vector<std::string>& lista, const std::string& nome) {
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (plat::sameText(lista[i], nome)) return static_cast<int>(i);
  return -1;
}

// The first field of the lookup table with that name.
QWDefineCampos* campoLK(const QWDefineCampos& campo, const std::string& nome) {
  auto* tabela = dynamic_cast<QWTable*>(campo.getLKTabela());
  if (!tabela) return nullptr;
  for (int i = 0; i < tabela->CamposDef.Count(); ++i)
    if (plat::sameText(tabela->CamposDef[i].getDisplayName(), nome)) return &tabela->CamposDef[i];
  return nullptr;
}

std::string parte(const std::string& texto, int n) {
  bool mais = false;
  return DesmStr(texto, n, mais);
}

void verificarInterrupcao(const EvolucaoExportacao* evolucao) {
  if (evolucao && evolucao->interrompido()) throw plat::Exception("Exporta\u00e7\u00e3o Excel Interrompida.");
}

// "mm/yyyy" or "dd/mm/yyyy" as the engine shows a month date.
bool lerMesAno(const std::string& t, int& ano, int& mes) {
  // Only the last seven characters count, which lets both forms share one test: "15/03/2024" is
  // cut to "03/2024", giving month 3 and year 2024. When the text is refused, as "13/2024" is, ano
  // and mes stay as they were.
  if (t.size() < 7) return false;
  const std::string fim = t.substr(t.size() - 7);
  if (fim[2] != '/') return false;
  const auto m = plat::toInt64(fim.substr(0, 2));
  const auto a = plat::toInt64(fim.substr(3));
  if (!m || !a || *m < 1 || *m > 12 || *a < 1900 || *a > 9999) return false;
  mes = static_cast<int>(*m);
  ano = static_cast<int>(*a);
  return true;
}

}  // namespace

TExpExcel::TExpExcel() = default;
TExpExcel::~TExpExcel() = default;

void TExpExcel::normalizarColunas(std::vector<std::string>& lista) {
  // The caller's own list is refilled in place, so the items are read from a copy.
  const std::vector<std::string> copia = lista;
  lista.clear();
  for (const std::string& item : copia) lista.push_back(parte(item, 0));
}

void TExpExcel::exportar(QWDataSource* ds, std::vector<std::string>* lista) {
  if (lista && lista->empty()) throw plat::Exception("Nenhuma coluna informada.");
  if (lista) normalizarColunas(*lista);
  if (!ds) throw plat::Exception("QWDataSource inv\u00e1lido para exporta\u00e7\u00e3o.");
  if (ds->CountReg() == 0) throw plat::Exception("N\u00e3o h\u00e1 registros para exporta\u00e7\u00e3o.");
  const JanelasRelatorio& janelas = janelasRelatorio();
  {
    // Nobody to choose the fields: the export is given up.
    auto escolhidas = std::make_unique<std::vector<std::string>>();
    if (!janelas.colunasExcel || !janelas.colunasExcel(*ds, lista, *escolhidas)) return;
    dataSource = ds;
    colunas = std::move(escolhidas);
  }
  evolucao_ = janelas.evolucaoExportacao ? &janelas.evolucaoExportacao() : nullptr;
  // Declared before abrirExcel so that its destructor runs on every way out from here, errors
  // included. The progress window may already be closed by then, as preencherPlanilha closes it
  // too, so its fechar has to bear repeated calls.
  struct Fim {
    TExpExcel& e;
    ~Fim() {
      e.colunas.reset();
      e.excel.reset();  // still here: the sheet was never finished
      if (e.evolucao_) e.evolucao_->fechar();
      e.evolucao_ = nullptr;
    }
  } fim{*this};

  abrirExcel();
  colunasEscritas = 0;
  concluido = false;
  if (evolucao_)
    evolucao_->executar("Exportando para Excel", "Aguarde...", [this] { preencherPlanilha(); });
  else
    preencherPlanilha();
  // Still false when the window returned without the work having reached its end; there is then no
  // file to open.
  if (!concluido) return;
  plat::ui::openDocument(arquivo_);
}

void TExpExcel::abrirExcel() {
  try {
    const std::string dados = dataSource->MontaNomeArq(".QD");
    const std::string nomeDados = std::filesystem::path(dados).filename().string();
    const std::string nome = nomeDados.substr(0, nomeDados.rfind('.'));
    const std::string pasta = pastaTemporariaUsuario();
    const std::string arquivo = criarArquivoNovo(pasta, nome, ".xlsx");
    try {
      // A constructor that throws runs no destructor, so the file is removed by hand here; once
      // excel holds the object, resetting it does that.
      excel = std::make_unique<PlanilhaExcel>(arquivo, pasta);
    } catch (...) {
      ::plat::removeFile(arquivo);
      throw;
    }
    arquivo_ = arquivo;
    excel->definirTitulo("Exporta\u00e7\u00e3o de Dados QW: " + dataSource->getTabela()->NomeOpcao + " - " + nomeDados);
  } catch (const std::exception& e) {
    excel.reset();
    throw plat::Exception(std::string("Erro ao inicializar o Microsoft Excel.\n") + e.what());
  }
}

void TExpExcel::desistir() {
  excel.reset();
  if (evolucao_) evolucao_->fechar();
}

void TExpExcel::inserirTitulo(int coluna, const std::string& titulo) {
  try {
    excel->escreverTitulo(0, coluna, titulo);
  } catch (const std::exception& e) {
    desistir();
    throw plat::Exception(std::string("Erro aplicando configura\u00e7\u00f5es no Excel.\n") + e.what());
  }
  ++colunasEscritas;
}

// linha counts from 1 and PlanilhaExcel counts rows from 0, hence linha - 1; coluna already counts
// from 0.
void TExpExcel::inserirValor(int linha, int coluna, const std::string& valor, int tipo) {
  try {
    if (tipoValor(tipo)) {
      // A decimal comma becomes a point before the conversion: "1234,56" is read as "1234.56".
      std::string t = valor;
      for (char& c : t)
        if (c == ',') c = '.';
      excel->escreverNumero(linha - 1, coluna, StrToValor(t));
    } else if (tipo == qwDataMesAno) {
      int ano = 0, mes = 0;
      if (lerMesAno(valor, ano, mes)) {
        excel->escreverMesAno(linha - 1, coluna, ano, mes);
      } else {
        // A date that cannot be read, an empty one included, keeps its text instead of stopping
        // the export.
        excel->escreverTextoMesAno(linha - 1, coluna, valor);
      }
    } else {
      excel->escreverTexto(linha - 1, coluna, valor);
    }
  } catch (const std::exception& e) {
    desistir();
    throw plat::Exception(std::string("Erro ao inserir dados no Excel.\n") + e.what());
  }
}

void TExpExcel::preencherPlanilha() {
  // A window that shows nothing stands in when there is none.
  struct SemJanela : EvolucaoExportacao {
    void executar(const std::string&, const std::string&, std::function<void()> trabalho) override { trabalho(); }
    void iniciarEtapa(const std::string&, const std::string&) override {}
    void definirMaximo(int) override {}
    void avancar() override {}
    void parar() override {}
    bool interrompido() const override { return false; }
    void fechar() override {}
  } semJanela;
  EvolucaoExportacao* evolucao = evolucao_ ? evolucao_ : &semJanela;
  evolucao->parar();
  try {
    QWTable* tabela = dataSource->getTabela();
    QWDefCampos& campos = tabela->CamposDef;
    const std::vector<std::string>& nomes = *colunas;

    evolucao->iniciarEtapa("Exporta\u00e7\u00e3o Excel", "Inserindo T\u00edtulos...");
    evolucao->definirMaximo(static_cast<int>(nomes.size()));
    // h counts the columns taken so far beyond one per field, so a field starts at its position p
    // plus h. With a three-element field at position 0 and a plain one at position 1, the first
    // fills columns 0 to 2 and leaves h at 2, and the second lands in column 1 + 2 = 3.
    int h = 0;
    for (const std::string& nome : nomes) {
      evolucao->avancar();
      const int i = dataSource->CodCampoTabela(nome);
      if (i < 0) throw plat::Exception("Campo " + nome + " n\u00e3o foi encontrado em '" + tabela->Name() + "'.");
      const QWDefineCampos& c = campos[i];
      const int p = posicao(nomes, c.getDisplayName());
      if (p < 0) continue;
      if (c.getElementos() > 0) {
        for (int e = 0; e < c.getElementos(); ++e) {
          inserirTitulo(p + h, parte(c.getTitulo(), e));
          // The last element adds nothing, because the next field's own position already moves one
          // column on.
          if (e < c.getElementos() - 1) ++h;
        }
      } else {
        inserirTitulo(p + h, c.getTitulo());
        const std::string& retorno = c.getLKCamposRetorno();
        if (!retorno.empty()) {
          const int n = CountStr(retorno);
          for (int k = 0; k < n; ++k) {
            // A return field takes a column only when the lookup table has it. The data pass makes
            // the same test before its own ++h, and the two must stay alike.
            if (const QWDefineCampos* lk = campoLK(c, parte(retorno, k))) {
              ++h;
              inserirTitulo(p + h, "(" + lk->getTitulo() + ")");
            }
          }
        }
      }
      verificarInterrupcao(evolucao);
    }

    int linha = 1;
    dataSource->First();
    evolucao->iniciarEtapa("Exporta\u00e7\u00e3o Excel", "Inserindo Dados...");
    evolucao->definirMaximo(static_cast<int>(dataSource->CountReg()));
    while (!dataSource->Eof()) {
      ++linha;
      h = 0;
      for (const std::string& nome : nomes) {
        const int i = dataSource->CodCampoTabela(nome);
        if (i < 0) throw plat::Exception("Campo '" + nome + "' n\u00e3o encontrado para exporta\u00e7\u00e3o.");
        const QWDefineCampos& c = campos[i];
        const int p = posicao(nomes, c.getDisplayName());
        if (p < 0) continue;
        const int tipo = c.getTipo();
        const bool valor = tipoValor(tipo);
        if (c.getElementos() > 0) {
          for (int e = 0; e < c.getElementos(); ++e) {
            inserirValor(linha, p + h, valor ? dataSource->GV(nome, e).texto() : dataSource->GT(nome, e), tipo);
            if (e < c.getElementos() - 1) ++h;
          }
        } else {
          inserirValor(linha, p + h, valor ? dataSource->GV(nome).texto() : dataSource->GT(nome), tipo);
          const std::string& retorno = c.getLKCamposRetorno();
          if (!retorno.empty()) {
            const int n = CountStr(retorno);
            for (int k = 0; k < n; ++k) {
              const std::string nomeLK = parte(retorno, k);
              if (campoLK(c, nomeLK)) {
                ++h;
                // The main field's type, not the lookup field's, decides how the lookup value is
                // read and written.
                inserirValor(linha, p + h,
                             valor ? dataSource->GVLK(nome, nomeLK, 0).texto() : dataSource->GTLK(nome, nomeLK, 0),
                             tipo);
              }
              verificarInterrupcao(evolucao);
            }
          }
        }
        verificarInterrupcao(evolucao);
      }
      verificarInterrupcao(evolucao);
      evolucao->avancar();
      dataSource->Next();
    }

    // Widths must be set before fechar, which writes the file.
    excel->ajustarColunas(colunasEscritas - 1);
    excel->fechar();
    // After fechar the object holds no workbook, so this reset leaves the finished file in place.
    excel.reset();
    concluido = true;
  } catch (const std::exception& e) {
    // The reset drops a workbook still unfinished; if fechar itself failed, it has already removed
    // the file.
    excel.reset();
    evolucao->fechar();
    throw plat::Exception(std::string("Erro na exporta\u00e7\u00e3o.\n") + e.what());
  }
  evolucao->fechar();
}
