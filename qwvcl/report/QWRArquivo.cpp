// Report files: saving a prepared report (the .QWR report file, the other
// formats by the name's extension) and loading a report file back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/base/Exception.h"
#include "platform/dcl/Dcl.h"
#include "platform/files/File.h"
#include "platform/files/IoFaults.h"
#include "qwvcl/report/CursorEspera.h"
#include "qwvcl/report/ExportadorRelatorio.h"
#include "qwvcl/report/GravaSubstituindo.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"

namespace {

// The sizes of the two blocks that open a spool built in memory; salvarQWR reserves both before it
// appends pages.
constexpr std::size_t kHeader = sizeof(QWRPrinter::header);
constexpr std::size_t kRegistro = sizeof(QWRPrinter::registro);

const char* const kErroDescompactando = "Erro descompactando arquivo de relat\u00f3rio.";

}  // namespace

// A failed write leaves as an exception, passes out through the format's writer and reaches the
// handler in gravaSubstituindo, which removes the partial file.
void gravaTudo(int fd, const char* dados, std::size_t n) {
  if (!plat::io::writeAll(fd, dados, n)) throw plat::Exception("Erro gravando arquivo de relat\u00f3rio");
}

void gravaSubstituindo(const std::string& nome,
                       const std::function<void(const std::function<void(const char*, std::size_t)>&)>& escreve) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> contador{0};
  const fs::path alvo(nome);
  const fs::path pasta = alvo.has_parent_path() ? alvo.parent_path() : fs::path(".");
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  // Process id and counter keep names apart between processes and between saves: "/r/a.pdf" in
  // process 812 gives "/r/.a.pdf.tmp812-1" for the first save and "-2" at the end for the next.
  const fs::path temp =
      pasta / ("." + alvo.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++contador));
  // O_EXCL refuses a name that already exists, so no other file is overwritten. The open stays
  // outside the try block: when it fails there is nothing to close or remove.
  const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0)
    throw plat::Exception("N\u00e3o foi poss\u00edvel criar o arquivo '" + nome + "': " + std::strerror(errno));
  bool fechado = false;
  try {
    escreve([fd](const char* dados, std::size_t n) { gravaTudo(fd, dados, n); });
    // Set before the call, since the descriptor must not be closed twice: after a failed close its
    // number may already belong to a file opened by another thread.
    fechado = true;
    // Some write errors surface only at close, so the rename has to wait for its result.
    if (::close(fd) != 0) throw plat::Exception("Erro gravando arquivo de relat\u00f3rio");
    if (::rename(temp.c_str(), alvo.c_str()) != 0)
      throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo '" + nome + "': " + std::strerror(errno));
  } catch (...) {
    if (!fechado) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

// Needs a spool; SaveToFile returns before it makes an exporter when the report has none.
QWRPrinter& ExportadorRelatorio::spool() const { return *rep_.spool; }

std::pair<int, int> ExportadorRelatorio::faixaSalvar() const {
  const int paginas = rep_.spool->numPaginas;
  // A first page of 0 selects the whole report, whatever the last page holds. Otherwise the range
  // is clipped: 3 to 9 of a 5-page report gives {3, 5}, and 8 to 9 gives {8, 5}, which a loop from
  // first to last never enters.
  if (rep_.gravacao.PrimeiraPaginaSalvar == 0) return {1, paginas};
  return {std::max(rep_.gravacao.PrimeiraPaginaSalvar, 1), std::min(rep_.gravacao.UltimaPaginaSalvar, paginas)};
}

QWReport::FormatoArquivo QWReport::formatoPorNome(const std::string& nome) {
  // Cutting at the last slash keeps a dot in a folder name from counting: "/rel.pdf/saida" has no
  // extension and is saved as a report file.
  const std::size_t barra = nome.find_last_of('/');
  const std::string ultimo = barra == std::string::npos ? nome : nome.substr(barra + 1);
  const std::size_t ponto = ultimo.rfind('.');
  if (ponto == std::string::npos) return FormatoArquivo::qwr;
  std::string ext = ultimo.substr(ponto);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (ext == ".RTF") return FormatoArquivo::rtf;
  if (ext == ".PDF") return FormatoArquivo::pdf;
  if (ext == ".EMF") return FormatoArquivo::emf;
  if (ext == ".CSV") return FormatoArquivo::csv;
  if (ext == ".TXT") return FormatoArquivo::txt;
  if (ext == ".HTM") return FormatoArquivo::html;
  return FormatoArquivo::qwr;
}

void QWReport::SaveToFile(const std::string& nome) {
  QWRPrinter* s = spool.get();
  if (!s) return;
  // Stays null for EMF alone, and that null is what later sends the save to salvarEMF instead of
  // gravaSubstituindo.
  void (ExportadorRelatorio::*escritor)(const ExportadorRelatorio::Saida&) = nullptr;
  switch (formatoPorNome(nome)) {
    case FormatoArquivo::qwr: escritor = &ExportadorRelatorio::salvarQWR; break;
    case FormatoArquivo::txt: escritor = &ExportadorRelatorio::salvarTXT; break;
    case FormatoArquivo::rtf: escritor = &ExportadorRelatorio::salvarRTF; break;
    case FormatoArquivo::html: escritor = &ExportadorRelatorio::salvarHTML; break;
    case FormatoArquivo::csv: escritor = &ExportadorRelatorio::exportarCSV; break;
    case FormatoArquivo::pdf: escritor = &ExportadorRelatorio::salvarPDF; break;
    case FormatoArquivo::emf: break;  // one file per page: salvarEMF names and writes them itself
  }
  CursorEspera cursor;
  // The writers move the spool's position, so it is put back on both the normal and the failing
  // way out.
  const int64_t posicao = s->posicao();
  try {
    ExportadorRelatorio exportador(*this);
    if (escritor)
      gravaSubstituindo(nome, [&exportador, escritor](const auto& saida) { (exportador.*escritor)(saida); });
    else
      exportador.salvarEMF(nome);
  } catch (...) {
    s->posiciona(posicao);
    throw;
  }
  s->posiciona(posicao);
}

void ExportadorRelatorio::salvarQWR(const Saida& saida) {
  QWRPrinter& s = *rep_.spool;
  // Reading the spool is part of compressing it; the output's own failures
  // keep their message.
  auto leitura = [](const auto& le) {
    // The reader is copied, but it holds its position by reference, so each call continues where
    // the previous one stopped.
    return [le](char* b, std::size_t n) -> std::size_t {
      try {
        return le(b, n);
      } catch (const plat::Exception&) {
        throw plat::Exception("Erro compactando arquivo de relat\u00f3rio.");
      }
    };
  };
  try {
    if (rep_.gravacao.PrimeiraPaginaSalvar != 0) {
      // A spool of its own: the header as it stands, the pages renumbered.
      std::vector<uint8_t> faixa(kHeader + kRegistro, 0);
      if (s.leBruto(0, faixa.data(), kHeader) != kHeader)
        throw plat::Exception("Erro compactando arquivo de relat\u00f3rio.");
      // Pages past the report are not repeated to fill a longer range.
      const auto [primeira, ultima] = faixaSalvar();
      // p is the page's number in the report and n its number in the new file: saving 3 to 5
      // writes pages 1 to 3.
      for (int p = primeira, n = 1; p <= ultima; ++p, ++n) {
        // AddPageMemory is given only the buffer and the new number, so the page itself must first
        // be fetched by GetPage.
        s.GetPage(p);
        s.AddPageMemory(faixa, n);
      }
      std::size_t pos = 0;
      const auto le = [&](char* b, std::size_t n) {
        // Near the end the block shrinks to what is left, then to 0, which tells the compressor
        // that the input is over.
        const std::size_t k = std::min(n, faixa.size() - pos);
        std::memcpy(b, faixa.data() + pos, k);
        pos += k;
        return k;
      };
      plat::dcl::implode(leitura(le), saida, plat::dcl::Dictionary::size4096);
    } else {
      // The whole spool goes out as its raw bytes, read by offset, with no page fetched or
      // renumbered.
      int64_t pos = 0;
      const auto le = [&](char* b, std::size_t n) {
        const std::size_t k = s.leBruto(pos, b, n);
        pos += static_cast<int64_t>(k);
        return k;
      };
      plat::dcl::implode(leitura(le), saida, plat::dcl::Dictionary::size4096);
    }
  } catch (const std::bad_alloc&) {
    throw plat::Exception("Falta de mem\u00f3ria para salvar relat\u00f3rio.");
  }
}

void QWReport::SaveToFileInd() {
  QWRPrinter* s = spool.get();
  if (!s) return;
  CursorEspera cursor;
  const int64_t posicao = s->posicao();
  const int paginasPorArquivo = gravacao.PaginasPorArquivo;
  // The range goes back to 0 rather than to its earlier values, so a later SaveToFile writes every
  // page again.
  auto restaura = [&] {
    gravacao.PaginasPorArquivo = paginasPorArquivo;
    gravacao.PrimeiraPaginaSalvar = 0;
    gravacao.UltimaPaginaSalvar = 0;
    s->posiciona(posicao);
  };
  try {
    const std::vector<std::string>& lista = gravacao.ListaArquivosGrupo;
    std::size_t i = 0;
    // f is the first page of the next file and i its entry in the list. With names a, a, b and
    // three pages, the first turn saves pages 1 to 2 to a, and the second saves page 3 to b.
    for (int f = 1; f <= s->numPaginas;) {
      if (i >= lista.size())
        throw plat::Exception("Lista de arquivos do grupo sem nome para a p\u00e1gina " + std::to_string(f) + ".");
      int g = 1;
      // Only neighbouring equal names form a run. A run reaching past the last page is harmless,
      // as faixaSalvar clips it.
      while (i + 1 < lista.size() && lista[i + 1] == lista[i]) {
        ++i;
        ++g;
      }
      gravacao.PaginasPorArquivo = g;
      gravacao.PrimeiraPaginaSalvar = f;
      gravacao.UltimaPaginaSalvar = f + g - 1;
      SaveToFile(lista[i]);
      if (gravacao.OnGravaArquivoGrupo) gravacao.OnGravaArquivoGrupo(this, lista[i]);
      ++i;
      f += g;
    }
  } catch (...) {
    restaura();
    throw;
  }
  restaura();
}

void QWReport::ReadFromFile(const std::string& nome) {
  CursorEspera cursor;
  plat::File arquivo;
  if (arquivo.open(nome, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    throw plat::Exception(arquivo.errorText());
  try {
    // The new spool is filled on the side; until the move at the end, an exception destroys it and
    // the report keeps the one it had.
    auto novo = std::make_unique<QWRPrinter>(this);
    int64_t pos = 0;
    const plat::dcl::Status st = plat::dcl::explode(
        [&](char* b, std::size_t n) -> std::size_t {
          // A negative count is a read error, while 0 passes through as the end of the input.
          const int64_t k = arquivo.read(b, n);
          if (k < 0) throw plat::Exception("Erro lendo o arquivo '" + nome + "'.");
          return static_cast<std::size_t>(k);
        },
        [&](const char* b, std::size_t n) {
          try {
            novo->gravaBruto(pos, b, n);
          } catch (const plat::Exception&) {
            throw plat::Exception("Erro lendo arquivo de relat\u00f3rio");
          }
          pos += static_cast<int64_t>(n);
        },
        // The spool's offsets are 32-bit: nothing larger is a report.
        INT32_MAX);
    // The file travels by e-mail: a chain leading outside its data is as
    // damaged as a stream that does not expand.
    if (st != plat::dcl::Status::ok || !novo->cadeiaIntegra()) throw plat::Exception(kErroDescompactando);
    // Runs only after the page chain was checked, and before the move, so a header that raises an
    // error does not replace the spool.
    novo->LeHeaderFile();
    spool = std::move(novo);
  } catch (const std::bad_alloc&) {
    throw plat::Exception("Falta de mem\u00f3ria para carregar relat\u00f3rio.");
  }
}
