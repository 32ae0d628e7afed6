// Printing a prepared report: the printer setup, the copies and pages under
// the progress window, and the graphic and text paths.
#include "qwvcl/report/QWRImpressao.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Utf8.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "qwvcl/report/CatalogoImpressoras.h"
#include "qwvcl/report/DesenhoCodigoBarras.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/SaidaTexto.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"
#include "qwvcl/util/Utilqw.h"

namespace {

constexpr int kLinhasFolha = 66;

bool contem(const std::string& s, const char* fragmento) { return s.find(fragmento) != std::string::npos; }

// Goes on for as long as SubStr answers true. No replacement text used in this file contains the
// text it replaces, and new ones should keep to that.
void substituiTodos(std::string& s, std::string_view de, std::string_view para) {
  while (SubStr(s, de, para)) {
  }
}

// The mode record applied to a printer before its job starts.
void aplicaModo(QPrinter& printer, const RegistroModo& m) {
  // A paper name wins over fixed measures. It is compared with Qt's own page size names, and when
  // none is equal the printer keeps the size it had.
  if (!m.papel.empty()) {
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
      const QPageSize p(static_cast<QPageSize::PageSizeId>(id));
      if (p.name().toStdString() == m.papel) {
        printer.setPageSize(p);
        break;
      }
    }
  } else if (m.larguraFixada || m.comprimentoFixado) {
    // Measures come in tenths of a millimetre, so 2794 becomes 279.4 mm. A side that is not fixed
    // keeps the printer's current value.
    const QSizeF atual = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    const double largura = m.larguraFixada ? m.larguraPapel / 10.0 : atual.width();
    const double comprimento = m.comprimentoFixado ? m.comprimentoPapel / 10.0 : atual.height();
    printer.setPageSize(
        QPageSize(QSizeF(largura, comprimento), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  }
  // 0 leaves the printer's orientation alone; 2 is landscape and other values portrait.
  if (m.orientacao != 0) printer.setPageOrientation(m.orientacao == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  switch (m.duplex) {
    case 1: printer.setDuplex(QPrinter::DuplexNone); break;
    case 2: printer.setDuplex(QPrinter::DuplexLongSide); break;
    case 3: printer.setDuplex(QPrinter::DuplexShortSide); break;
    default: break;
  }
  // Coordinates then cover the whole paper, not just the printable area; imprimeGrafica counts on
  // this when it takes width() and height() as the paper's size.
  printer.setFullPage(true);
}

// The printer object's job: BeginDoc, NewPage, EndDoc, Abort, Printing, over
// a QPrinter (graphic) or a raw text sink (text mode).
class Trabalho {
 public:
  // One of printer_ and texto_ is set for the life of the object, and a null printer_ is what
  // selects the text branch in each method. So printer() and canvas() belong to a graphic job and
  // texto() to a text one.
  Trabalho(std::unique_ptr<QPrinter> printer, const std::string& titulo) : printer_(std::move(printer)) {
    printer_->setDocName(QString::fromStdString(titulo));
  }
  explicit Trabalho(std::unique_ptr<SaidaTexto> texto) : texto_(std::move(texto)) {}

  void BeginDoc() {
    // Starting the painter also opens the first page, which is why NewPage is called only for
    // later ones. If it fails, imprimindo_ stays false and PrintAux does not try to end the job.
    if (printer_ && !painter_.begin(printer_.get())) throw plat::Exception("Erro iniciando impress\u00e3o.");
    imprimindo_ = true;
  }
  void NewPage() {
    if (printer_)
      printer_->newPage();
    else
      texto_->NewPage();
  }
  void EndDoc() {
    // Cleared before the calls below, so Printing() is already false if one of them throws.
    imprimindo_ = false;
    if (printer_)
      painter_.end();
    else
      texto_->EndDoc();
  }
  void Abort() {
    imprimindo_ = false;
    if (printer_) {
      printer_->abort();
      if (painter_.isActive()) painter_.end();
    } else {
      texto_->Abort();
    }
  }
  bool Printing() const { return imprimindo_; }
  QPrinter& printer() { return *printer_; }
  QPainter& canvas() { return painter_; }
  SaidaTexto& texto() { return *texto_; }

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<SaidaTexto> texto_;
  // Declared after printer_ so that it is destroyed first: a painter still active must finish
  // while its printer exists.
  QPainter painter_;
  bool imprimindo_ = false;
};

// Picks the fields by fixed byte offset. readLE takes the numbers as little-endian, and the flag
// bytes count as true for any value but zero.
CabecalhoImpressao cabecalhoDe(const QWRPrinter& s) {
  CabecalhoImpressao h;
  h.altura = plat::readLE<int32_t>(s.header);
  h.largura = plat::readLE<int32_t>(s.header + 4);
  h.modoTexto = s.header[209] != 0;
  h.orientacao = plat::readLE<int32_t>(s.header + 212);
  h.papelDefinido = s.header[219] != 0;
  h.margemLeft = plat::readLE<int16_t>(s.header + 220);
  h.margemRight = plat::readLE<int16_t>(s.header + 222);
  h.reducaoAltura = plat::readLE<int16_t>(s.header + 226);
  return h;
}

// The text path's state over one run.
struct EstadoTexto {
  OpcoesTexto opcoes;
  int linhasPorPagina = 0;
  int contador = 0;  // line on the physical sheet, 0 to 65
  bool primeiraFolha = true;
  int impressas = 0;  // lines printed on the current page

  // After 66 calls the counter is back at 0 and primeiraFolha is false. Those two together tell
  // imprimeTexto that a new sheet is due, while the very first line of the job asks for none.
  void avanca() {
    if (++contador == kLinhasFolha) {
      contador = 0;
      primeiraFolha = false;
    }
  }
};

void imprimeTexto(QWRPrinter& s, SaidaTexto& saida, EstadoTexto& e, bool primeiraPagina, bool primeiraCopia) {
  if ((!primeiraPagina || !primeiraCopia) && e.impressas > 0) {
    for (int pos = e.impressas; pos < e.linhasPorPagina; ++pos) {
      if (e.contador == 0 && !e.primeiraFolha) saida.NewPage();
      e.avanca();
    }
    e.impressas = 0;
  }
  // Same range as the text exports: entry 0 and the last nine are not printed.
  const int ultima = static_cast<int>(s.linhasTexto.size()) - 10;
  for (int i = 1; i <= ultima; ++i) {
    const std::string texto = textoParaImpressora(s.linhasTexto[static_cast<std::size_t>(i)], e.opcoes);
    std::string prefixo = "\xB1";
    // The new sheet is asked for only when a line is about to go on it, so a job that ends exactly
    // at the foot of a sheet does not feed an empty one.
    if (e.contador == 0 && !e.primeiraFolha) saida.NewPage();
    if (e.contador == 0) prefixo.clear();
    std::string escrito;
    // The start sequence goes only with a line at the top of a sheet during the job's first page;
    // initOff picks which one, and bruto sends none. Other lines get the prefix, unless they are
    // at the top of a sheet.
    if (!e.opcoes.bruto && e.contador == 0 && primeiraPagina && primeiraCopia)
      escrito = (e.opcoes.initOff ? std::string("\xB0\x40\xB2\x30") : std::string("\xB0\x40\xB0\x50\xAE\xAF")) + texto;
    else
      escrito = prefixo + texto;
    saida.TextOut(e.contador, escrito);
    ++e.impressas;
    e.avanca();
  }
}

void imprimeGrafica(QWRPrinter& s, Trabalho& t, const ConfiguracaoImpressao& c, const CabecalhoImpressao& h,
                    int alternPage, int p, bool primeiraPagina, bool primeiraCopia) {
  // BeginDoc has already opened the first page. The call comes before the test for an empty
  // picture, so a page without one still comes out, blank.
  if (!(primeiraPagina && primeiraCopia)) t.NewPage();
  const int W = t.printer().width();
  const int H = t.printer().height();
  const FaixaPagina f = faixaPagina(W, c.largura, h.margemLeft, h.margemRight, alternPage, p, c);
  if (s.figura.empty()) return;
  const plat::emf::Picture figura = plat::emf::Picture::read(s.figura);
  // The picture is stretched to the band between f.left and f.right and to the full paper height.
  plat::emf::play(figura, t.canvas(), QRectF(f.left, 0, f.right - f.left, H));
  if (figura.widthPx() <= 0 || figura.heightPx() <= 0) return;
  // Printer pixels for each picture pixel: a paper 4800 wide and a picture 800 wide give 6. The
  // test above keeps a picture of no size out of the division.
  const double sx = static_cast<double>(W) / figura.widthPx();
  const double sy = static_cast<double>(H) / figura.heightPx();
  DesenhaCodigosBarras(t.canvas(), s.linhasTexto, true, ColocacaoCodigoBarras::impressora(sx, sy, f.left));
}

}  // namespace

// Reads the digits among the four characters after the marker: "AJMGESQ12 X" gives 12. A marker
// without digits gives 0, thanks to the leading "0", while no marker gives nullopt; faixaPagina
// treats the two differently.
std::optional<int> ajusteDoNome(const std::string& nome, const std::string& marcador) {
  const auto pos = nome.find(marcador);
  if (pos == std::string::npos) return std::nullopt;
  std::string digitos = "0";
  for (char c : nome.substr(pos + marcador.size(), 4))
    if (c >= '0' && c <= '9') digitos += c;
  // At most five digits: no overflow.
  return std::stoi(digitos);
}

// Turns the report's header and the printer's name and paper list into the settings for one job. A
// graphic job uses the mode record through aplicaModo; a text job uses just the height and the
// paper warning.
ConfiguracaoImpressao configuraImpressora(const CabecalhoImpressao& h, const Impressora& impressora) {
  ConfiguracaoImpressao c;
  const std::string nomeMaiusculo = plat::utf8::upper(impressora.dispositivo);
  const bool cnv10 = contem(nomeMaiusculo, "CNV10");
  c.altura = h.altura + h.reducaoAltura;
  c.largura = h.largura;
  if (!h.modoTexto && (c.altura == 2921 || c.altura == 2794) && c.largura == 2147) c.largura = 2050;
  if (impressora.papeis.size() > 127)
    throw plat::Exception("Drive de Impressora com muitos pap\u00e9is pr\u00e9-definidos");
  RegistroModo& m = c.modo;
  if (!impressora.papeis.empty()) {
    if (!h.modoTexto && cnv10) {
      // The first paper whose name begins with A4, in either case, is taken, and only for a height
      // of 2921 or 2794. With none found, m.papel stays empty and the measures below apply.
      for (const std::string& papel : impressora.papeis) {
        if (plat::utf8::upper(papel).rfind("A4", 0) == 0 &&
            (c.altura == 2921 || (c.altura == 2794 && (!h.papelDefinido || cnv10)))) {
          m.papel = papel;
          break;
        }
      }
    }
    if (m.papel.empty()) {
      if (h.modoTexto) {
        // Text mode does not use the report's own paper: it is 1371.6 by 279.4 mm.
        m.larguraPapel = 13716;
        m.comprimentoPapel = 2794;
        m.larguraFixada = m.comprimentoFixado = true;
      } else {
        m.larguraPapel = c.largura;
        m.comprimentoPapel = c.altura;
        m.larguraFixada = true;
        // With CNV14 in the name the length is not fixed, and aplicaModo keeps the printer's
        // current one.
        m.comprimentoFixado = !contem(nomeMaiusculo, "CNV14");
      }
    }
  } else {
    c.papelNaoFixado = true;
  }
  // Shifted by one because aplicaModo reads 0 as no change: 0 in the header becomes 1, portrait,
  // and 1 becomes 2, landscape.
  m.orientacao = h.orientacao + 1;
  if (!h.modoTexto) {
    // The order counts when a name has several marks, as the last match wins: CNV11 with CNV13
    // ends as 1, no duplex.
    if (contem(nomeMaiusculo, "CNV11") || contem(nomeMaiusculo, "CNV14")) m.duplex = 2;
    if (contem(nomeMaiusculo, "CNV12")) m.duplex = 3;
    if (contem(nomeMaiusculo, "CNV13")) m.duplex = 1;
    // Searched in the name as given, not in the upper-cased copy, so these marks must be in
    // capitals.
    c.ajusteEsquerdo = ajusteDoNome(impressora.dispositivo, "AJMGESQ");
    c.ajusteDireito = ajusteDoNome(impressora.dispositivo, "AJMGDIR");
  }
  return c;
}

// Gives the left and right edges in printer pixels. With W = 4200, paper 2100 and margins 100 and
// 50, K is 2, ML 200 and MR 100: an odd page runs from 262 - 200 = 62 to 4200, an alternating even
// one from 100 - 200 + 63 = -37 to 4001. larguraPapel must not be 0.
FaixaPagina faixaPagina(int W, int larguraPapel, int margemLeft, int margemRight, int alternPage, int pagina,
                        const ConfiguracaoImpressao& c) {
  const double K = static_cast<double>(W) / larguraPapel;
  const double ML = margemLeft * K;
  const double MR = margemRight * K;
  const int W16 = W / 16, W66 = W / 66;
  FaixaPagina f;
  if (alternPage != 0 && pagina % 2 == 0) {
    f.left = static_cast<int>(std::trunc(MR - ML + W66));
    f.right = W - (W16 - W66);
  } else {
    f.left = static_cast<int>(std::trunc(W16 - ML));
    f.right = W;
  }
  // One adjustment is enough to replace both edges, on odd and even pages alike; the other counts
  // as 0. For W = 4200 the limit is 420, and a left adjustment of 100 alone gives 100 to 4100.
  if (c.ajusteEsquerdo || c.ajusteDireito) {
    const int limite = W / 10;
    const int esquerdo = c.ajusteEsquerdo.value_or(0), direito = c.ajusteDireito.value_or(0);
    if (esquerdo > limite)
      throw plat::Exception("Margem esquerda definida \u00e9 inv\u00e1lida. M\u00e1ximo:" + std::to_string(limite));
    f.left = esquerdo;
    if (direito > limite)
      throw plat::Exception("Margem direita definida \u00e9 inv\u00e1lida. M\u00e1ximo:" + std::to_string(limite));
    f.right = W - f.left - direito;
  }
  return f;
}

// Reads up to three digits after the first CNV in the name. "CNV20" sets initOff and bruto and
// keeps the accent step; "CNV111" sets initOff, turns accents off and drops bold. With fewer than
// two characters after CNV only notFont10 counts.
OpcoesTexto opcoesTexto(const std::string& nome) {
  OpcoesTexto o;
  const std::string n = plat::utf8::upper(nome);
  o.notFont10 = contem(n, "NOTFONT10");
  const auto pos = n.find("CNV");
  if (pos == std::string::npos) return o;
  const std::string codigo = n.substr(pos, 6);
  if (codigo.size() < 5) return o;
  if (codigo[3] == '1') o.initOff = true;
  if (codigo[3] == '2') o.initOff = o.bruto = true;
  if (codigo[4] == '1') o.traduzAcentos = false;
  if (codigo.size() == 6 && codigo[5] == '1') o.semNegrito = true;
  return o;
}

std::string textoParaImpressora(std::string linha, const OpcoesTexto& o) {
  substituiTodos(linha, "\xAA", "");
  if (o.semNegrito) {
    substituiTodos(linha, "\xB0\x47", "");
    substituiTodos(linha, "\xB0\x48", "");
  }
  // Must come before the initOff block, which then translates the replaced code as well: B0 50 AD
  // becomes B0 4D AD here and B2 35 there.
  if (o.notFont10) substituiTodos(linha, "\xB0\x50\xAD", "\xB0\x4D\xAD");
  if (o.initOff) {
    auto troca = [&](std::string_view de, std::string_view para) {
      // With bruto the code is removed instead of translated, whatever replacement is given.
      substituiTodos(linha, de, o.bruto ? std::string_view() : para);
    };
    troca("\xB0\x4D\xAD", "\xB2\x35");
    troca("\xB0\x50\xAD", "\xB2\x34");
    if (!o.notFont10) {
      troca("\xB0\x50\xAE", "\xB2\x30");
      troca("\xB0\x47", "");
      troca("\xB0\x48", "");
    }
    troca("\xAE\xB0\x50\xAC", "\xB2\x30\xAC");
  }
  if (o.bruto) {
    std::erase_if(linha, [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b == 0xAC || b == 0xAF || b == 0x0D || b == 0x0A || b == 0x0C;
    });
  }
  if (!o.traduzAcentos) return linha;
  std::string r;
  for (char c : linha) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative.
    const auto b = static_cast<unsigned char>(c);
    const std::string acento = QualAcento(b);
    // A single blank from QualAcento marks a character to copy as it is. Others are written as the
    // letter, 0xAB and the accent.
    if (acento == " ")
      r += c;
    else
      r += QualLetra(b) + '\xAB' + acento;
  }
  return r;
}

void QWReport::SetPermiteMudarPapel(bool on) { PermiteMudarPapel = on; }

// Runs one whole job from the spool. An error is held until the window is closed and the job
// ended, then thrown again to the caller.
void QWReport::PrintAux(QObject*) {
  ProgressoRelatorio* janela = progresso;
  if (janela) janela->parar();
  if (!spool) {
    // Nothing prepared: no job to start.
    if (janela) janela->fechar();
    return;
  }
  std::unique_ptr<Trabalho> trabalho;
  bool abortar = false;
  std::exception_ptr erro;
  try {
    QWRPrinter& s = *spool;
    const CabecalhoImpressao h = cabecalhoDe(s);
    const std::optional<Impressora> impressora = impressoraAtual();
    if (!impressora) throw plat::Exception("Nenhuma impressora instalada.");
    const ConfiguracaoImpressao c = configuraImpressora(h, *impressora);
    // Only a warning: the job goes on after the message.
    if (c.papelNaoFixado) {
      Bip();
      ShowMensagemBox("ATEN\u00c7\u00c3O:N\u00e3o foi poss\u00edvel fixar altura de '" + std::to_string(c.altura) +
                          "' na impressora selecionada.Verifique o relat\u00f3rio.",
                      "ERRO", mb::Ok);
    }
    if (h.modoTexto) {
      trabalho = std::make_unique<Trabalho>(catalogoImpressoras().criarSaidaTexto(*impressora, Titulo()));
    } else {
      auto printer = catalogoImpressoras().criarQPrinter(*impressora);
      aplicaModo(*printer, c.modo);
      trabalho = std::make_unique<Trabalho>(std::move(printer), Titulo());
    }

    // The corrected count is stored back, so it also holds for a second pass. Below, 0 as first or
    // last page means the report's own first or last.
    if (PrinterSettings.NumCopy() == 0) PrinterSettings.SetNumCopy(1);
    const int copias = PrinterSettings.NumCopy();
    const int primeira = PrinterSettings.FirstPage() == 0 ? 1 : PrinterSettings.FirstPage();
    const int ultima = PrinterSettings.LastPage() == 0 ? s.numPaginas : PrinterSettings.LastPage();
    const int faixa = ultima - primeira + 1;
    const int alternPage = PrinterSettings.AlternPage();
    // A last page before the first makes faixa zero or negative; the window then gets 0, no page
    // is loaded and the job is aborted.
    if (janela) janela->definirFaixa(std::max(0, copias * faixa));
    trabalho->BeginDoc();
    EstadoTexto texto;
    texto.opcoes = opcoesTexto(impressora->dispositivo);
    texto.linhasPorPagina = QWRPrinter::NumLinhasTexto(c.altura);

    bool primeiraPagina = true, carregou = false;
    for (int k = 1; k <= copias && !abortar; ++k) {
      const bool primeiraCopia = k == 1;
      for (int p = primeira; p <= ultima; ++p) {
        if (janela) {
          // Counted before the odd or even test, because the window's total covers the skipped
          // pages too.
          janela->avancar(1);
          std::string linha = "P\u00e1gina:" + std::to_string(p - primeira + 1) + "/" + std::to_string(faixa);
          if (copias > 1) linha += "   C\u00f3pia:" + std::to_string(k);
          janela->escreverLinha(linha, true);
        }
        // 1 prints the odd pages and 2 the even ones: of pages 1 to 5, first 1, 3, 5 and then 2,
        // 4. Other values print them all.
        if ((alternPage == 1 && p % 2 == 0) || (alternPage == 2 && p % 2 == 1)) continue;
        s.GetPage(p);
        carregou = true;
        if (h.modoTexto)
          imprimeTexto(s, trabalho->texto(), texto, primeiraPagina, primeiraCopia);
        else
          imprimeGrafica(s, *trabalho, c, h, alternPage, p, primeiraPagina, primeiraCopia);
        if (janela && janela->interrompido()) {
          abortar = true;
          break;
        }
        // Not reached for skipped pages, so the first page really printed is the one that opens
        // the job.
        primeiraPagina = false;
      }
    }
    if (!carregou) abortar = true;
  } catch (...) {
    erro = std::current_exception();
  }
  if (janela) janela->fechar();
  // False when the set-up or BeginDoc failed: there is then no job to end.
  if (trabalho && trabalho->Printing()) {
    try {
      if (abortar)
        trabalho->Abort();
      else
        trabalho->EndDoc();
    } catch (...) {
      // The earlier error is kept, since it is the one that explains the failure.
      if (!erro) erro = std::current_exception();
    }
  }
  if (erro) std::rethrow_exception(erro);
}

void QWReport::Print() {
  opcoes.preparoTela = false;
  progresso = nullptr;
  // A spool made here is dropped at the end, because emPreview is off; one that belongs to a
  // preview is kept for it.
  if (!spool) {
    emPreview = false;
    Prepare();
  }
  std::unique_ptr<ProgressoRelatorio> janela;
  std::unique_ptr<PedidoImpressao> dialogo;
  std::exception_ptr erro;
  try {
    if (spool) {
      if (spool->numPaginas == 0) throw plat::Exception("Nenhuma P\u00e1gina de Relat\u00f3rio.");
      const JanelasRelatorio& janelas = janelasRelatorio();
      if (janelas.progresso) janela = janelas.progresso();
      // Nobody to ask: nothing is printed.
      if (janelas.pedidoImpressao) dialogo = janelas.pedidoImpressao(*spool);
      while (dialogo && dialogo->pedir()) {
        if (janela) {
          janela->iniciar("Impress\u00e3o de Relat\u00f3rios", Titulo());
          // Only a borrowed pointer, set while PrintAux runs; the window itself belongs to janela.
          progresso = janela.get();
          janela->executar([this] { PrintAux(nullptr); });
          progresso = nullptr;
        } else {
          PrintAux(nullptr);
        }
        // Only an odd-pages pass goes round again. The loop then returns to pedir(), and a refusal
        // there ends it without the even pages.
        if (PrinterSettings.AlternPage() != 1) break;
        // The odd pages are out: the user turns the paper and confirms the even ones.
        dialogo->prepararSegundaPassagem();
      }
    }
  } catch (...) {
    erro = std::current_exception();
  }
  // Needed again here because an error inside executar skips the reset in the loop, and the window
  // is about to be destroyed.
  progresso = nullptr;
  if (janela) janela->fechar();
  janela.reset();
  dialogo.reset();
  if (!emPreview) spool.reset();
  if (erro) std::rethrow_exception(erro);
}
