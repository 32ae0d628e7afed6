/*
 * Keeps the pages of a report in a temporary file and reads, adds and rewrites them there. The
 * file is a header followed by records linked in both directions by file offsets; each page record
 * is followed by its picture, its text and zero padding, and a terminal record with page number 0
 * closes the file. GravaHeaderFile must run before the first page is added, because it writes the
 * first terminal record, which adicionaPagina then turns into a page. GetPage loads a page into
 * figura and linhasTexto and notes its place; RegravaPagina depends on that place to store the
 * changed page. Positions and links are shared state, so a change to the layout touches all of
 * these together.
 */
#include "qwvcl/report/QWRPrinter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "qwvcl/report/QWRComponentes.h"

// A spool image: the file of a live spool, or bytes in memory.
class QWRPrinter::Fluxo {
 public:
  virtual ~Fluxo() = default;
  virtual int64_t tamanho() = 0;
  // Delivers all n bytes or throws; a short read is never passed on as success.
  virtual void le(int64_t pos, void* dest, std::size_t n) = 0;
  virtual void grava(int64_t pos, const void* orig, std::size_t n) = 0;
  virtual void trunca(int64_t n) = 0;
};

namespace {

constexpr int kHeader = 416;
// Only the first 20 bytes of a record carry fields; gravaRegistro writes the rest as zeros.
constexpr int kRegistro = 40;

class FluxoArquivo final : public QWRPrinter::Fluxo {
 public:
  // Takes over the open file, so destroying the stream is what releases it.
  explicit FluxoArquivo(plat::File f) : f_(std::move(f)) {}
  int64_t tamanho() override { return f_.size(); }
  void le(int64_t pos, void* dest, std::size_t n) override {
    if (f_.readAt(dest, n, pos) != static_cast<int64_t>(n))
      throw plat::Exception("Erro lendo o arquivo de p\u00e1ginas '" + f_.path() + "'.");
  }
  void grava(int64_t pos, const void* orig, std::size_t n) override {
    if (f_.writeAt(orig, n, pos) != static_cast<int64_t>(n))
      throw plat::Exception("Erro gravando o arquivo de p\u00e1ginas '" + f_.path() + "'.");
  }
  void trunca(int64_t n) override {
    if (!f_.truncate(n)) throw plat::Exception("Erro gravando o arquivo de p\u00e1ginas '" + f_.path() + "'.");
  }

 private:
  plat::File f_;
};

class FluxoMemoria final : public QWRPrinter::Fluxo {
 public:
  // Holds only a reference: the caller's vector must outlive this object and is changed directly.
  explicit FluxoMemoria(std::vector<uint8_t>& b) : b_(b) {}
  int64_t tamanho() override { return static_cast<int64_t>(b_.size()); }
  void le(int64_t pos, void* dest, std::size_t n) override {
    if (pos < 0 || pos + static_cast<int64_t>(n) > tamanho())
      throw plat::Exception("Erro no stream do relat\u00f3rio.");
    std::memcpy(dest, b_.data() + pos, n);
  }
  void grava(int64_t pos, const void* orig, std::size_t n) override {
    // Writing past the end grows the vector, and any gap before pos is filled with zeros.
    if (pos + static_cast<int64_t>(n) > tamanho()) b_.resize(static_cast<std::size_t>(pos) + n);
    std::memcpy(b_.data() + pos, orig, n);
  }
  void trunca(int64_t n) override { b_.resize(static_cast<std::size_t>(n)); }

 private:
  std::vector<uint8_t>& b_;
};

// anterior, proximo and texto are offsets from the start of the file, and 0 in a link means there
// is no neighbour. tamTexto is in bytes.
struct Registro {
  int32_t pagina = 0, anterior = 0, proximo = 0, texto = 0, tamTexto = 0;
};

// imagem must have room for a whole record; it receives the raw bytes, which some callers keep in
// registro.
Registro leRegistro(QWRPrinter::Fluxo& f, int64_t pos, uint8_t* imagem) {
  f.le(pos, imagem, kRegistro);
  Registro r;
  r.pagina = plat::readLE<int32_t>(imagem);
  r.anterior = plat::readLE<int32_t>(imagem + 4);
  r.proximo = plat::readLE<int32_t>(imagem + 8);
  r.texto = plat::readLE<int32_t>(imagem + 12);
  r.tamTexto = plat::readLE<int32_t>(imagem + 16);
  return r;
}

void gravaRegistro(QWRPrinter::Fluxo& f, int64_t pos, const Registro& r, uint8_t* imagem) {
  std::memset(imagem, 0, kRegistro);
  plat::writeLE<int32_t>(imagem, r.pagina);
  plat::writeLE<int32_t>(imagem + 4, r.anterior);
  plat::writeLE<int32_t>(imagem + 8, r.proximo);
  plat::writeLE<int32_t>(imagem + 12, r.texto);
  plat::writeLE<int32_t>(imagem + 16, r.tamTexto);
  f.grava(pos, imagem, kRegistro);
}

bool casaPadraoTmp(const std::string& nome) {
  // "QW?*.TMP" without regard to case: QW, at least one character, .TMP.
  if (nome.size() < 7) return false;
  // toupper is undefined for negative values, which accented letters would give where char is
  // signed.
  auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  if (up(nome[0]) != 'Q' || up(nome[1]) != 'W') return false;
  std::string fim = nome.substr(nome.size() - 4);
  for (char& c : fim) c = up(c);
  return fim == ".TMP";
}

// Deletes the leftover spools of the folder: a file another process still
// holds (the spool of a report being shown) refuses the exclusive open.
void limpaTemporarios(const std::string& pasta) {
  std::error_code ec;
  // With the error code, a folder that cannot be listed gives no entries instead of an exception,
  // and the clean-up is simply skipped.
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    if (!casaPadraoTmp(nome) || !e.is_regular_file(ec)) continue;
    plat::File f;
    if (f.open(e.path().string(), plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
      continue;
    f.close();
    ::unlink(e.path().c_str());
  }
}

}  // namespace

std::string QWRPrinter::NomeArqTemp(const std::string& prefixo) {
  std::error_code ec;
  const std::string pasta = std::filesystem::current_path(ec).string();
  if (ec) throw plat::Exception("Pasta atual inacess\u00edvel para o arquivo tempor\u00e1rio.");
  limpaTemporarios(pasta);
  // Like the system call it stands for: a number from the clock, the next
  // one on a clash, each name created exclusively.
  unsigned numero = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid());
  // Tries each 16-bit number once, except 0, before giving up.
  for (int tentativa = 0; tentativa < 0x10000; ++tentativa, ++numero) {
    const unsigned n = numero & 0xFFFF;
    if (n == 0) continue;
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", n);
    // Prefix "QWR" and number 0x1A2B give "QWR1A2B.TMP", a name that casaPadraoTmp recognises, so
    // a file left behind is removed by a later clean-up.
    const std::string caminho = pasta + "/" + prefixo.substr(0, 3) + hex + ".TMP";
    // O_EXCL makes the creation fail if the name exists. The empty file stays after the close and
    // reserves the name until the constructor opens it.
    const int fd = ::open(caminho.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return caminho;
    }
    // Only a taken name is worth another number; any other error, such as a folder without write
    // permission, would repeat.
    if (errno != EEXIST) break;
  }
  throw plat::Exception("N\u00e3o foi poss\u00edvel criar arquivo tempor\u00e1rio em '" + pasta + "'.");
}

QWRPrinter::QWRPrinter(QWReport* report) : report_(report) {
  // Another process's clean-up may take the new empty file before it is
  // held open; a fresh name is then made.
  plat::File f;
  for (int tentativa = 0;; ++tentativa) {
    nome_ = NomeArqTemp("QWR");
    const plat::OpenStatus st = f.open(nome_, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite);
    if (st == plat::OpenStatus::Ok) break;
    // A definite failure ends at once; any other refusal is tried again with a new name, up to ten
    // in all.
    if (st == plat::OpenStatus::Failed || tentativa == 9) {
      // The message is copied before anything else can replace it.
      const std::string erro = f.errorText();
      ::unlink(nome_.c_str());
      throw plat::Exception(erro);
    }
  }
  fluxo_ = std::make_unique<FluxoArquivo>(std::move(f));
  fluxo_->trunca(0);
  // A spool may be made without a report; the screen sizes then keep their defaults.
  if (report_) {
    alturaTela = report_->Paper().PaperHeightScreen();
    larguraTela = report_->Paper().PaperWidthScreen();
  }
}

QWRPrinter::~QWRPrinter() {
  // The stream goes first so that the file is closed before its name is removed.
  fluxo_.reset();
  ::unlink(nome_.c_str());
}

std::vector<uint8_t> QWRPrinter::conteudo() const {
  std::vector<uint8_t> b(static_cast<std::size_t>(fluxo_->tamanho()));
  if (!b.empty()) fluxo_->le(0, b.data(), b.size());
  return b;
}

// Returns how many bytes were read, cut to what the file holds: asking for 40 at offset 90 of a
// 100-byte file gives 10. A position outside the file gives 0.
std::size_t QWRPrinter::leBruto(int64_t pos, void* destino, std::size_t n) const {
  const int64_t resta = fluxo_->tamanho() - pos;
  if (pos < 0 || resta <= 0) return 0;
  if (static_cast<int64_t>(n) > resta) n = static_cast<std::size_t>(resta);
  fluxo_->le(pos, destino, n);
  return n;
}

void QWRPrinter::gravaBruto(int64_t pos, const void* origem, std::size_t n) { fluxo_->grava(pos, origem, n); }

// Walks back from the terminal record and checks each link, number and length before relying on
// it, returning false at the first mismatch.
bool QWRPrinter::cadeiaIntegra() const {
  const int64_t tam = fluxo_->tamanho();
  if (tam < kHeader + kRegistro) return false;
  uint8_t imagem[kRegistro];
  int64_t depois = tam - kRegistro;
  Registro atual = leRegistro(*fluxo_, depois, imagem);
  if (atual.pagina != 0 || atual.proximo != 0) return false;
  // Numbers fall by one at each step back, so the walk ends within the
  // page count whatever the offsets say.
  int esperado = -1;
  while (atual.anterior != 0) {
    const int64_t pos = atual.anterior;
    // A page record must lie after the header and end before the terminal record starts.
    if (pos < kHeader || pos + kRegistro > tam - kRegistro) return false;
    const Registro r = leRegistro(*fluxo_, pos, imagem);
    if (esperado == -1) esperado = r.pagina;
    // Each page must also point forward to the record the walk just came from, so both directions
    // of the chain are checked.
    if (esperado < 1 || r.pagina != esperado || r.proximo != depois) return false;
    const int64_t inicio = pos + kRegistro;
    int64_t figura = 0;
    // A text starting beyond the end of the record means a picture lies between them; its length
    // is read from byte 48 of the picture.
    if (r.texto > inicio) {
      if (inicio + 52 > tam) return false;
      uint8_t b[4];
      fluxo_->le(inicio + 48, b, 4);
      figura = plat::readLE<uint32_t>(b);
      // A picture shorter than 52 bytes could not even contain its own length field.
      if (figura < 52) return false;
    }
    if (r.tamTexto < 0 || inicio + figura + r.tamTexto > tam) return false;
    --esperado;
    depois = pos;
    atual = r;
  }
  // Three pages count 3, 2, 1 and leave 0; -1 means there were none. Any other value means the
  // chain ended before reaching page 1.
  return esperado == -1 || esperado == 0;
}

void QWRPrinter::GravaHeaderFile(int paperHeight, int paperWidth, const std::string& titulo, bool modoTexto,
                                 int orientacao, bool frenteVerso, bool permiteFrenteVerso,
                                 bool frenteVersoFolhaNumberFirst, bool papelDefinido, int margemLeft, int margemRight,
                                 bool labelsAngulo, int reducaoAltura) {
  // Clearing the whole header also leaves a zero after the title, which takes at most bytes 8 to
  // 207.
  std::memset(header, 0, sizeof header);
  plat::writeLE<int32_t>(header, paperHeight);
  plat::writeLE<int32_t>(header + 4, paperWidth);
  std::string t = plat::cp1252::fromUtf8(titulo);
  if (t.size() > 200) t.resize(200);
  std::memcpy(header + 8, t.data(), t.size());
  header[209] = modoTexto ? 1 : 0;
  plat::writeLE<int32_t>(header + 212, orientacao);
  header[216] = frenteVerso ? 1 : 0;
  header[217] = permiteFrenteVerso ? 1 : 0;
  header[218] = frenteVersoFolhaNumberFirst ? 1 : 0;
  header[219] = papelDefinido ? 1 : 0;
  plat::writeLE<int16_t>(header + 220, static_cast<int16_t>(margemLeft));
  plat::writeLE<int16_t>(header + 222, static_cast<int16_t>(margemRight));
  header[224] = labelsAngulo ? 1 : 0;
  plat::writeLE<int16_t>(header + 226, static_cast<int16_t>(reducaoAltura));
  fluxo_->grava(0, header, kHeader);
  const uint8_t zero[kRegistro] = {};
  // An all-zero record is a terminal with no page before it, which makes this a valid empty spool
  // ready for AddPage.
  fluxo_->grava(kHeader, zero, kRegistro);
  posicao_ = kHeader;
}

void QWRPrinter::LeHeaderFile() {
  fluxo_->le(0, header, kHeader);
  const int altura = plat::readLE<int32_t>(header);
  const int largura = plat::readLE<int32_t>(header + 4);
  const bool vertical = plat::readLE<int32_t>(header + 212) == toVertical;
  // In the vertical orientation the stored height and width change places.
  alturaTela = QWPaper::paraTelaTruncado(vertical ? largura : altura);
  larguraTela = QWPaper::paraTelaTruncado(vertical ? altura : largura);
  QWPaper& p = report_->Paper();
  p.SetMargemLeft(plat::readLE<int16_t>(header + 220));
  p.SetMargemRight(plat::readLE<int16_t>(header + 222));
  // The permission first: setting it clears the duplex value.
  report_->PrinterSettings.SetPermiteFrenteVerso(header[217] != 0);
  report_->PrinterSettings.SetFrenteVerso(header[216] != 0);
  report_->SetModoTexto(header[209] != 0);
  const char* t = reinterpret_cast<const char*>(header + 8);
  // The limit of 201 keeps the read inside the title's field even when no zero ends it.
  report_->SetTitulo(plat::cp1252::toUtf8(std::string(t, strnlen(t, 201))));

  const int64_t fim = fluxo_->tamanho();
  Registro terminal = leRegistro(*fluxo_, fim - kRegistro, registro);
  // Pages are numbered from 1, so the number of the last page is also the count.
  numPaginas = terminal.anterior == 0 ? 0 : leRegistro(*fluxo_, terminal.anterior, registro).pagina;
  report_->contaPaginas = numPaginas;
  // The walk starts from the terminal record: a first page moved to the end
  // by a redraw of its totals leaves its old record at the start, out of
  // the chain.
  posicao_ = fim - kRegistro;
}

void QWRPrinter::AddPage() { adicionaPagina(*fluxo_, numPaginas); }

void QWRPrinter::AddPageMemory(std::vector<uint8_t>& destino, int numeroPagina) {
  FluxoMemoria m(destino);
  // adicionaPagina moves posicao_ to an offset of the stream it was given, which here is the
  // vector. That vector must already end in a terminal record.
  const int64_t posicao = posicao_;
  adicionaPagina(m, numeroPagina);
  posicao_ = posicao;  // the spool's own stream has not moved
}

void QWRPrinter::adicionaPagina(Fluxo& f, int numero) {
  // The new page's record takes the place of the old terminal one.
  const int64_t r = f.tamanho() - kRegistro;
  std::string texto;
  for (const std::string& l : linhasTexto) texto += l + "\r\n";
  // The padding is what lets RegravaPagina store a somewhat larger page without moving it.
  const int64_t blocos = preenchimentoGrande ? 3 : 1;
  const int64_t inicioTexto = r + kRegistro + static_cast<int64_t>(figura.size());
  // With the terminal at 416, a picture of 1000 bytes, a text of 200 and one block, the text
  // starts at 1456 and the new terminal record at 21656.
  const int64_t e = inicioTexto + static_cast<int64_t>(texto.size()) + blocos * 20000;
  // The records hold 32-bit offsets: a page past their reach would wrap the
  // chain and spoil every report file made from it.
  if (e + kRegistro > INT32_MAX)
    throw plat::Exception("QWErroFinalRelat\u00f3rio excede o tamanho m\u00e1ximo do arquivo de p\u00e1ginas.");
  // Read before being overwritten, because it holds the link back to the previous page.
  Registro antigo = leRegistro(f, r, registro);
  if (!figura.empty()) f.grava(r + kRegistro, figura.data(), figura.size());
  if (!texto.empty()) f.grava(inicioTexto, texto.data(), texto.size());
  const std::vector<uint8_t> zeros(20000, 0);
  for (int64_t i = 0; i < blocos; ++i)
    f.grava(inicioTexto + static_cast<int64_t>(texto.size()) + i * 20000, zeros.data(), zeros.size());
  Registro pagina;
  pagina.pagina = numero;
  pagina.anterior = antigo.anterior;
  pagina.proximo = static_cast<int32_t>(e);
  pagina.texto = static_cast<int32_t>(inicioTexto);
  pagina.tamTexto = static_cast<int32_t>(texto.size());
  gravaRegistro(f, r, pagina, registro);
  Registro terminal;
  terminal.anterior = static_cast<int32_t>(r);
  // A separate buffer, so that registro keeps the image of the page and not of the terminal
  // record.
  uint8_t imagem[kRegistro];
  gravaRegistro(f, e, terminal, imagem);
  posicao_ = e;
}

void QWRPrinter::GetPage(int n) {
  uint8_t imagem[kRegistro];
  // Starts from where the last call ended, which is the following page, so reading in order needs
  // no search.
  int64_t pos = posicao_;
  Registro reg = leRegistro(*fluxo_, pos, imagem);
  // Out-of-range numbers are brought to the nearest page: 0 gives the first and 99 of 12 gives the
  // twelfth.
  if (n > numPaginas) n = numPaginas;
  if (n < 1) n = 1;
  if (numPaginas == 0) {
    figura.clear();
    linhasTexto.clear();
    return;
  }
  int movimentos = 0;
  while (reg.pagina != n) {
    // A walk longer than twice the page count means the links go round in circles.
    if (++movimentos > 2 * numPaginas)
      throw plat::Exception("Erro no stream buscando p\u00e1gina(" + std::to_string(n) + ") do relat\u00f3rio.");
    // The terminal record has number 0 and nothing after it, so from there the only way is back.
    pos = (n < reg.pagina || reg.pagina == 0) ? reg.anterior : reg.proximo;
    reg = leRegistro(*fluxo_, pos, imagem);
  }
  // The picture's own header gives its length (nBytes of EMR_HEADER).
  const int64_t inicio = pos + kRegistro;
  // The page is read into local variables and handed over at the end, so a read error leaves the
  // current page and its position as they were.
  std::vector<uint8_t> novaFigura;
  if (reg.texto > inicio) {
    uint8_t tam[4];
    fluxo_->le(inicio + 48, tam, 4);
    novaFigura.resize(plat::readLE<uint32_t>(tam));
    fluxo_->le(inicio, novaFigura.data(), novaFigura.size());
  }
  std::string texto(static_cast<std::size_t>(std::max(reg.tamTexto, 0)), '\0');
  if (!texto.empty()) fluxo_->le(inicio + static_cast<int64_t>(novaFigura.size()), texto.data(), texto.size());
  std::vector<std::string> linhas;
  std::size_t p = 0;
  while (p < texto.size()) {
    std::size_t q = texto.find("\r\n", p);
    // A last line without its line break is still kept.
    if (q == std::string::npos) q = texto.size();
    linhas.push_back(texto.substr(p, q - p));
    p = q + 2;
  }
  std::memcpy(registro, imagem, kRegistro);
  // RegravaPagina finds the page's record from this position.
  posicaoFigura = inicio;
  posicaoProximoRegistro = reg.proximo;
  posicao_ = reg.proximo;
  figura = std::move(novaFigura);
  linhasTexto = std::move(linhas);
}

// Stores figura and linhasTexto over the page last loaded: in place when they fit, otherwise at
// the end of the file. GetPage must have run first, since posicaoFigura tells which page it is.
void QWRPrinter::RegravaPagina() {
  uint8_t imagem[kRegistro];
  const int64_t r = posicaoFigura - kRegistro;
  Registro reg = leRegistro(*fluxo_, r, imagem);
  std::string texto;
  for (const std::string& l : linhasTexto) texto += l + "\r\n";
  const int64_t fimNovo = posicaoFigura + static_cast<int64_t>(figura.size()) + static_cast<int64_t>(texto.size());
  // The room ends at the nearest record of the chain after this one: once a
  // page has moved, the next record in page order may lie anywhere, and the
  // place it left is free.
  int64_t fimEspaco = fluxo_->tamanho() - kRegistro;
  {
    int64_t p = fimEspaco;
    Registro atual = leRegistro(*fluxo_, p, imagem);
    // The step limit ends the walk even if damaged links form a circle.
    for (int passos = 0; atual.anterior != 0 && passos <= 2 * numPaginas + 2; ++passos) {
      p = atual.anterior;
      // Only records after this one can limit its room, and the nearest of them wins.
      if (p > r && p < fimEspaco) fimEspaco = p;
      atual = leRegistro(*fluxo_, p, imagem);
    }
    leRegistro(*fluxo_, r, imagem);
  }
  if (fimNovo <= fimEspaco) {
    if (!figura.empty()) fluxo_->grava(posicaoFigura, figura.data(), figura.size());
    if (!texto.empty()) fluxo_->grava(posicaoFigura + static_cast<int64_t>(figura.size()), texto.data(), texto.size());
    // What is left of the old text is padding again.
    const std::vector<uint8_t> zeros(static_cast<std::size_t>(fimEspaco - fimNovo), 0);
    if (!zeros.empty()) fluxo_->grava(fimNovo, zeros.data(), zeros.size());
    reg.tamTexto = static_cast<int32_t>(texto.size());
    gravaRegistro(*fluxo_, r, reg, imagem);
    std::memcpy(registro, imagem, kRegistro);
    posicao_ = reg.proximo;
    return;
  }
  // Appended where the terminal record stands, then linked between its old
  // neighbours; the old place stays in the file, out of the chain.
  const int64_t novo = fluxo_->tamanho() - kRegistro;
  const Registro terminal = leRegistro(*fluxo_, novo, imagem);
  // Noted before adicionaPagina replaces the terminal record that holds it.
  int32_t ultimo = terminal.anterior;
  const int32_t anterior = reg.anterior, proximo = reg.proximo;
  const bool eraUltima = static_cast<int64_t>(proximo) == novo;
  const int32_t numero = reg.pagina;
  adicionaPagina(*fluxo_, numero);  // record at `novo`, new terminal after it
  Registro movida = leRegistro(*fluxo_, novo, imagem);
  const int64_t fim = movida.proximo;
  // adicionaPagina links the page as if it were the last. Moving page 2 of 3 therefore needs 2 to
  // lead to 3, 3 to lead back to the new place, and 3 and the new terminal record to point at each
  // other.
  if (!eraUltima) {
    movida.proximo = proximo;
    gravaRegistro(*fluxo_, novo, movida, imagem);
    Registro seguinte = leRegistro(*fluxo_, proximo, imagem);
    seguinte.anterior = static_cast<int32_t>(novo);
    gravaRegistro(*fluxo_, proximo, seguinte, imagem);
    // The last page now leads to the new terminal record, which leads back to it.
    Registro derradeiro = leRegistro(*fluxo_, ultimo, imagem);
    // When the following page is also the last one, it was read again after its back link was
    // written, so both changes survive.
    derradeiro.proximo = static_cast<int32_t>(fim);
    gravaRegistro(*fluxo_, ultimo, derradeiro, imagem);
    Registro t;
    t.anterior = ultimo;
    gravaRegistro(*fluxo_, fim, t, imagem);
  } else {
    // For the last page, the link copied by adicionaPagina points to its own old record; it must
    // lead to the page before it.
    movida.anterior = anterior;
    gravaRegistro(*fluxo_, novo, movida, imagem);
  }
  // The first page has no predecessor, and offset 0 belongs to the header, which must not be
  // written as a record.
  if (anterior != 0) {
    Registro antes = leRegistro(*fluxo_, anterior, imagem);
    antes.proximo = static_cast<int32_t>(novo);
    gravaRegistro(*fluxo_, anterior, antes, imagem);
  }
  movida = leRegistro(*fluxo_, novo, imagem);
  movida.anterior = anterior;
  gravaRegistro(*fluxo_, novo, movida, imagem);
  // registro and the positions now describe the new place, so the same page can be rewritten again
  // without another GetPage.
  std::memcpy(registro, imagem, kRegistro);
  posicaoFigura = novo + kRegistro;
  posicaoProximoRegistro = movida.proximo;
  posicao_ = movida.proximo;
}
