// PDF and EMF exports of a prepared report: the PDF through QPdfWriter with
// each page played by the metafile player, the EMF as the spool's own page
// pictures, one file per page.
#include <unistd.h>
#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/AcabamentoPdf.h"
#include "qwvcl/report/DesenhoCodigoBarras.h"
#include "qwvcl/report/ExportadorRelatorio.h"
#include "qwvcl/report/GravaSubstituindo.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"

namespace {

// What the page callback hands the writer for the page it is about to draw.
struct EscritorPdf {
  const std::vector<uint8_t>* figura = nullptr;  // MetaFileQW
  std::vector<std::string> linhas;               // MetaFileQW_TXT
};

EscritorPdf& escritorDe(void* p) {
  if (!p) throw plat::Exception("Nenhum PDF sendo gerado.");
  return *static_cast<EscritorPdf*>(p);
}

// The page's raster is made whole in memory, four bytes a pixel and again
// for its conversion: far beyond any paper at 96 pixels per inch, a damaged
// frame would ask for gigabytes.
constexpr int64_t kMaxPixelsRaster = int64_t{64} * 1024 * 1024;

// The page as a bitmap of its own pixel size (1 bit unless colour is
// asked for), wrapped in a picture of that size.
std::vector<uint8_t> rasterizada(const std::vector<uint8_t>& figura, bool colorido) {
  static const plat::emf::GdiFontMetrics metricas;
  const plat::emf::Picture p = plat::emf::Picture::read(figura);
  const int w = std::max(1, p.widthPx()), h = std::max(1, p.heightPx());
  if (int64_t{w} * h > kMaxPixelsRaster) {
    throw plat::Exception("P\u00e1gina grande demais para gerar como imagem: " + std::to_string(w) + " x " +
                          std::to_string(h) + " pixels, o limite \u00e9 " + std::to_string(kMaxPixelsRaster) +
                          " pixels.");
  }
  QImage imagem(w, h, QImage::Format_RGB32);
  imagem.fill(Qt::white);
  {
    QPainter painter(&imagem);
    plat::emf::play(p, painter, QRectF(0, 0, w, h));
  }
  plat::emf::Bitmap bm;
  bm.width = w;
  bm.height = h;
  QImage linhas;
  if (colorido) {
    linhas = imagem.convertToFormat(QImage::Format_BGR888);
    bm.bitsPerPixel = 24;
  } else {
    linhas = imagem.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    bm.bitsPerPixel = 1;
    for (const QRgb c : linhas.colorTable())
      bm.palette.push_back(static_cast<uint32_t>(qRed(c)) | static_cast<uint32_t>(qGreen(c)) << 8 |
                           static_cast<uint32_t>(qBlue(c)) << 16);
    bm.palette.resize(2, 0);
  }
  const auto passo = static_cast<std::size_t>(bm.rowStride());
  bm.bits.assign(passo * static_cast<std::size_t>(h), 0);
  const std::size_t n = std::min(passo, static_cast<std::size_t>(linhas.bytesPerLine()));
  for (int y = 0; y < h; ++y) std::memcpy(bm.bits.data() + passo * y, linhas.constScanLine(y), n);
  plat::emf::MetafileCanvas canvas(w, h, metricas);
  canvas.stretchBitmap(plat::emf::Rect{0, 0, w, h}, bm);
  return canvas.finish();
}

}  // namespace

void ExportadorRelatorio::salvarPDF(const Saida& saida) {
  const auto [primeira, ultima] = faixaSalvar();
  gravaPdfPaginas(saida, primeira, ultima, false);
}

void ExportadorRelatorio::gravaPdfPaginas(const Saida& saida, int primeira, int ultima, bool papelComoGravado) {
  QWRPrinter& s = *rep_.spool;
  EscritorPdf escritor;
  // The writer and the range offset live only while the document is made.
  struct Fim {
    QWReport& r;
    ~Fim() {
      r.escritorPdf = nullptr;
      r.deslocamentoPdf = 0;
    }
  } fim{rep_};
  rep_.escritorPdf = &escritor;

  // The page is the paper's real size; its coordinates are the picture's
  // pixels (96 per inch), so the picture and its barcodes land as drawn.
  const int alturaPapel = plat::readLE<int32_t>(s.header);
  const int larguraPapel = plat::readLE<int32_t>(s.header + 4);
  const bool vira = !papelComoGravado && plat::readLE<int32_t>(s.header + 212) == toVertical;
  const QSizeF mm(0.1 * (vira ? alturaPapel : larguraPapel), 0.1 * (vira ? larguraPapel : alturaPapel));

  if (primeira != 1 || ultima != s.numPaginas) {
    s.GetPage(1);
    rep_.deslocamentoPdf = primeira;
  }
  const int total = std::max(0, ultima - primeira + 1);

  if (rep_.opcoes.LabelEvolucaoPdf) {
    rep_.opcoes.LabelEvolucaoPdf->escrever("");
    rep_.opcoes.LabelEvolucaoPdf->mostrar();
  }

  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(QString::fromStdString(rep_.Titulo()));
    pdf.setResolution(96);
    pdf.setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    for (int k = 1; k <= total; ++k) {
      if (k > 1) pdf.newPage();
      if (rep_.opcoes.LabelEvolucaoPdf)
        rep_.opcoes.LabelEvolucaoPdf->escrever(std::to_string(k) + "/" + std::to_string(total));
      CarregaMF(k);
      if (!escritor.figura) continue;
      const plat::emf::Picture p = plat::emf::Picture::read(*escritor.figura);
      plat::emf::play(p, painter, QRectF(0, 0, p.widthPx(), p.heightPx()));
      DesenhaCodigosBarras(painter, escritor.linhas, !rep_.ModoTexto(), ColocacaoCodigoBarras::pdf());
    }
    if (!painter.end()) throw plat::Exception("Erro gerando o PDF do relat\u00f3rio.");
  }
  acabarPdf(bytes.constData(), static_cast<std::size_t>(bytes.size()), vg.NomeUsuario, mm.width() * 72 / 25.4,
            mm.height() * 72 / 25.4, saida);
  if (rep_.opcoes.LabelEvolucaoPdf) rep_.opcoes.LabelEvolucaoPdf->esconder();
}

void ExportadorRelatorio::CarregaMF(int k) {
  EscritorPdf& e = escritorDe(rep_.escritorPdf);
  QWRPrinter& s = *rep_.spool;
  int pagina = k;
  if (rep_.deslocamentoPdf != 0) pagina = rep_.deslocamentoPdf++;
  if (pagina >= 1 && pagina <= s.numPaginas) {
    s.GetPage(pagina);
    PreparaMF(pagina);
  } else {
    e.figura = nullptr;
    e.linhas.clear();
  }
}

void ExportadorRelatorio::PreparaMF(int n) {
  EscritorPdf& e = escritorDe(rep_.escritorPdf);
  QWRPrinter& s = *rep_.spool;
  // A page of pictures goes as an image; its own barcode lines still go
  // with it, never those of the page before.
  e.linhas = s.linhasTexto;
  if (!std::binary_search(rep_.listaPaginas->begin(), rep_.listaPaginas->end(), n)) {
    e.figura = &s.figura;
    return;
  }
  s.figuraPdf = rasterizada(s.figura, rep_.Colorido);
  e.figura = &s.figuraPdf;
}

void ExportadorRelatorio::salvarEMF(const std::string& nome) {
  QWRPrinter& s = *rep_.spool;
  std::string base = nome;
  if (const std::size_t p = base.find(".EMF"); p != std::string::npos) base.erase(p, 4);
  const auto [primeira, ultima] = faixaSalvar();
  for (int n = primeira; n <= ultima; ++n) {
    s.GetPage(n);
    std::string numero = std::to_string(n);
    if (numero.size() < 3) numero.insert(0, 3 - numero.size(), '0');
    gravaSubstituindo(base + numero + ".EMF", [&s](const auto& saida) {
      saida(reinterpret_cast<const char*>(s.figura.data()), s.figura.size());
    });
  }
  if (::unlink(nome.c_str()) != 0 && errno != ENOENT)
    throw plat::Exception("N\u00e3o foi poss\u00edvel apagar o arquivo '" + nome + "': " + std::strerror(errno));
}
