// The report upload: runs of equally named pages as PDF files, stored on an
// FTP server or posted to the upload service, with their companion files.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/http/FtpClient.h"
#include "platform/http/TInternet.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/report/ArquivoTemporario.h"
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"
#include "qwvcl/report/CursorEspera.h"
#include "qwvcl/report/ExportadorRelatorio.h"
#include "qwvcl/report/GravaSubstituindo.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// Pages are matched by position with the entries of a list, and each run of equal neighbouring
// entries becomes one PDF in a single temporary file, rewritten for the next run. The entry is
// then split into its parts and given to one of two senders, chosen once from the host. The FTP
// sender only notes a failure and lets later runs go on, so its error comes at the end; the
// service sender throws at the first post that fails. Both work on the same temporary file, which
// must be written before a sender is called and is removed after it returns.
const char* const kErroFtp =
    "N\u00e3o foi poss\u00edvel conectar/copiar para FTP. Opera\u00e7\u00e3o ser\u00e1 abortada, mas arquivos j\u00e1 "
    "copiados permanecer\u00e3o.";
const char* const kErroServico =
    "N\u00e3o foi poss\u00edvel conectar/copiar para Voduzedo QW. Opera\u00e7\u00e3o ser\u00e1 abortada, mas arquivos "
    "j\u00e1 copiados permanecer\u00e3o.";

// An entry split as strtok splits it on ";": empty pieces vanish, five at
// most. Without a ";" the whole entry is the name.
struct Entrada {
  // For "rel.pdf;txt;/d/x.txt;Eliminar" these hold "rel.pdf", "txt" and "/d/x.txt", and the
  // companion's remote name becomes "rel.txt". An empty companheiro means the PDF travels alone.
  std::string nome, extensao, companheiro;
  bool eliminar = false;
  // piece 1 up to its first ".", then "." and piece 2
  std::string nomeCompanheiro() const { return nome.substr(0, nome.find('.')) + "." + extensao; }
};

Entrada divide(const std::string& texto) {
  Entrada e;
  if (texto.find(';') == std::string::npos) {
    e.nome = texto;
    return e;
  }
  std::vector<std::string> pecas;
  std::size_t i = 0;
  while (i < texto.size() && pecas.size() < 5) {
    // Without a further ";" f is the text's length, so the last piece runs to the end and i then
    // passes the size, which ends the loop.
    const std::size_t f = std::min(texto.find(';', i), texto.size());
    if (f > i) pecas.push_back(texto.substr(i, f - i));
    i = f + 1;
  }
  // Pads with empty strings, so the fixed indexes below exist even for an entry such as
  // "rel.pdf;". Since empty pieces vanish, "a;;b" puts "b" in the second place, not the third.
  pecas.resize(5);
  e.nome = pecas[0];
  e.extensao = pecas[1];
  e.companheiro = pecas[2];
  e.eliminar = pecas[3] == "Eliminar";
  return e;
}

// No text from the entries may end a header line of the form.
std::string semQuebras(std::string t) {
  // The quote goes too, because it would close the quoted filename early.
  std::erase_if(t, [](char c) { return c == '\r' || c == '\n' || c == '"'; });
  return t;
}

// A multipart/form-data body of text fields and at most one file.
class Formulario {
 public:
  // Random digits make it very unlikely that the boundary occurs inside the PDF's bytes, where it
  // would end the part too soon.
  Formulario() {
    std::random_device r;
    for (int i = 0; i < 4; ++i) fronteira_ += std::to_string(r());
  }
  void campo(const std::string& nome, const std::string& valor) {
    corpo_ += "--" + fronteira_ + "\r\nContent-Disposition: form-data; name=\"" + nome + "\"\r\n\r\n" + valor + "\r\n";
  }
  void arquivo(const std::string& nome, const std::string& nomeArquivo, const std::string& conteudo) {
    corpo_ += "--" + fronteira_ + "\r\nContent-Disposition: form-data; name=\"" + nome + "\"; filename=\"" +
              semQuebras(nomeArquivo) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + conteudo + "\r\n";
  }
  std::string tipo() const { return "multipart/form-data; boundary=" + fronteira_; }
  // Closes a copy and leaves corpo_ open. The two extra dashes after the boundary mark the end of
  // the whole body.
  std::string fim() const { return corpo_ + "--" + fronteira_ + "--\r\n"; }

 private:
  std::string fronteira_ = "----VornRelatorio";
  std::string corpo_;
};

// The chunk's PDF file, "TEMPFTP.QWF" of the user's own temporary folder:
// a leftover is removed and the file made anew, exclusively and never
// through a link, so nobody else can put a file in its place.
class ArquivoEnvio {
 public:
  ArquivoEnvio() : nome_(pastaTemporariaUsuario() + "TEMPFTP.QWF") {}
  ~ArquivoEnvio() { ::unlink(nome_.c_str()); }
  // A copy's destructor would delete the file while the other object still uses it.
  ArquivoEnvio(const ArquivoEnvio&) = delete;
  ArquivoEnvio& operator=(const ArquivoEnvio&) = delete;

  void grava(const std::function<void(const std::function<void(const char*, std::size_t)>&)>& escreve) {
    ::unlink(nome_.c_str());
    // O_EXCL makes the open fail if the name exists again after the unlink, and mode 0600 keeps
    // the report readable by its owner only.
    const int fd = ::open(nome_.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw plat::Exception("N\u00e3o foi poss\u00edvel criar '" + nome_ + "': " + std::strerror(errno));
    try {
      escreve([fd](const char* dados, std::size_t n) { gravaTudo(fd, dados, n); });
    } catch (...) {
      ::close(fd);
      throw;
    }
    // A delayed write error may show up only at close, so its result decides whether the file
    // counts as complete.
    if (::close(fd) != 0) throw plat::Exception("Erro gravando arquivo de relat\u00f3rio");
  }
  void apaga() { ::unlink(nome_.c_str()); }
  const std::string& nome() const { return nome_; }

 private:
  std::string nome_;
};

std::string conteudo(const std::filesystem::path& arquivo) {
  auto bytes = plat::readFileBytes(arquivo);
  if (!bytes) throw plat::Exception("N\u00e3o foi poss\u00edvel ler '" + arquivo.string() + "'.");
  return std::move(*bytes);
}

}  // namespace

// Sends the report run by run, moving the gauge one step per page. aborta is a reference read
// again on each page, so code run by the event loop or the pause callback can stop the upload
// midway.
void QWReport::SaveToFTPInd(const std::string& host, const std::string& pasta, const std::string& usuario,
                            const std::string& senha, MedidorRelatorio* gauge, bool& aborta) {
  QWRPrinter* s = spool.get();
  if (!s) throw plat::Exception("Relat\u00f3rio n\u00e3o preparado.");
  if (!gauge) throw plat::Exception("Falta o medidor de progresso do envio.");
  const int64_t posicao = s->posicao();
  CursorEspera cursor;
  // Puts the spool's position back and clears the PDF export state on every way out, exceptions
  // included.
  struct Fim {
    QWReport& r;
    QWRPrinter& s;
    int64_t posicao;
    ~Fim() {
      r.deslocamentoPdf = 0;
      r.escritorPdf = nullptr;
      s.posiciona(posicao);
    }
  } fim{*this, *s, posicao};

  ArquivoEnvio temporario;
  gauge->definirMaximo(s->numPaginas);
  gauge->definirValor(0);

  const ConfiguracaoEnvioRelatorio conf = configuracaoEnvioRelatorio();
  // Every text contains the empty one: an unset name selects nothing.
  const bool http = !conf.hostFtpServico.empty() && host.find(conf.hostFtpServico) != std::string::npos;
  std::unique_ptr<plat::http::FtpClient> ftp;
  // Stays null for the service; the end of the method uses that to tell the two ways apart.
  if (!http) ftp = std::make_unique<plat::http::FtpClient>(plat::http::FtpSettings{host, usuario, senha});
  // gravados and falhou are kept by the FTP sender alone and judged after the last run.
  int gravados = 0;
  bool falhou = false;

  auto evento = [this](const std::string& nome) {
    if (envioFTP.OnEnviaArquivoFTP) envioFTP.OnEnviaArquivoFTP(this, nome);
  };

  auto enviaFtp = [&](const Entrada& e) {
    if (!ftp->enterFolder(pasta).ok) {
      falhou = true;
      return;
    }
    std::vector<std::string> depois;
    const bool temCompanheiro = !e.companheiro.empty();
    // The removal is handed to the store of the PDF as a follow-up command, so this case needs no
    // second transfer.
    if (temCompanheiro && e.eliminar) depois.push_back("DELE " + e.nomeCompanheiro());
    if (ftp->store(pasta, e.nome, temporario.nome(), depois).ok) {
      evento(e.nome);
      if (!temCompanheiro) ++gravados;
    } else {
      falhou = true;
    }
    if (!temCompanheiro) return;
    if (e.eliminar) {
      ++gravados;
      return;
    }
    std::filesystem::path local;
    try {
      // A companion path that can't be mapped counts as a failed run instead of ending the loop,
      // so the remaining runs are still tried.
      local = plat::PathMapper::global().toLocal(e.companheiro);
    } catch (const plat::Exception&) {
      falhou = true;
      return;
    }
    if (ftp->store(pasta, e.nomeCompanheiro(), local).ok) {
      ++gravados;
      evento(e.nomeCompanheiro());
    } else {
      falhou = true;
    }
  };

  auto enviaHttp = [&](const Entrada& e) {
    std::string base = conf.siteServico;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string chave = plat::secrets::require(kSegredoChaveEnvio);
    // The first pass posts the PDF; a second happens only with a companion, and either deletes it
    // on the server or uploads it. Each pass builds its own form.
    for (int passo = 1; passo <= (e.companheiro.empty() ? 1 : 2); ++passo) {
      TInternet internet;
      internet.setSite(base + "/cr/recebe_up.php");
      Formulario f;
      f.campo("senha", chave);
      bool gravado = false;
      if (passo == 2 && e.eliminar) {
        f.campo("operacao", "eliminar");
        f.campo("nomeFinal", semQuebras(e.nomeCompanheiro()));
        internet.postSiteContentMultipart(f.tipo(), f.fim());
        gravado = true;
      } else {
        const std::string nome = passo == 1 ? e.nome : e.nomeCompanheiro();
        f.campo("nomeFinal", semQuebras(nome));
        f.arquivo("arquivo", nome,
                  conteudo(passo == 1 ? std::filesystem::path(temporario.nome())
                                      : plat::PathMapper::global().toLocal(e.companheiro)));
        // Built once, so that up to three attempts send identical bytes. Only the exact answer
        // "Sucesso" ends them early.
        const std::string corpo = f.fim();
        for (int tentativa = 0; tentativa < 3 && !gravado; ++tentativa) {
          if (internet.postSiteContentMultipart(f.tipo(), corpo) == "Sucesso") {
            gravado = true;
            evento(e.nome);
          }
        }
      }
      if (!gravado) throw plat::Exception(kErroServico);
    }
  };

  const std::vector<std::string>& lista = envioFTP.ListaArquivosFTP;
  std::size_t j = 0;
  for (int primeira = 1; primeira <= s->numPaginas;) {
    // Each page needs an entry. The check comes as a run begins, so runs before it have already
    // been sent when this throws.
    if (j >= lista.size())
      throw plat::Exception("Lista de arquivos para envio sem nome para a p\u00e1gina " + std::to_string(primeira) +
                            ".");
    int n = 1;
    // Whole entries are compared, companion parts included. With A, A, B the first run takes pages
    // 1 and 2, and page 3 starts the next; an A after the B would form a run of its own.
    while (j + 1 < lista.size() && lista[j + 1] == lista[j]) {
      ++j;
      ++n;
    }
    int paginas = 0;
    for (int k = 0; k < n; ++k) {
      gauge->definirValor(gauge->valor() + 1);
      // Keeps the window alive during the loop and lets a handler set aborta before it is tested
      // below.
      QCoreApplication::processEvents();
      if (envioFTP.PausaPaginaFTP)
        envioFTP.PausaPaginaFTP();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // Tested before the page is counted: in a run of pages 4 to 6, an abort on the second turn
      // leaves paginas at 1, and only page 4 is sent.
      if (aborta) break;
      ++paginas;
    }
    // A chunk whose abort came before its first page sends nothing.
    if (paginas > 0) {
      temporario.grava([&](const auto& saida) {
        ExportadorRelatorio(*this).gravaPdfPaginas(saida, primeira, primeira + paginas - 1, true);
      });
      // j stands on the run's last entry, which equals its first.
      const Entrada e = divide(lista[j]);
      if (http)
        enviaHttp(e);
      else
        enviaFtp(e);
      temporario.apaga();
    }
    ++j;
    primeira += n;
    // Comes after the sending, so a run cut short still goes out with the pages counted so far.
    if (aborta) break;
  }
  if (ftp) {
    ftp.reset();  // QUIT
    if (gravados == 0 || falhou) throw plat::Exception(kErroFtp);
  }
  ShowMensagem(aborta ? "Procedimento Abortado, mas grava\u00e7\u00f5es conclu\u00eddas permanecer\u00e3o."
                      : "Procedimento Conclu\u00eddo com Sucesso.");
}
