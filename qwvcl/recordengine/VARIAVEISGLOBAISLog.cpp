// The user audit log: one entry per logged action in "_LGP_<u>.QD" and its
// description in "_LGS_<u>.QD", both in the main folder; and the purge of old
// entries. FORMAT.md has the bytes.
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/PathText.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// The code reads and writes an entry at fixed offsets: days since 2009 at 0, hour at 2, minute at
// 3, company at 4, file name at 6 to 13, operation at 15, record number at 16 and the
// description's offset at 20. The remaining bytes are written as zero. Both the append and the
// purge count on entries lying back to back at multiples of 30.
constexpr int kEntrada = 30;
constexpr int kMaxDescricao = 32767;  // the length is read as a signed 16-bit number

// Accepts both kinds of separator and cuts at the first dot, not the last: "C:\DADOS\CLI.A.QD"
// gives "CLI". A name without a dot is kept whole.
std::string nomeSemPasta(const std::string& caminho) {
  const auto barra = caminho.find_last_of("/\\");
  std::string nome = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
  return nome.substr(0, nome.find('.'));
}

// Days since 1 January 2009 of a yyyymmdd date, and back.
int diasDesde2009(int data) {
  // The divisions split the date: 20090102 gives 2009, 1 and 2, and so a result of 1. 1 January
  // 2009 itself is day 0.
  return static_cast<int>(plat::encodeDate(data / 10000, data / 100 % 100, data % 100) - plat::encodeDate(2009, 1, 1));
}
// The inverse of diasDesde2009 for the 16-bit count held in an entry. Its largest value, 32767
// days, falls in 2098; a negative one gives a date before 2009.
int dataDeDias(int16_t dias) {
  const auto p = plat::decode(plat::encodeDate(2009, 1, 1) + dias);
  return p.year * 10000 + p.month * 100 + p.day;
}

// Shows a text without ever raising (ShowMensagem raises final errors).
void mostrar(const std::string& texto) {
  try {
    ShowMensagem(texto);
  } catch (const std::exception&) {
    plat::ui::log(plat::ui::LogLevel::Error, texto);
  }
}

// A short write counts as a failure just like an error result, so a partly written entry or
// description is reported to the caller by exception.
void gravarTudo(plat::File& f, int64_t posicao, const void* dados, std::size_t n) {
  if (f.writeAt(dados, n, posicao) != static_cast<int64_t>(n))
    throw plat::Exception("Erro gravando Log no arquivo '" + f.path() + "'.");
}

// Every status other than Ok becomes false; the callers choose between a message and an exception.
bool abrir(plat::File& f, const std::string& nome, plat::FileShare share) {
  return f.open(nome, plat::FileAccess::ReadWrite, share) == plat::OpenStatus::Ok;
}

}  // namespace

// Works in stages: filters out calls that are not to be logged, settles the file name and path,
// opens both logs, offers the purge once per run, then appends the description and after it the
// entry that points to it. Exceptions of the standard kind end in the message at the bottom.
void VARIAVEISGLOBAIS::IncluiLog(QWDataSource* ds, int32_t registro, const std::string& arquivo,
                                 const std::string& descricao) {
  try {
    // User 0 means no user, and the log files are named by user number.
    if (NumeroUsuario == 0) return;
    // DataUltimoLog is non-zero once a call of this run has reached its end, which is all that
    // level 0 asks for.
    if (NivelLog == 0 && DataUltimoLog != 0) return;
    QWTable* tabela = ds ? ds->getTabela() : nullptr;
    if (ds && (!tabela || !ds->GravaLog)) return;
    if (tabela && (plat::sameText(tabela->getArquivo(), "CFGER") || plat::sameText(tabela->getArquivo(), "SVCFRM") ||
                   !tabela->PermiteConfAcesso))
      return;

    std::string caminhoDados;
    std::string nome = arquivo;
    bool comCaminho = false;
    // The data file's path is known only when it comes from the data source or is an existing path
    // passed in. A name given in `arquivo` is otherwise used as it stands, with no path, and the
    // entry then has company 0.
    if (ds && arquivo.empty()) {
      caminhoDados = ds->nomeArquivo.empty() ? ds->MontaNomeArq(".QD") : ds->nomeArquivo;
      nome = nomeSemPasta(caminhoDados);
    } else if (!ds && arquivo.size() > 8 && plat::fileExists(arquivo)) {
      caminhoDados = arquivo;
      nome = nomeSemPasta(arquivo);
      comCaminho = true;
    }
    // The entry has 8 bytes for the name. A longer one is not cut: the call is dropped, and
    // DataUltimoLog stays as it was. A long path to a file that does not exist ends here too.
    if (nome.empty() || nome.size() > 8) return;

    const plat::TDateTime agora = AgoraLog ? AgoraLog() : plat::now();
    const auto partes = plat::decode(agora);
    const int hoje = partes.year * 10000 + partes.month * 100 + partes.day;
    // The entry's day count starts on this date, so a clock set earlier logs nothing.
    if (hoje < 20090101) return;

    const std::string pasta = DiretorioPrincipal;
    const std::string u = std::to_string(NumeroUsuario);
    const std::string nomeM = pasta + "_LGP_" + u + ".QD";
    const std::string nomeD = pasta + "_LGS_" + u + ".QD";
    plat::File m, d;
    // Also used to reopen the logs after a purge. The second open is not tried when the first
    // fails, but the first may be open when the second fails, hence the two closes below.
    auto abrirArquivos = [&] {
      for (const std::string* n : {&nomeM, &nomeD})
        if (!plat::fileExists(*n)) plat::createEmptyFile(*n);
      return abrir(m, nomeM, plat::FileShare::DenyNone) && abrir(d, nomeD, plat::FileShare::DenyNone);
    };
    if (!abrirArquivos()) {
      m.close();
      d.close();
      mostrar("Erro acessando arquivos de Log.");
      return;
    }

    // Asked only while no call of this run has completed, and not at all with DiasLog 0.
    if (DataUltimoLog == 0 && DiasLog > 0) {
      const int limite = CalculaDatas(hoje, DiasLog, 8);
      uint8_t primeira[kEntrada];
      // Entries are appended, so the first one is taken as the oldest and decides alone whether
      // there is anything to purge. An empty log fails this read and asks nothing.
      if (m.readAt(primeira, kEntrada, 0) == kEntrada) {
        if (dataDeDias(plat::readLE<int16_t>(primeira)) <= limite) {
          const int resposta =
              ShowMensagemBox("ATEN\u00c7\u00c3O: Existe expurgo de Log autom\u00e1tico. Deseja executar agora?",
                              "Log de Usu\u00e1rio", mb::YesNo | mb::IconQuestion | mb::DefaultButton2);
          if (resposta == mb::IdYes) {
            // ExpurgaLog opens both logs with DenyAll and puts other files under their names.
            // These handles must go first; kept open, they would go on writing to the old files.
            m.close();
            d.close();
            try {
              // A failed purge is only shown: the action is still logged, in whatever files then
              // stand under the two names.
              ExpurgaLog(limite);
            } catch (const std::exception& e) {
              mostrar(e.what());
            }
            if (!abrirArquivos()) {
              mostrar("Erro acessando arquivos de Log.");
              return;
            }
          } else {
            mostrar("Ser\u00e1 solicitado/permitido novamente, o expurgo de Log autom\u00e1tico, na "
                    "pr\u00f3xima execu\u00e7\u00e3o do sistema.");
          }
        }
      }
    }

    // Operation codes: 0 insert, 1 change (also any state other than insert or delete), 2 delete,
    // 3 the single entry of level 0, 4 an action without a data source.
    int operacao = 4;
    if (ds) operacao = ds->estado() == qwInsert ? 0 : (ds->estado() == qwDelete ? 2 : 1);
    bool escrever = true;
    if (NivelLog == 0) {
      operacao = 3;
      const int64_t tamanho = m.size();
      uint8_t ultima[kEntrada];
      // When the last entry is already a level 0 one, no second is appended after it.
      if (tamanho >= kEntrada && m.readAt(ultima, kEntrada, tamanho - kEntrada) == kEntrada && ultima[15] == 3)
        escrever = false;
    }
    // Compares the record's bytes before and after the edit. An edit posted without changes is not
    // logged, except at level 0, where the operation is 3 by now.
    const bool mudou = ds && ds->estado() == qwEdit && ds->imagemAnterior != ds->bufferRegistro;
    if (operacao == 1 && !mudou) escrever = false;

    if (escrever) {
      const int64_t posicaoDetalhe = d.size();
      if (posicaoDetalhe < 0) throw plat::Exception("Erro acessando arquivos de Log.");
      // The entry holds the description's offset in 32 bits: one past 4 GiB
      // would name another entry's description.
      if (posicaoDetalhe > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        throw plat::Exception("Erro de Grava\u00e7\u00e3o em Disco: " + nomeD +
                              " atingiu o tamanho m\u00e1ximo de arquivo de Log (4 GB)");
      std::string texto;  // Windows-1252
      if (NivelLog >= 2) {
        // The caller's text stands for inserts and for calls without a data source; a change or a
        // deletion replaces it with the field list. Below level 2 the text stays empty.
        texto = plat::cp1252::fromUtf8(descricao);
        if (ds && ds->estado() != qwInsert && (operacao != 1 || mudou))
          texto = plat::cp1252::fromUtf8(descricaoAlteracoes(*ds));
      }
      std::vector<uint8_t> detalhe;
      // An empty description is the single byte 0. Otherwise byte 2 comes first, then the length,
      // low byte first, then the text: "ABC" is stored as 2, 3, 0, 'A', 'B', 'C'.
      if (texto.empty()) {
        detalhe.push_back(0);
      } else {
        // Windows-1252 uses one byte per character, so the cut cannot split one.
        if (texto.size() > kMaxDescricao) texto.resize(kMaxDescricao);
        const auto n = static_cast<uint16_t>(texto.size());
        detalhe = {2, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
        detalhe.insert(detalhe.end(), texto.begin(), texto.end());
      }
      // Written before the entry. If the entry then fails, the description file merely has bytes
      // nobody points to; the other order could leave an entry without its description.
      gravarTudo(d, posicaoDetalhe, detalhe.data(), detalhe.size());

      uint8_t e[kEntrada] = {};
      plat::writeLE(e, static_cast<int16_t>(diasDesde2009(hoje)));
      e[2] = static_cast<uint8_t>(partes.hour);
      e[3] = static_cast<uint8_t>(partes.minute);
      int16_t empresa = 0;
      // The company is the number that ends the data file's folder, which
      // may still be written in Windows form.
      const std::string pastaDados = plat::withoutTrailingSeparators(plat::folderOf(caminhoDados, "/\\"));
      // Without a known path, or with the file in the main folder itself, the company stays 0.
      if (!caminhoDados.empty() && pastaDados != plat::withoutTrailingSeparators(pasta)) {
        // Walks back over the digits at the end of the path: for one ending in "EMP12" it stops
        // before the 1 and leaves "12".
        std::size_t i = pastaDados.size();
        while (i > 0 && pastaDados[i - 1] >= '0' && pastaDados[i - 1] <= '9') --i;
        const std::string digitos = ConvAlfaDig(pastaDados.substr(i), false);
        // Nine digits at most keep the conversion within a 32-bit int.
        if (!digitos.empty() && digitos.size() <= 9) empresa = static_cast<int16_t>(plat::strToIntDef(digitos, 0));
      }
      plat::writeLE(e + 4, empresa);
      // A shorter name is followed by the zeros of the cleared entry; one of 8 characters fills
      // the field with no terminator.
      std::memcpy(e + 6, nome.data(), std::min<std::size_t>(nome.size(), 8));
      e[15] = static_cast<uint8_t>(operacao);
      // A record number has meaning only with a data source or a data file's path; -1 marks its
      // absence.
      plat::writeLE<int32_t>(e + 16, ds || comCaminho ? registro : -1);
      plat::writeLE(e + 20, static_cast<uint32_t>(posicaoDetalhe));
      const int64_t fim = m.size();
      if (fim < 0) throw plat::Exception("Erro acessando arquivos de Log.");
      gravarTudo(m, fim, e, kEntrada);
    }
    // Set even when nothing was written, such as for an edit without changes, so the purge
    // question does not come back in this run.
    DataUltimoLog = hoje;
  } catch (const std::exception& e) {
    mostrar(e.what());
  }
}

// Builds one block per field, separated by line breaks, such as "<Nome>: ANA |=| EVA" for a change
// and "<Nome>: ANA" for a deletion. The data source must have a table, which IncluiLog has
// checked. The result may be empty.
std::string VARIAVEISGLOBAIS::descricaoAlteracoes(QWDataSource& ds) {
  QWTable& t = *ds.getTabela();
  const bool excluindo = ds.estado() == qwDelete;
  std::string saida;
  // A null `depois` marks a deletion, which shows only the old value. Memo texts go on lines of
  // their own.
  auto bloco = [&](const std::string& titulo, const std::string& antes, const std::string* depois, bool memo) {
    if (!saida.empty()) saida += "\r\n";
    saida += "<" + titulo + ">: ";
    if (memo) saida += "\r\n";
    saida += antes;
    if (depois) saida += (memo ? "\r\n|=|\r\n" : " |=| ") + *depois;
  };
  // The text of a field element as it was before the change: the earlier
  // image goes into the record buffer for the length of the read.
  auto textoAnterior = [&](int campo, int elemento) {
    // The destructor swaps the buffers back even when GT throws, so the data source never keeps
    // the earlier image as its current record.
    struct Troca {
      QWDataSource& ds;
      explicit Troca(QWDataSource& d) : ds(d) { std::swap(ds.bufferRegistro, ds.imagemAnterior); }
      ~Troca() { std::swap(ds.bufferRegistro, ds.imagemAnterior); }
    } troca(ds);
    return ds.GT(campo, elemento);
  };
  for (int k = 0; k < t.CamposDef.Count(); ++k) {
    QWDefineCampos& c = t.CamposDef[k];
    if (!c.getRelatorioPermite()) continue;
    const bool memo = c.getTipo() == qwHiperTexto;
    if (memo) {
      const auto slot = static_cast<std::size_t>(c.SlotMemo);
      // An untouched memo is skipped in a change; a deletion describes it regardless.
      if (!excluindo && !ds.memoAlterado[slot]) continue;
      std::string antes = ds.textosMemoLidos[slot];
      // `textosMemoLidos` serves for changes; a deletion takes the text through the record's
      // earlier image instead.
      if (excluindo) antes = textoAnterior(k, 0);
      std::string titulo = c.getTitulo().empty() ? c.getDisplayName() : c.getTitulo();
      bool mais = false;
      titulo = DesmStr(titulo, 0, mais);
      const std::string depois = ds.textosMemo[slot];
      if (excluindo)
        bloco(titulo, antes, nullptr, true);
      else if (antes != depois)
        bloco(titulo, antes, &depois, true);
      continue;
    }
    // A field with an element count of 0 is still described once.
    for (int e = 0; e < std::max(1, c.getElementos()); ++e) {
      const std::string antes = textoAnterior(k, e);
      bool mais = false;
      const std::string titulo = DesmStr(c.getTitulo().empty() ? c.getDisplayName() : c.getTitulo(), e, mais);
      if (excluindo) {
        bloco(titulo, antes, nullptr, false);
        continue;
      }
      const std::string depois = ds.GT(k, e);
      // Values are compared as displayed text, element by element, so only the elements whose text
      // differs are listed.
      if (antes != depois) bloco(titulo, antes, &depois, false);
    }
  }
  return saida;
}

// Copies the entries to keep, and their descriptions, to work files and then puts these in the
// logs' places. The caller must have closed its own handles to both logs. Returning without an
// exception does not mean a purge took place: the early exits do nothing.
void VARIAVEISGLOBAIS::ExpurgaLog(int32_t limite) {
  // A limit before 1 January 2009 cannot cover any entry, since IncluiLog writes none that old.
  if (NumeroUsuario == 0 || limite <= 20090100) return;
  const std::string pasta = DiretorioPrincipal;
  const std::string u = std::to_string(NumeroUsuario);
  const std::string nomeM = pasta + "_LGP_" + u + ".QD";
  const std::string nomeD = pasta + "_LGS_" + u + ".QD";
  const std::string nomeMT = pasta + "_LGP_" + u + ".TMP";
  const std::string nomeDT = pasta + "_LGS_" + u + ".TMP";
  if (!plat::fileExists(nomeM)) return;
  if (!plat::fileExists(nomeD)) plat::createEmptyFile(nomeD);
  for (const std::string* t : {&nomeMT, &nomeDT})
    if (plat::fileExists(*t)) {
      // A leftover work file may hold the purged pair of a failed exchange, so it is neither
      // overwritten nor removed. This case shows a message and returns; it does not throw.
      mostrar("Erro no \u00faltimo procedimento de expurgo de Log, arquivo: " + plat::resolveFileName(*t));
      return;
    }
  plat::File m;
  if (!abrir(m, nomeM, plat::FileShare::DenyAll))
    throw plat::Exception("Erro acessando arquivo principal de Log para Expurgo.");
  uint8_t primeira[kEntrada];
  // With an empty log, or a first entry newer than the limit, the purge ends before any work file
  // is created.
  if (m.readAt(primeira, kEntrada, 0) != kEntrada) return;
  if (dataDeDias(plat::readLE<int16_t>(primeira)) > limite) return;

  plat::ui::log(plat::ui::LogLevel::Info, "Aguarde, Expurgando Log do Usu\u00e1rio...");
  // From here on an exception can leave work files behind, and the check above then stops the next
  // purge.
  if (!plat::createEmptyFile(nomeMT) || !plat::createEmptyFile(nomeDT))
    throw plat::Exception("Erro acessando arquivos de Log para Expurgo.");
  plat::File d, mt, dt;
  if (!abrir(d, nomeD, plat::FileShare::DenyAll) || !abrir(mt, nomeMT, plat::FileShare::DenyNone) ||
      !abrir(dt, nomeDT, plat::FileShare::DenyNone))
    throw plat::Exception("Erro acessando arquivos de Log para Expurgo.");
  const std::string nomeMReal = m.path();
  std::vector<uint8_t> bloco(256 * kEntrada);
  int64_t posicao = 0, gravadoMT = 0;
  bool guardando = false;
  uint32_t base = 0;
  for (;;) {
    const int64_t lidos = m.readAt(bloco.data(), bloco.size(), posicao);
    // A read that is not a whole number of entries points to a damaged log. It fails here, while
    // both logs are still untouched.
    if (lidos < 0 || lidos % kEntrada != 0)
      throw plat::Exception("Erro lendo arquivo (tamanho) '" + nomeMReal + "' no expurgo de Log.");
    if (lidos == 0) break;
    posicao += lidos;
    for (int64_t i = 0; i < lidos; i += kEntrada) {
      uint8_t* e = bloco.data() + i;
      const int16_t dia = plat::readLE<int16_t>(e);
      uint32_t detalhe = plat::readLE<uint32_t>(e + 20);
      if (!guardando) {
        // Entries are skipped only up to the first one newer than the limit; all after it are kept
        // whatever their date. That leaves one unbroken tail of each log to copy.
        if (dataDeDias(dia) <= limite) continue;
        guardando = true;
        base = detalhe;
      }
      // Offsets are moved to the start of the new description file: with a base of 500, an offset
      // of 500 becomes 0 and 620 becomes 120.
      detalhe -= base;
      plat::writeLE(e + 20, detalhe);
      if (mt.writeAt(e, kEntrada, gravadoMT) != kEntrada)
        throw plat::Exception("Erro gravando arquivo intermedi\u00e1rio '" + mt.path() + "' no expurgo de Log.");
      gravadoMT += kEntrada;
    }
  }
  // The descriptions of the kept entries, from the first one's on. (With no
  // entry kept nothing of the description file is needed.)
  if (guardando) {
    std::vector<uint8_t> b(4096);
    int64_t de = base, para = 0;
    const int64_t tamanhoD = d.size();
    // A base past the end means that the kept entries point outside the description file, so the
    // purge stops instead of pairing them with nothing.
    if (tamanhoD < 0 || static_cast<int64_t>(base) > tamanhoD)
      throw plat::Exception("Erro posicionando arquivo auxiliar '" + d.path() + "' no expurgo de Log.");
    // The tail is copied byte for byte up to the end of the file, which is what makes the offsets
    // reduced by `base` correct.
    for (;;) {
      const int64_t n = d.readAt(b.data(), b.size(), de);
      if (n < 0) throw plat::Exception("Erro posicionando arquivo auxiliar '" + d.path() + "' no expurgo de Log.");
      if (n == 0) break;
      if (dt.writeAt(b.data(), static_cast<std::size_t>(n), para) != n)
        throw plat::Exception("Erro gravando arquivo intermedi\u00e1rio '" + dt.path() + "' no expurgo de Log.");
      de += n;
      para += n;
    }
  }
  // On the disk before they take the logs' names.
  for (plat::File* f : {&mt, &dt})
    if (!f->flush())
      throw plat::Exception("Erro gravando arquivo intermedi\u00e1rio '" + f->path() + "' no expurgo de Log.");
  // The renames take the paths the open files report, not the names built above, so they are read
  // before the files close.
  const std::string caminhoM = m.path(), caminhoD = d.path();
  const std::string caminhoMT = mt.path(), caminhoDT = dt.path();
  m.close();
  d.close();
  mt.close();
  dt.close();
  // The two logs change as a pair: the purged main log points into the
  // purged description file, never into the old one. Each work file is
  // exchanged with its log, and when the second exchange fails the first is
  // undone, so the old pair stays (the work files, left behind, hold the
  // purged pair and stop the next purge with their message). Afterwards the
  // work files hold the old logs and go.
  const std::string principalErro = "Erro renomeando arquivo principal de Log para Expurgo.";
  const std::string secundarioErro = "Erro renomeando arquivo secund\u00e1rio de Log para Expurgo.";
  if (plat::io::renameat2(caminhoMT.c_str(), caminhoM.c_str(), RENAME_EXCHANGE) == 0) {
    // On this path the main log has already been exchanged, so a failure must put it back before
    // throwing.
    if (plat::io::renameat2(caminhoDT.c_str(), caminhoD.c_str(), RENAME_EXCHANGE) != 0) {
      plat::io::renameat2(caminhoMT.c_str(), caminhoM.c_str(), RENAME_EXCHANGE);
      throw plat::Exception(secundarioErro);
    }
    plat::removeFile(caminhoMT);
    plat::removeFile(caminhoDT);
    return;
  }
  // A file system that cannot exchange two names: each work file is renamed
  // over its log, which never leaves a name without a whole file.
  if (errno != EINVAL && errno != ENOSYS) throw plat::Exception(principalErro);
  // rename replaces the target in one step and uses up the work file's name, so nothing is left to
  // remove afterwards.
  if (plat::io::rename(caminhoMT.c_str(), caminhoM.c_str()) != 0) throw plat::Exception(principalErro);
  if (plat::io::rename(caminhoDT.c_str(), caminhoD.c_str()) != 0) throw plat::Exception(secundarioErro);
}
