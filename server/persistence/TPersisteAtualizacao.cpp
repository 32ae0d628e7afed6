/*
 * Keeps update installers on disk and records them in tb_atualizacoes, one system being found by
 * its sigla. The sigla selects folder and file name; the path is recorded in the form built here,
 * while the file is written through its local form from PathMapper. Saving inserts the row after
 * the file is in place, and registering inserts the row alone. Neither removes an earlier row, and
 * the readers take the first row found, so replacing an update needs excluirAtualizacao before the
 * new insert.
 */
#include "server/persistence/TPersisteAtualizacao.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/db/Result.h"
#include "platform/files/IoFaults.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PathMapper.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteSistema.h"

namespace {

// DMRecursosDB may not exist yet or at all; the running program's folder then serves.
std::filesystem::path pastaDoPrograma() {
  if (DMRecursosDB != nullptr) return DMRecursosDB->getPastaExecutavel();
  return plat::programFolder();
}

// Either separator counts as a final one, so a local path is not given a second. An empty folder
// becomes the separator alone.
std::string comBarraFinal(std::string pasta, char barra = '\\') {
  if (pasta.empty() || (pasta.back() != '\\' && pasta.back() != '/')) pasta += barra;
  return pasta;
}

// Changes ASCII letters only, whatever the locale, so the bytes of accented UTF-8 letters pass
// untouched.
char maiuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first occurrence of `procurado` (ASCII letters in any case; either
// separator matches a backslash), or npos.
std::size_t acharSemCaixa(const std::string& texto, std::string_view procurado) {
  // Adding on the left avoids an unsigned subtraction that would wrap when the text is shorter
  // than what is sought.
  for (std::size_t i = 0; i + procurado.size() <= texto.size(); ++i) {
    bool igual = true;
    for (std::size_t j = 0; j < procurado.size() && igual; ++j) {
      const char a = texto[i + j], b = procurado[j];
      // Only the text's letter is raised, so `procurado` must be given in capitals.
      igual = (b == '\\') ? (a == '\\' || a == '/') : maiuscula(a) == b;
    }
    if (igual) return i;
  }
  return std::string::npos;
}

// Creates the folder (Windows form) when missing.
void garantirPasta(const std::string& pasta) {
  // The second is_directory decides, not the result of create_directories: a folder that someone
  // else made in between is as good. Every other outcome ends in the one exception below.
  try {
    const auto local = plat::PathMapper::global().toLocal(pasta);
    std::error_code ec;
    if (std::filesystem::is_directory(local, ec)) return;
    std::filesystem::create_directories(local, ec);
    if (std::filesystem::is_directory(local, ec)) return;
  } catch (const plat::Exception&) {
    // An unmapped drive cannot be created either.
  }
  throw plat::Exception("Não foi possível criar a pasta: '" + pasta + "'.");
}

// Writes the whole installer beside its place and renames it over any old
// one, so the installer's name never holds half a file.
bool gravarArquivo(const std::filesystem::path& destino, std::string_view dados) {
  // The temporary file sits in the same folder because a rename replaces the target in one step
  // only within one file system.
  const auto temporario = destino.parent_path() / (destino.filename().string() + ".parcial");
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = plat::io::writeAll(fd, dados.data(), dados.size());
  // The data is flushed before the rename, so the final name does not appear ahead of its
  // contents. In this line and the next the call stands before `&& ok`, so the sync is tried and
  // the descriptor closed even after a failed write.
  ok = plat::io::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temporario, destino, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporario, ec);
    return false;
  }
  return true;
}

}  // namespace

// The value of conf.ini is read once, here; a later change of the file reaches only objects
// created afterwards. A missing key gives 0.
TPersisteAtualizacao::TPersisteAtualizacao() : fPastaPrograma(pastaDoPrograma()) {
  fRevenda = plat::IniFile(fPastaPrograma / "conf.ini").readInteger("ATUALIZACAO", "Revenda", 0);
}

TPersisteAtualizacao::TPersisteAtualizacao(plat::db::Connection& conexao)
    : TDataAccessObject(conexao), fPastaPrograma(pastaDoPrograma()) {
  fRevenda = plat::IniFile(fPastaPrograma / "conf.ini").readInteger("ATUALIZACAO", "Revenda", 0);
}

void TPersisteAtualizacao::criarPasta(const std::string& pasta) { garantirPasta(pasta); }

std::string TPersisteAtualizacao::getPastaAtualizacoes(bool criar) {
  std::string sistemas;
  {
    // The inner block closes the query before the folder is created.
    const auto fechar = query->fecharAoSair();
    sistemas = TPersisteSistema(query->conexao()).getPastaSistemas();
  }
  const std::string pasta = comBarraFinal(sistemas) + "ATUALIZACOES\\";
  if (criar) garantirPasta(pasta);
  return pasta;
}

// Derives the folder from the program's own: C:\Vorn\Direruzi\Server becomes
// C:\ATUALIZACOES\Server\, the 13 characters of the marker being replaced whatever their case. A
// path without the marker is kept, so the installers then go to the program's folder itself.
std::string TPersisteAtualizacao::getPastaInstaladoresProduto(bool criar) {
  std::string pasta;
  char barra = '\\';
  try {
    pasta = plat::PathMapper::global().toWindows(fPastaPrograma);
  } catch (const plat::Exception&) {
    // A server outside every mapped drive keeps its local form.
    pasta = fPastaPrograma.string();
    barra = '/';
  }
  pasta = comBarraFinal(pasta, barra);
  // Only the marker changes: the rest of the folder keeps its spelling.
  if (const auto pos = acharSemCaixa(pasta, "VORN\\DIRERUZI"); pos != std::string::npos)
    pasta.replace(pos, std::string_view("VORN\\DIRERUZI").size(), "ATUALIZACOES");
  if (criar) garantirPasta(pasta);
  return pasta;
}

// The sigla is compared and used in capitals: "vorn" gives InstalarDireruziVORN.exe, "abc" gives
// InstalarABC.exe in the general updates folder. VNCLIENTE has a fixed name that does not contain
// its sigla.
std::string TPersisteAtualizacao::getCaminhoInstalador(const TSistemaDownload& versao) {
  std::string sigla = versao.getSigla();
  for (char& c : sigla) c = maiuscula(c);
  if (sigla == "VORN") return getPastaInstaladoresProduto() + "InstalarDireruzi" + sigla + ".exe";
  if (sigla == "VNCLIENTE") return getPastaInstaladoresProduto() + "InstalarVORN.exe";
  return getPastaAtualizacoes() + "Instalar" + sigla + ".exe";
}

// Removes every row of the system, whatever the version; the installer on disk stays.
void TPersisteAtualizacao::excluirAtualizacao(const TSistemaDownload& versao) {
  int id = 0;
  {
    const auto fechar = query->fecharAoSair();
    id = TPersisteSistema(query->conexao()).getSistemaPorSigla(versao.getSigla())->getId();
  }
  query->execSQL("DELETE FROM tb_atualizacoes WHERE id_sistema = $1", {id});
}

void TPersisteAtualizacao::inserirRegistro(const TSistemaDownload& versao, const std::string& caminho,
                                           const std::string& hash) {
  int id = 0;
  {
    const auto fechar = query->fecharAoSair();
    id = TPersisteSistema(query->conexao()).getSistemaPorSigla(versao.getSigla())->getId();
  }
  // revisao, revenda and temconversao are sent as text, which is why their readers convert back
  // with strToIntDef.
  query->execSQL("INSERT INTO tb_atualizacoes (id_sistema, revisao, versao, resumo, hash, caminho_arquivo, revenda, "
                 "temconversao, datadownload) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                 {id, std::to_string(versao.getRevisao()), versao.getVersao(), versao.getResumo(), hash, caminho,
                  std::to_string(fRevenda), std::to_string(versao.getTemConversao()), versao.getDataLiberacaoQW()});
}

void TPersisteAtualizacao::salvarAtualizacao(const TSistemaDownload& versao, std::string_view instalador,
                                             const std::string& hash) {
  const std::string caminho = getCaminhoInstalador(versao);
  const auto local = plat::PathMapper::global().toLocal(caminho);
  bool gravado = false;
  // At most five tries, with a pause after each failed one, the fifth included: about five seconds
  // in the worst case unless fPausa replaces the wait.
  for (int tentativa = 0; tentativa < 5 && !gravado; ++tentativa) {
    gravado = gravarArquivo(local, instalador);
    if (!gravado) {
      if (fPausa)
        fPausa();
      else
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  // The failure is told by message and not by exception, so the caller returns normally. No row is
  // inserted, which keeps the table from naming an installer this call could not write.
  if (!gravado) {
    DMMensagens->inserirMsgErro("Erro salvando arquivo de instalação:" + caminho, "Atualizações", "");
    return;
  }
  inserirRegistro(versao, caminho, hash);
}

// Does not check that the installer is on disk.
void TPersisteAtualizacao::registrarAtualizacao(const TSistemaDownload& versao, const std::string& hash) {
  inserirRegistro(versao, getCaminhoInstalador(versao), hash);
}

// Any failure of the lookup, a database error included, reaches the caller as this one message.
int TPersisteAtualizacao::getIdSistema(const std::string& sigla) {
  const auto fechar = query->fecharAoSair();
  try {
    return TPersisteSistema(query->conexao()).getSistemaPorSigla(sigla)->getId();
  } catch (const std::exception&) {
    throw plat::Exception("Não é possível recuperar o código do sistema " + sigla);
  }
}

// `coluna` goes straight into the SQL, so it must be a column name written in the code. The id is
// fetched first because getIdSistema uses and closes the same query.
plat::db::Result TPersisteAtualizacao::lerColuna(const std::string& sigla, const char* coluna) {
  const int id = getIdSistema(sigla);
  const auto fechar = query->fecharAoSair();
  return query->open(std::string("SELECT ") + coluna + " FROM tb_atualizacoes WHERE id_sistema = $1", {id});
}

std::string TPersisteAtualizacao::getVersao(const std::string& sigla) {
  const auto r = lerColuna(sigla, "versao");
  return r.empty() ? std::string() : r[0][0].asString();
}

std::string TPersisteAtualizacao::getCaminhoArquivo(const std::string& sigla) {
  const auto r = lerColuna(sigla, "caminho_arquivo");
  return r.empty() ? std::string() : r[0][0].asString();
}

// A date of 0 means that no update is recorded for the system.
plat::TDateTime TPersisteAtualizacao::getDataDownload(const std::string& sigla) {
  const auto r = lerColuna(sigla, "datadownload");
  return r.empty() ? 0 : r[0][0].asDateTime();
}

// 0 stands both for no row and for a text that is not a number.
int TPersisteAtualizacao::getTemConversao(const std::string& sigla) {
  const auto r = lerColuna(sigla, "temconversao");
  return r.empty() ? 0 : plat::strToIntDef(r[0][0].asString(), 0);
}

int TPersisteAtualizacao::getRevenda(const std::string& sigla) {
  const auto r = lerColuna(sigla, "revenda");
  return r.empty() ? 0 : plat::strToIntDef(r[0][0].asString(), 0);
}

std::string TPersisteAtualizacao::getHash(const std::string& sigla) {
  const auto r = lerColuna(sigla, "hash");
  return r.empty() ? std::string() : r[0][0].asString();
}
