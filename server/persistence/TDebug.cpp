#include "server/persistence/TDebug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/files/IoFaults.h"

TDebug* Debug = nullptr;

TDebug::TDebug() : TDebug(plat::programFile().parent_path(), plat::programFile().stem().string()) {}

TDebug::TDebug(std::filesystem::path pastaExecutavel, std::string nomePrograma, Relogio relogio)
    : fPasta(std::move(pastaExecutavel) / "debug"),
      fNomePrograma(std::move(nomePrograma)),
      fRelogio(std::move(relogio)) {
  try {
    fData = plat::dateOf(fRelogio());
    std::error_code ec;
    if (std::filesystem::is_directory(fPasta, ec)) {
      fHabilitado = true;
      criarArquivo();
      limparAntigos();
    }
  } catch (...) {
    // The debug file is a help, never a reason to fail: it is left off.
  }
}

std::filesystem::path TDebug::arquivoAtual() const {
  std::lock_guard lock(fSecaoCritica);
  return fArquivo;
}

void TDebug::criarArquivo() {
  try {
    // dd/mm/yyyy hh:nn:ss with '/' and ':' as '.' and the blank as '_'.
    std::string momento = plat::formatDateTime("dd/mm/yyyy hh:nn:ss", fRelogio());
    std::replace(momento.begin(), momento.end(), '/', '.');
    std::replace(momento.begin(), momento.end(), ':', '.');
    std::replace(momento.begin(), momento.end(), ' ', '_');
    fArquivo = fPasta / (fNomePrograma + "_" + momento + ".txt");
    const int fd = ::open(fArquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  } catch (...) {
    // The debug file is a help, never a reason to fail: it is left off.
  }
}

bool TDebug::gravarLinha(std::string_view texto) {
  try {
    std::lock_guard lock(fSecaoCritica);
    if (!fHabilitado) return false;
    const plat::TDateTime agora = fRelogio();
    if (plat::dateOf(agora) != fData) {
      criarArquivo();
      fData = plat::dateOf(agora);
    }
    const std::string linha = plat::cp1252::fromUtf8(plat::timeToStr(agora) + " | " + std::string(texto) + "\r\n");
    // Opened per line and never created here: a file deleted by hand stays
    // deleted until the next day's file.
    const int fd = ::open(fArquivo.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    // Only this process writes its file, under the lock: the size now is
    // where the line begins.
    struct stat antes {};
    const bool medido = ::fstat(fd, &antes) == 0;
    const bool escrita = plat::io::writeAll(fd, linha.data(), linha.size());
    // A line cut short by a full disk would run into the next one: it goes.
    if (!escrita && medido) (void)::ftruncate(fd, antes.st_size);
    ::close(fd);
    return escrita;
  } catch (...) {
    return false;
  }
}

void TDebug::limparAntigos() {
  try {
    const plat::TDateTime hoje = plat::dateOf(fRelogio());
    std::vector<std::filesystem::path> arquivos;
    for (const auto& entrada : std::filesystem::directory_iterator(fPasta)) {
      if (entrada.path().extension() == ".txt") arquivos.push_back(entrada.path());
    }
    std::sort(arquivos.begin(), arquivos.end());
    // One guard for the whole walk: a name whose date doesn't read ends the
    // cleanup for this start, before anything is deleted.
    std::vector<plat::TDateTime> datas;
    plat::TDateTime maisRecente = 0;
    for (const auto& arquivo : arquivos) {
      const std::string nome = arquivo.filename().string();
      plat::TDateTime data = hoje;
      const auto sublinhado = nome.find('_');
      if (sublinhado != std::string::npos) {
        std::string texto = nome.substr(sublinhado + 1, 10);
        std::replace(texto.begin(), texto.end(), '.', '/');
        data = plat::strToDate(texto);
        if (arquivo != fArquivo) maisRecente = std::max(maisRecente, data);
      }
      datas.push_back(data);
    }
    // Ages count from the day of the newest file of an earlier run when that
    // is before today: a clock set ahead at the start must not make every
    // file look old.
    const plat::TDateTime limite = (maisRecente > 0 ? std::min(hoje, maisRecente) : hoje) - 30;
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
      if (datas[i] < limite) std::filesystem::remove(arquivos[i]);
    }
  } catch (...) {
    // An old file that cannot be removed is tried again at the next start.
  }
}
