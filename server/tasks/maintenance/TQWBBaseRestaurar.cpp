// The restore of TQWBBase: writes the marked files of the listed companies
// back into a group folder and the shared data into a folder beside the live
// one. Every file is written to a temporary name beside its target and renamed
// over it only once whole, so a damaged archive never destroys the file it
// was meant to replace.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/dcl/Dcl.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/paths/PlainName.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/tasks/maintenance/TQWBBase.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOCO = 4096;

[[noreturn]] void nomeInvalido(const std::string& nome) {
  throw plat::Exception("Nome de arquivo inválido na cópia: '" + nome + "'.");
}

bool ehLink(const std::string& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The local path of entry `nome` (Windows form, relative) under the folder
// `pasta` (Windows form), each name found without regard to case so an
// existing file is written over instead of getting a twin. A name that is
// absolute, has a drive, climbs out, holds an empty folder name or a control
// character, or passes through a symbolic link is refused.
std::string destinoSeguro(const std::string& pasta, const std::string& nome) {
  if (nome.empty() || nome[0] == '\\' || nome.find(':') != std::string::npos || nome.find('/') != std::string::npos)
    nomeInvalido(nome);
  for (unsigned char c : nome)
    if (c < 0x20 || c == 0x7F) nomeInvalido(nome);
  const std::vector<std::string> partes = plat::split(nome, '\\');
  fs::path base = caminhoLocalDesktop(pasta).lexically_normal();
  if (base.empty()) nomeInvalido(nome);
  if (!base.has_filename()) base = base.parent_path();
  fs::path atual = base;
  for (const auto& parte : partes) {
    // Only a whole ".." climbs: "A..B.QD" is a legal name.
    if (parte.empty() || parte == "." || parte == "..") nomeInvalido(nome);
    const fs::path proximo = plat::resolveFileName((atual / parte).string());
    if (proximo.parent_path() != atual || ehLink(proximo.string())) nomeInvalido(nome);
    atual = proximo;
  }
  return atual.string();
}

std::time_t deDataHoraDosLocal(uint32_t dos) {
  std::tm t{};
  t.tm_year = static_cast<int>(dos >> 25) + 80;
  t.tm_mon = static_cast<int>((dos >> 21) & 15) - 1;
  t.tm_mday = static_cast<int>((dos >> 16) & 31);
  t.tm_hour = static_cast<int>((dos >> 11) & 31);
  t.tm_min = static_cast<int>((dos >> 5) & 63);
  t.tm_sec = static_cast<int>(dos & 31) * 2;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

void TQWBBase::confirmarInterrupcao() {
  if (processoInterrompido() &&
      mostrarMensagemBox("ATENÇÃO: Procedimento de interrupção de restauração não é indicado. Confirma?", "ALERTA",
                         qwb::MB_YESNO | qwb::MB_DEFBUTTON2) == qwb::IDYES)
    throw plat::Exception("Restauração Interrompida.");
}

void TQWBBase::setNovoCodigoEmpresa(int32_t codigo) {
  if (codigo < 0 || codigo > 999) throw plat::Exception("'Novo Código de Empresa' é inválido.");
  novoCodigoEmpresa = codigo;
}

void TQWBBase::restaurar(const std::string& diretorioGrupo) {
  diretorioDestinoGrupo = diretorioGrupo;
  progresso->executar("RESTAURAÇÃO", "Descompactando Arquivos", [this] { executarRestauracao(); });
}

void TQWBBase::executarRestauracao() {
  bool bloqueado = false;
  auto encerrar = [&] {
    arquivoEntrada.close();
    fecharProgresso("");
    if (bloqueado) liberarDiretorios(false);
  };
  try {
    abrirArquivoCopia("Não foi possível abrir 'Arquivo'.: ");
    // The whole archive is checked and walked before any folder or file is written:
    // one damaged entry anywhere refuses the restore with nothing restored,
    // and only positions where the walk found an entry are read.
    cabecalho = qwb::validarArquivo(arquivoEntrada, sigla);
    std::vector<int64_t> entradas;
    const std::vector<int64_t> dadosGerais = listarDadosGerais(entradas);
    if (!novoGrupo.empty()) {
      diretorioDestinoGrupo = diretorioSistemaDestino + novoGrupo + "\\";
      // The new group's name becomes a folder: one plain name, nothing else.
      const fs::path local = caminhoLocalDesktop(diretorioDestinoGrupo);
      if (!plat::isPlainName(novoGrupo) || local.empty() || !plat::createDirectories(local.string()))
        throw plat::Exception("Erro criando diretório de destino." + diretorioDestinoGrupo);
      if (novoCodigoEmpresa != 0) {
        const std::string pastaEmpresa = diretorioDestinoGrupo + std::to_string(novoCodigoEmpresa) + "\\";
        const fs::path localEmpresa = caminhoLocalDesktop(pastaEmpresa);
        if (localEmpresa.empty() || !plat::createDirectories(localEmpresa.string()))
          throw plat::Exception("Erro criando diretório de destino." + pastaEmpresa);
      }
    } else {
      bloquearDiretorios(false);
      bloqueado = true;
    }
    silencioso = false;
    iniciarProgresso("Restaurando", "Restaurando Arquivos", static_cast<int64_t>(listaEmpresas.size()));

    for (const auto& item : listaEmpresas) {
      avancarProgresso(1);
      if (processoInterrompido()) break;
      const int32_t c = plat::strToIntDef(item, -1);
      const auto lista = arquivosEmpresas.find(c);
      if (lista == arquivosEmpresas.end())
        throw plat::Exception("Empresa '" + item + "' não possui dados para descompactar.");
      std::string pasta = diretorioDestinoGrupo;
      if (c != 0) pasta += (novoCodigoEmpresa != 0 ? std::to_string(novoCodigoEmpresa) : item) + "\\";
      const TArquivosEmpresa& arquivos = lista->second;
      for (std::size_t i = 0; i < arquivos.posicoes.size() && !processoInterrompido(); ++i) {
        const int64_t posicao = plat::toInt64(arquivos.posicoes[i]).value_or(-1);
        if (!std::binary_search(entradas.begin(), entradas.end(), posicao))
          throw plat::Exception("Posição informada não corresponde ao arquivo informado.");
        const std::string nomeLido = qwb::lerEntrada(arquivoEntrada, posicao, cabecalhoArquivo);
        if (cabecalhoArquivo.codigoGrupo != grupoSelecionado) throw plat::Exception("Arquivo não pertence ao Grupo.");
        if (arquivos.marcas[i] == "0") continue;
        // The name goes through the desktop programs' code page, as they
        // write it: a character it lacks becomes "?".
        const std::string nome = plat::cp1252::toUtf8(plat::cp1252::fromUtf8(nomeLido));
        extrairArquivo(pasta + nome, destinoSeguro(pasta, nome));
      }
      confirmarInterrupcao();
    }
    restaurarDadosGerais(dadosGerais);
    encerrar();
    bloqueado = false;
    mostrarMensagem("Restauração concluída com sucesso.");
  } catch (...) {
    encerrar();
    throw;
  }
}

void TQWBBase::extrairArquivo(const std::string& destino, const std::string& local) {
  const fs::path alvo(local);
  std::error_code ec;
  fs::create_directories(alvo.parent_path(), ec);
  const std::string temporario =
      (alvo.parent_path() / (".~" + alvo.filename().string() + "." + std::to_string(::getpid()) + ".tmp")).string();
  ::unlink(temporario.c_str());
  const int fd = ::open(temporario.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw plat::Exception("Não foi possível criar '" + destino + "'");
  ::close(fd);
  plat::File saida;
  try {
    if (saida.open(temporario, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
      throw plat::Exception("Não foi possível abrir " + destino);
    const int64_t esperado = cabecalhoArquivo.TamanhoDescompactado;
    int64_t gravados = 0;
    auto gravar = [&](const char* dados, std::size_t tamanho) {
      if (saida.write(dados, tamanho) != static_cast<int64_t>(tamanho))
        throw plat::Exception("Erro gravando para '" + destino + "'");
      gravados += static_cast<int64_t>(tamanho);
    };
    int64_t posicao = cabecalhoArquivo.PosicaoInicialDados;
    if (cabecalhoArquivo.compactado == 0) {
      // A stored entry holds the file as it is: two sizes that differ mean a
      // damaged header, and reading past the entry's own bytes would copy the
      // next entry into this file.
      if (cabecalhoArquivo.TamanhoCompactado != esperado)
        throw plat::Exception("Erro no tamanho descompactando '" + destino + "'");
      char bloco[BLOCO];
      const int64_t fim = posicao + cabecalhoArquivo.TamanhoCompactado;
      while (posicao < fim) {
        const auto pedir = static_cast<std::size_t>(std::min<int64_t>(BLOCO, fim - posicao));
        const int64_t lidos = arquivoEntrada.readAt(bloco, pedir, posicao);
        if (lidos <= 0) break;
        posicao += lidos;
        gravar(bloco, static_cast<std::size_t>(lidos));
      }
    } else {
      // The codec reads ahead in blocks: it gets the entry's bytes only, and
      // never writes more than the entry says the file holds.
      const int64_t fim = posicao + cabecalhoArquivo.TamanhoCompactado;
      auto ler = [&](char* buffer, std::size_t tamanho) -> std::size_t {
        const auto pedir = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(tamanho), fim - posicao));
        if (pedir == 0) return 0;
        const int64_t lidos = arquivoEntrada.readAt(buffer, pedir, posicao);
        if (lidos <= 0) return 0;
        posicao += lidos;
        return static_cast<std::size_t>(lidos);
      };
      const auto maximo = static_cast<std::uint64_t>(std::max<int64_t>(esperado, 0));
      if (plat::dcl::explode(ler, gravar, maximo) != plat::dcl::Status::ok)
        throw plat::Exception("Erro descompactando '" + destino + "'");
    }
    if (gravados != esperado) throw plat::Exception("Erro no tamanho descompactando '" + destino + "'");
    const timespec tempos[2] = {{deDataHoraDosLocal(cabecalhoArquivo.dataHora), 0},
                                {deDataHoraDosLocal(cabecalhoArquivo.dataHora), 0}};
    ::futimens(saida.fd(), tempos);
    struct stat st {};
    if ((cabecalhoArquivo.atributos & 0x01) && ::fstat(saida.fd(), &st) == 0)
      ::fchmod(saida.fd(), st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    // On the disk before it replaces the file it restores: renamed first, a
    // crash could leave the name on a file the disk never got.
    if (!saida.flush()) throw plat::Exception("Erro gravando para '" + destino + "'");
    saida.close();
    if (plat::io::rename(temporario.c_str(), local.c_str()) != 0)
      throw plat::Exception("Erro gravando para '" + destino + "'");
  } catch (...) {
    saida.close();
    ::unlink(temporario.c_str());
    throw;
  }
  avancarProgresso(cabecalhoArquivo.TamanhoDescompactado / 1000);
}

std::vector<int64_t> TQWBBase::listarDadosGerais(std::vector<int64_t>& entradas) {
  iniciarProgresso("Restaurando", "Listando Arquivos Dados Gerais", cabecalho.totalArquivos);
  std::vector<int64_t> posicoes;
  entradas.clear();
  qwb::percorrerEntradas(arquivoEntrada, cabecalho,
                         [&](int64_t posicao, const qwb::TCabecalhoArquivoQWB& entrada, const std::string&) {
                           entradas.push_back(posicao);
                           if (entrada.codigoGrupo == qwb::GRUPO_DADOS_GERAIS) posicoes.push_back(posicao);
                           return true;
                         });
  return posicoes;
}

void TQWBBase::restaurarDadosGerais(const std::vector<int64_t>& posicoes) {
  if (posicoes.empty()) return;
  iniciarProgresso("Restaurando", "Restaurando Dados Gerais", static_cast<int64_t>(posicoes.size()));
  const std::string pasta = diretorioDadosGerais + "BACKUP_RESTAURADO\\";
  limparDiretorio(pasta);
  const fs::path local = caminhoLocalDesktop(pasta);
  if (local.empty() || !plat::createDirectories(local.string()))
    throw plat::Exception("Erro criando diretório de destino." + pasta);
  plat::createEmptyFile((local / "SENUSUB.QD").string());
  for (const int64_t posicao : posicoes) {
    confirmarInterrupcao();
    const std::string nome =
        plat::cp1252::toUtf8(plat::cp1252::fromUtf8(qwb::lerEntrada(arquivoEntrada, posicao, cabecalhoArquivo)));
    extrairArquivo(pasta + nome, destinoSeguro(pasta, nome));
  }
}

void TQWBBase::limparDiretorio(const std::string& pasta) {
  const fs::path local = caminhoLocalDesktop(pasta);
  if (local.empty() || ehLink(local.string())) return;
  DIR* d = ::opendir(local.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
  ::rmdir(local.c_str());
}
