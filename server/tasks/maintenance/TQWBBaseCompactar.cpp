// The archive writer of TQWBBase: two passes over the same folders, the first
// counting the bytes and collecting the companies with their CNPJ, the second
// writing one entry per file, each imploded on its own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/dcl/Dcl.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/process/ProcessList.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/tasks/maintenance/TQWBBase.h"

namespace fs = std::filesystem;

namespace {

constexpr int PASSO_CALCULO = 0;
constexpr int PASSO_COMPACTACAO = 1;
constexpr uint32_t ATRIBUTO_SOMENTE_LEITURA = 0x01;
constexpr uint32_t ATRIBUTO_ARQUIVO = 0x20;

bool contem(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

std::string localDe(const std::string& windows) { return caminhoLocalDesktop(windows).string(); }

// One name of a folder listing, as the Windows listing gives it.
struct ItemPasta {
  std::string nome;
  bool pasta = false;
  int64_t tamanho = 0;
  uint32_t dataHora = 0;
  uint32_t atributos = 0;
};

// The regular files and the folders directly in `diretorio` (Windows form),
// never following a symbolic link, sorted by the upper-case form of the name
// as NTFS lists them, so archives of the same folders come out the same.
std::vector<ItemPasta> listarPasta(const std::string& diretorio) {
  std::vector<ItemPasta> itens;
  const std::string local = localDe(diretorio);
  if (local.empty()) return itens;
  DIR* d = ::opendir(local.c_str());
  if (d == nullptr) return itens;
  while (const dirent* e = ::readdir(d)) {
    const std::string nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ItemPasta item;
    item.nome = nome;
    if (S_ISDIR(st.st_mode)) {
      item.pasta = true;
    } else if (S_ISREG(st.st_mode)) {
      item.tamanho = st.st_size;
      item.dataHora = plat::dosDateTime(st.st_mtim.tv_sec);
      item.atributos = ATRIBUTO_ARQUIVO | ((st.st_mode & S_IWUSR) ? 0 : ATRIBUTO_SOMENTE_LEITURA);
    } else {
      continue;
    }
    itens.push_back(std::move(item));
  }
  ::closedir(d);
  std::sort(itens.begin(), itens.end(), [](const ItemPasta& a, const ItemPasta& b) {
    const std::string ma = plat::utf8::upper(a.nome), mb = plat::utf8::upper(b.nome);
    return ma != mb ? ma < mb : a.nome < b.nome;
  });
  return itens;
}

// The extension with its dot, as ExtractFileExt gives it.
std::string extensaoDe(const std::string& nome) {
  const auto ponto = nome.rfind('.');
  return ponto == std::string::npos ? std::string() : nome.substr(ponto);
}

bool ignorado(const std::string& nome, const std::string& extensao) {
  static constexpr std::array<std::string_view, 8> nomes = {".",         "..",        "EXCLUSIV.EXC", "MONOMULT.MNO",
                                                            "MULTI.DAD", "SESSAO.BD", "IMPMIQW.QD",   "IMPEFQW.QD"};
  static constexpr std::array<std::string_view, 4> extensoes = {".ZIP", ".RAR", ".EXE", ".QWB"};
  return std::find(nomes.begin(), nomes.end(), nome) != nomes.end() ||
         std::find(extensoes.begin(), extensoes.end(), extensao) != extensoes.end();
}

bool existePasta(const std::string& windows) {
  const std::string local = localDe(windows);
  struct stat st {};
  return !local.empty() && ::lstat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int32_t hojeYYYYMMDD(plat::Clock& relogio) {
  const plat::DateTimeParts p = plat::decode(relogio.now());
  return p.year * 10000 + p.month * 100 + p.day;
}

// A writer's half archive is "~<system>.<pid>-<n>.QWB": the process id and a
// number no other run of the process takes, so two backups of one system
// into one folder (different groups, one server) never share it. Writers
// before the number wrote "~<system>.<pid>.QWB"; their leftovers are still
// recognised. The process id of such a name (system: capitals and digits,
// numbers without leading zeros); 0 for any other name.
pid_t pidDaCopiaTemporaria(const std::string& nome) {
  static constexpr std::string_view fim = ".QWB";
  if (nome.size() < 2 + fim.size() || nome[0] != '~' || !nome.ends_with(fim)) return 0;
  const std::string_view meio = std::string_view(nome).substr(1, nome.size() - 1 - fim.size());
  const auto ponto = meio.rfind('.');
  if (ponto == std::string_view::npos || ponto == 0) return 0;
  for (char c : meio.substr(0, ponto))
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
  const auto numeroValido = [](std::string_view n) {
    if (n.empty() || (n[0] == '0' && n.size() > 1)) return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::string_view numero = meio.substr(ponto + 1);
  if (const auto traco = numero.find('-'); traco != std::string_view::npos) {
    if (!numeroValido(numero.substr(traco + 1))) return 0;
    numero = numero.substr(0, traco);
  }
  if (!numeroValido(numero) || numero[0] == '0') return 0;
  pid_t pid = 0;
  const auto [p, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), pid);
  if (ec != std::errc() || p != numero.data() + numero.size()) return 0;
  return pid > 0 ? pid : 0;
}

// The names of the half archives this process's runs are writing, from
// before each file is made until it is renamed or removed. The clean-up of
// one run keeps them; any other name of our process id was left by an
// earlier process under the same id (a server restarted in a container
// often gets it back), which nothing else would ever remove.
std::mutex& mutexCopiasEmAndamento() {
  static std::mutex m;
  return m;
}
std::set<std::string>& copiasEmAndamento() {
  static std::set<std::string> nomes;
  return nomes;
}

bool copiaEmAndamento(const std::string& nome) {
  const std::lock_guard<std::mutex> trava(mutexCopiasEmAndamento());
  return copiasEmAndamento().count(nome) != 0;
}

// A name of copiasEmAndamento for the life of the object.
class ReservaCopia {
 public:
  explicit ReservaCopia(std::string nome) : nome_(std::move(nome)) {
    const std::lock_guard<std::mutex> trava(mutexCopiasEmAndamento());
    copiasEmAndamento().insert(nome_);
  }
  ~ReservaCopia() {
    const std::lock_guard<std::mutex> trava(mutexCopiasEmAndamento());
    copiasEmAndamento().erase(nome_);
  }
  ReservaCopia(const ReservaCopia&) = delete;
  ReservaCopia& operator=(const ReservaCopia&) = delete;
  const std::string& nome() const { return nome_; }

 private:
  std::string nome_;
};

std::atomic<uint64_t> proximaCopia{0};

// Removes from `pasta` the half archives of writers that no longer run. A
// writer killed mid-way leaves its temporary file behind, and nothing else
// would ever remove it: kill after kill they fill the destination until no
// backup fits. A file whose process id is a running process of this program
// may still be written and stays; so does one of ours that a run of this
// process is writing. Any other process under that id is not the writer.
void removerCopiasAbandonadas(const fs::path& pasta) {
  const std::string programa = plat::programFile().filename().string();
  const std::vector<pid_t> vivos = plat::findProcessesByName(programa);
  const pid_t nosso = ::getpid();
  DIR* d = ::opendir(pasta.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const pid_t pid = pidDaCopiaTemporaria(e->d_name);
    if (pid == 0) continue;
    if (pid == nosso) {
      if (copiaEmAndamento(e->d_name)) continue;
    } else {
      if (std::binary_search(vivos.begin(), vivos.end(), pid)) continue;
      // Checked again: a writer started since the listing under that id.
      if (fs::path(plat::processExecutable(pid)).filename() == programa) continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

bool mesmoArquivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `caminho` still names the file `identidade` describes.
bool nomeDoArquivo(const std::string& caminho, const struct stat& identidade) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0 && mesmoArquivo(st, identidade);
}

}  // namespace

void TQWBBase::compactar() {
  if (silencioso)
    executarCompactacao();
  else
    progresso->executar("Compactando", "Compactando", [this] { executarCompactacao(); });
}

int64_t TQWBBase::gravarBloco(const void* dados, std::size_t tamanho) { return arquivoSaida.write(dados, tamanho); }

void TQWBBase::gravarBlocoInteiro(const void* dados, std::size_t tamanho) {
  if (gravarBloco(dados, tamanho) != static_cast<int64_t>(tamanho))
    throw plat::Exception("Erro gravando arquivo de compactação");
}

void TQWBBase::executarCompactacao() {
  bloquearDiretorios(true);
  const std::string nomeFinal = getNomeArquivoCopia();
  const std::string localFinal = localDe(nomeFinal);
  // The new archive grows beside the old one under a name the writer's own
  // ".QWB" skip keeps out of any archive, and of this run alone; it is
  // written, checked and renamed through the file this run made, and
  // replaces the old archive only once checked.
  std::optional<ReservaCopia> reserva;
  std::string temporario;
  struct stat identidade {};
  auto limpar = [&] {
    arquivoSaida.close();
    arquivoOrigem.close();
    arquivoEntrada.close();
    // Only the file this run made: its name may no longer be ours.
    if (!temporario.empty() && nomeDoArquivo(temporario, identidade)) ::unlink(temporario.c_str());
    liberarDiretorios(true);
    fecharProgresso("");
  };
  try {
    if (localFinal.empty()) throw plat::Exception("Erro abrindo arquivo compactado.: " + nomeFinal);
    const fs::path pasta = fs::path(localFinal).parent_path();
    std::error_code ec;
    fs::create_directories(pasta, ec);
    removerCopiasAbandonadas(pasta);
    int fd = -1;
    for (int tentativa = 0; fd < 0; ++tentativa) {
      reserva.emplace("~" + sigla + "." + std::to_string(::getpid()) + "-" + std::to_string(proximaCopia++) + ".QWB");
      const std::string candidato = (pasta / reserva->nome()).string();
      fd = ::open(candidato.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        temporario = candidato;
      } else if (errno != EEXIST || tentativa >= 100) {
        throw plat::Exception("Erro abrindo arquivo compactado.: " + nomeFinal);
      }
    }
    const bool identificado = ::fstat(fd, &identidade) == 0;
    ::close(fd);
    if (!identificado) {
      identidade = {};
      throw plat::Exception("Erro abrindo arquivo compactado.: " + nomeFinal);
    }
    struct stat aberto {};
    if (arquivoSaida.open(temporario, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) != plat::OpenStatus::Ok ||
        ::fstat(arquivoSaida.fd(), &aberto) != 0 || !mesmoArquivo(aberto, identidade))
      throw plat::Exception("Erro abrindo arquivo compactado.: " + nomeFinal);

    iniciarProgresso("Cópia de Segurança", "Calculando Cópia", 1000);
    avancarProgresso(1);
    identificadores.clear();
    cabecalho = qwb::TCabecalhoQWB{};
    cabecalho.dataGeracao = hojeYYYYMMDD(*fRelogio);
    cabecalho.versao = qwb::VERSAO_ATUAL;
    definirLayoutVersao8();
    cabecalho.sigla = sigla.substr(0, 4);
    cabecalho.totalCalculado = processarGrupos(PASSO_CALCULO);

    std::string bytes = qwb::gravarCabecalho(cabecalho);
    arquivoSaida.seek(0);
    if (gravarBloco(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
      throw plat::Exception("Erro gravando Cabeçalho do arquivo.");
    gravarGrupos();
    if (processoInterrompido()) return limpar();
    gravarIdentificadores();
    if (processoInterrompido()) return limpar();
    iniciarProgresso("Cópia de Segurança", "Compactando arquivos", 1000);
    cabecalho.posicaoArquivos = arquivoSaida.seek(0, SEEK_END);
    cabecalho.tamanhoArquivo = processarGrupos(PASSO_COMPACTACAO);
    if (processoInterrompido()) return limpar();
    cabecalho.tamanhoArquivo += static_cast<int64_t>(qwb::TAMANHO_CABECALHO);
    bytes = qwb::gravarCabecalho(cabecalho);
    arquivoSaida.seek(0, SEEK_END);
    gravarBlocoInteiro(bytes.data(), bytes.size());
    arquivoSaida.seek(0);
    gravarBlocoInteiro(bytes.data(), bytes.size());
    // On the disk before it may replace the archive of the day before.
    if (!arquivoSaida.flush()) throw plat::Exception("Erro gravando arquivo de compactação");

    // Read back through the descriptor that wrote it, held (denying every
    // other opener) until it has its final name.
    iniciarProgresso("Verificando", "Verificando integridade", cabecalho.totalArquivos);
    arquivoEntrada = std::move(arquivoSaida);
    if (!verificarArquivoAberto(temporario) || processoInterrompido()) return limpar();
    if (!nomeDoArquivo(temporario, identidade)) {
      temporario.clear();
      throw plat::Exception("Erro copiando arquivo para destino final.");
    }
    if (plat::io::rename(temporario.c_str(), localFinal.c_str()) != 0)
      throw plat::Exception("Erro copiando arquivo para destino final.");
    temporario.clear();
    arquivoCopia = nomeFinal;
    if (!silencioso) {
      aposCopia();
      mostrarMensagem("Cópia executada com sucesso para '" + nomeFinal + "'");
    }
    limpar();
  } catch (...) {
    limpar();
    throw;
  }
}

int64_t TQWBBase::processarGrupos(int passo) {
  const bool calculo = passo == PASSO_CALCULO;
  int64_t total = calculo ? 0 : arquivoSaida.seek(0, SEEK_END);
  const bool selecionadas = listaGrupos.size() == 1 && !listaEmpresas.empty();
  if (calculo)
    iniciarProgresso("Cópia de Segurança", "Calculando Cópia",
                     static_cast<int64_t>(selecionadas ? listaEmpresas.size() : listaGrupos.size()) + 1);
  else
    iniciarProgresso("Cópia de Segurança", "Gerando Cópia", cabecalho.totalCalculado / 1000 + 1);
  avancarProgresso(1);

  for (std::size_t codigo = 0; codigo < listaGrupos.size(); ++codigo) {
    if (processoInterrompido()) return total;
    const std::string& nomeGrupo = listaGrupos[codigo];
    const std::string pastaGrupo = diretorioDoSistemaOrigem + nomeGrupo + "\\";
    std::vector<std::string> empresas;
    if (calculo && !selecionadas && !avancarProgresso(1)) break;
    bool parar = false;
    for (int n = 0; n <= 999 && !parar && !processoInterrompido(); ++n) {
      const std::string texto = std::to_string(n);
      const std::string pasta = n == 0 ? pastaGrupo : pastaGrupo + texto + "\\";
      if (n > 0 && selecionadas) {
        if (std::find(listaEmpresas.begin(), listaEmpresas.end(), texto) == listaEmpresas.end()) continue;
        if (calculo && !avancarProgresso(1)) {
          parar = true;
          break;
        }
      }
      if (!existePasta(pasta)) continue;
      if (calculo) empresas.push_back(texto);
      const int64_t antes = total;
      const int64_t tamanho =
          compactarDiretorio(pasta, n == 0, passo, static_cast<int16_t>(codigo), static_cast<int16_t>(n), nomeGrupo);
      total += tamanho;
      if (!calculo) {
        const int64_t fim = arquivoSaida.seek(0, SEEK_END);
        if (fim != total) {
          // The server runs silent: the diagnosis goes to a file beside the
          // program, never to a window.
          std::ofstream saida(getPastaProgramaServidor() / "ErroBackup.txt", std::ios::binary | std::ios::trunc);
          saida << plat::cp1252::fromUtf8("Diretório:" + pasta) << "\r\n"
                << plat::cp1252::fromUtf8("Tamanho do Diretório:" + std::to_string(tamanho)) << "\r\n"
                << "Total Antes_________:" << std::to_string(antes) << "\r\n"
                << "Total Atual_________:" << std::to_string(total) << "\r\n"
                << "Tamanho Arquivo_____:" << std::to_string(fim) << "\r\n"
                << plat::cp1252::fromUtf8("Diferença___________:") << std::to_string(total - fim) << "\r\n";
          break;
        }
      }
    }
    if (parar) break;
    if (calculo && !empresas.empty()) {
      std::string bloco;
      gerarIdentificadores(static_cast<int16_t>(codigo), pastaGrupo, empresas, bloco);
      identificadores += bloco;
    }
    if (!calculo) controleAcesso->liberarAcessoExclusivo(pastaGrupo);
  }

  total += compactarDiretorio(diretorioDadosGerais, false, passo, qwb::GRUPO_DADOS_GERAIS, 0, "");
  if (copiarMIQW && !plat::fileExists(localDe(diretorioDadosMIQW + "IMPEFQW.QD"))) {
    cabecalho.contemMIQW = 1;
    total += compactarDiretorio(diretorioDadosMIQW, false, passo, qwb::GRUPO_MIQW, 0, "");
  }
  if (copiarCache && existePasta(diretorioCache)) {
    cabecalho.contemCacheNfe = 1;
    total += compactarDiretorio(diretorioCache, false, passo, qwb::GRUPO_CACHE_NFE, 0, "");
  }
  if (!calculo) {
    const int64_t fim = arquivoSaida.seek(0, SEEK_END);
    if (fim != total)
      throw plat::Exception("Erro de gravação durante a Cópia. " + std::to_string(fim) + "<>" + std::to_string(total));
  }
  return total;
}

int64_t TQWBBase::compactarDiretorio(const std::string& diretorio, bool nivelGrupo, int passo, int16_t codigoGrupo,
                                     int16_t codigoEmpresa, const std::string& nomeGrupo) {
  const bool calculo = passo == PASSO_CALCULO;
  if (!nivelGrupo && codigoEmpresa > 0 && !silencioso)
    progresso->mostrarTexto(std::string(calculo ? "Preparando Grupo '" : "Compactando Grupo '") + nomeGrupo +
                            "' - Empresa:" + std::to_string(codigoEmpresa));
  if (diretorio.empty()) return 0;
  int64_t soma = 0;
  const std::vector<ItemPasta> itens = listarPasta(diretorio);
  for (const auto& item : itens) {
    if (item.pasta) continue;
    if (processoInterrompido()) break;
    const std::string nome = plat::utf8::upper(item.nome);
    const std::string extensao = extensaoDe(nome);
    if (ignorado(nome, extensao)) continue;
    if (!listaFiltros.empty() && excluirPorFiltro(nome, extensao, diretorio)) continue;
    if (calculo) {
      soma += item.tamanho;
      continue;
    }
    cabecalhoArquivo = qwb::TCabecalhoArquivoQWB{};
    cabecalhoArquivo.codigoGrupo = codigoGrupo;
    cabecalhoArquivo.codigoEmpresa = codigoEmpresa;
    cabecalhoArquivo.TamanhoDescompactado = item.tamanho;
    cabecalhoArquivo.dataHora = item.dataHora;
    cabecalhoArquivo.atributos = item.atributos;
    soma += compactarArquivo(diretorio + nome);
  }
  // The shared data folder's subfolders belong to other programs.
  if (contem(diretorio, "QWSFTW\\DADOSGERAIS")) return soma;
  for (const auto& item : itens) {
    if (!item.pasta || contem(item.nome, ".")) continue;
    if (processoInterrompido()) break;
    if (nivelGrupo) {
      const int32_t numero = plat::strToIntDef(item.nome, 0);
      if (numero >= 1 && numero <= 999) continue;
    }
    const std::string sub = diretorio + item.nome + "\\";
    if (existePasta(sub)) soma += compactarDiretorio(sub, false, passo, codigoGrupo, codigoEmpresa, nomeGrupo);
  }
  return soma;
}

int64_t TQWBBase::compactarArquivo(const std::string& nome) {
  plat::CloseOnExit fechar{arquivoOrigem};
  arquivoOrigem = abrirArquivoOrigem(nome);

  std::string base;
  switch (cabecalhoArquivo.codigoGrupo) {
    case qwb::GRUPO_MIQW: base = diretorioDadosMIQW; break;
    case qwb::GRUPO_CACHE_NFE: base = diretorioCache; break;
    case qwb::GRUPO_DADOS_GERAIS: base = diretorioDadosGerais; break;
    default:
      base = diretorioDoSistemaOrigem + listaGrupos.at(cabecalhoArquivo.codigoGrupo) + "\\";
      if (cabecalhoArquivo.codigoEmpresa > 0) base += std::to_string(cabecalhoArquivo.codigoEmpresa) + "\\";
  }
  const std::string nomeEntrada = plat::utf8::substr(nome.size() > base.size() ? nome.substr(base.size()) : "", 0, 200);
  const std::string nomeUtf16 = qwb::paraUtf16LE(nomeEntrada);
  cabecalhoArquivo.tamanhoNome = static_cast<int16_t>(nomeUtf16.size());
  cabecalhoArquivo.PosicaoInicial = arquivoSaida.seek(0, SEEK_END);
  plat::dcl::Dictionary dicionario = plat::dcl::Dictionary::size1024;
  if (cabecalhoArquivo.TamanhoDescompactado > 131072)
    dicionario = plat::dcl::Dictionary::size4096;
  else if (cabecalhoArquivo.TamanhoDescompactado > 65536)
    dicionario = plat::dcl::Dictionary::size2048;

  std::string bytes = qwb::gravarCabecalhoArquivo(cabecalhoArquivo);
  gravarBlocoInteiro(bytes.data(), bytes.size());
  gravarBlocoInteiro(nomeUtf16.data(), nomeUtf16.size());
  cabecalhoArquivo.PosicaoInicialDados = arquivoSaida.seek(0, SEEK_END);

  auto ler = [this](char* buffer, std::size_t tamanho) -> std::size_t {
    const int64_t lidos = arquivoOrigem.read(buffer, tamanho);
    if (lidos < 0) throw plat::Exception("Erro compactando arquivo para cópia.");
    return static_cast<std::size_t>(lidos);
  };
  auto gravar = [this](const char* dados, std::size_t tamanho) { gravarBlocoInteiro(dados, tamanho); };
  plat::dcl::implode(ler, gravar, dicionario);

  cabecalhoArquivo.TamanhoCompactado = arquivoSaida.seek(0, SEEK_END) - cabecalhoArquivo.PosicaoInicialDados;
  if (cabecalhoArquivo.TamanhoCompactado > cabecalhoArquivo.TamanhoDescompactado) {
    // Imploding made it larger: the file goes in as it is.
    cabecalhoArquivo.compactado = 0;
    if (!arquivoSaida.truncate(cabecalhoArquivo.PosicaoInicialDados))
      throw plat::Exception("Erro gravando arquivo de compactação");
    arquivoSaida.seek(cabecalhoArquivo.PosicaoInicialDados);
    cabecalhoArquivo.TamanhoCompactado = 0;
    arquivoOrigem.seek(0);
    char bloco[4096];
    for (int64_t lidos; (lidos = arquivoOrigem.read(bloco, sizeof bloco)) != 0;) {
      // A read that fails would leave the entry short of its file.
      if (lidos < 0) throw plat::Exception("Erro compactando arquivo para cópia.");
      gravarBlocoInteiro(bloco, static_cast<std::size_t>(lidos));
      cabecalhoArquivo.TamanhoCompactado += lidos;
    }
  } else {
    cabecalhoArquivo.compactado = 1;
  }
  bytes = qwb::gravarCabecalhoArquivo(cabecalhoArquivo);
  arquivoSaida.seek(cabecalhoArquivo.PosicaoInicial);
  gravarBlocoInteiro(bytes.data(), bytes.size());
  arquivoSaida.seek(0, SEEK_END);

  ++cabecalho.totalArquivos;
  avancarProgresso(cabecalhoArquivo.TamanhoDescompactado / 1000);
  if (processoInterrompido()) throw plat::Exception("Processo interrompido.");
  return static_cast<int64_t>(qwb::TAMANHO_CABECALHO_ARQUIVO) + cabecalhoArquivo.tamanhoNome +
         cabecalhoArquivo.TamanhoCompactado;
}

void TQWBBase::gravarGrupos() {
  cabecalho.totalGrupos = static_cast<int16_t>(listaGrupos.size());
  cabecalho.posicaoGrupos = arquivoSaida.seek(0, SEEK_END);
  const std::string bytes = qwb::gravarGrupos(listaGrupos);
  cabecalho.tamanhoGrupos = static_cast<int32_t>(bytes.size());
  if (gravarBloco(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
    throw plat::Exception("Erro gravando Grupos do arquivo.");
}

void TQWBBase::gravarIdentificadores() {
  if (identificadores.empty()) throw plat::Exception("Não foram carregados os Identificadores das Empresas.");
  const std::size_t registro = qwb::tamanhoIdentificador(cabecalho.versao);
  if (identificadores.size() % registro != 0)
    throw plat::Exception("Não foram corretamente carregados os Identificadores das Empresas.");
  cabecalho.totalIdentificadores = static_cast<int32_t>(identificadores.size() / registro);
  cabecalho.tamanhoIdentificadores = static_cast<int32_t>(identificadores.size());
  cabecalho.posicaoIdentificadores = arquivoSaida.seek(0, SEEK_END);
  if (gravarBloco(identificadores.data(), identificadores.size()) != static_cast<int64_t>(identificadores.size()))
    throw plat::Exception("Erro gravando Identificação das Empresas.");
}

void TQWBBase::gerarIdentificadores(int16_t codigoGrupo, const std::string& diretorioGrupo,
                                    const std::vector<std::string>& empresas, std::string& destino) {
  destino.clear();
  for (const auto& c : empresas) {
    qwb::TIdentificadorQWB registro;
    registro.codigoGrupo = codigoGrupo;
    if (c == "0") {
      registro.cnpj = "0";
    } else {
      const std::string bytes =
          lerPrimeiroRegistro(c, diretorioGrupo, "\r\n Provável que a Base esteja sem conversão.");
      if (bytes.empty()) continue;
      std::string cnpj = bytes.substr(static_cast<std::size_t>(layoutCadastro.posicaoCnpj), 20);
      cnpj = cnpj.substr(0, cnpj.find('\0'));
      registro.codigoEmpresa = static_cast<int16_t>(plat::strToIntDef(c, 0));
      registro.cnpj = plat::cp1252::toUtf8(cnpj.substr(0, 14));
    }
    destino += qwb::gravarIdentificador(registro, cabecalho.versao);
  }
}

std::string TQWBBase::lerPrimeiroRegistro(const std::string& c, const std::string& pastaGrupo,
                                          const std::string& complemento) {
  const std::string cadastro = localDe(pastaGrupo + c + "\\" + arquivoCadastroEmpresas);
  if (cadastro.empty() || !plat::fileExists(cadastro)) return {};
  plat::File arquivo;
  if (arquivo.open(cadastro, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    throw plat::Exception("Erro abrindo Cadastro de Empresa '" + c + "' do Grupo '" + pastaGrupo + "'.");
  const auto tamanho = static_cast<std::size_t>(layoutCadastro.tamanhoRegistro);
  std::string bytes(std::max<std::size_t>(tamanho, 5000), '\0');
  if (arquivo.readAt(bytes.data(), tamanho, 0) != static_cast<int64_t>(tamanho))
    throw plat::Exception("Erro identificando Empresa '" + c + "' do Grupo '" + pastaGrupo + "'." + complemento);
  // A record scrambled by the desktop programs is read only with their
  // tables; without them the engine's fatal error fails the operation.
  DesembaralhaRegistro(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(tamanho), cadastro);
  return bytes;
}

bool TQWBBase::verificarArquivo(const std::string& nome) {
  iniciarProgresso("Verificando", "Verificando integridade", cabecalho.totalArquivos);
  plat::CloseOnExit fechar{arquivoEntrada};
  const std::string local = plat::fileExists(nome) ? nome : localDe(nome);
  if (arquivoEntrada.open(local, plat::FileAccess::Read, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
    throw plat::Exception("Não foi possível abrir arquivo.: " + nome);
  return verificarArquivoAberto(nome);
}

bool TQWBBase::verificarArquivoAberto(const std::string& nome) {
  cabecalho = qwb::validarArquivo(arquivoEntrada, sigla);
  if (cabecalho.versao < 7)
    definirLayoutVersao6();
  else
    definirLayoutVersao8();
  carregarGrupos();
  if (!processoInterrompido()) {
    std::vector<std::string> codigos, cnpjs;
    carregarIdentificadores(true, codigos, cnpjs);
    arquivoCopia = nome;
    carregarArquivos(true);
  }
  fecharProgresso("Pronto");
  return !processoInterrompido();
}

int64_t TQWBBase::espacoLivreDisco(const std::string& caminho) {
  std::string local = caminho;
  if (!fs::exists(local)) local = localDe(caminho);
  struct statvfs info {};
  if (local.empty() || ::statvfs(local.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
