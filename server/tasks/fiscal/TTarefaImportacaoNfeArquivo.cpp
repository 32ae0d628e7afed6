// The import file: the document's frame (the opening record 0000, the
// participant record 0150, the integrity stamp), and the task's publication
// of the file under its name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/paths/RenameNoReplace.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/model/SHA1.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/Participante.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// Fixes the third argument at 2 for the reads in this file, names and codes included. The node may
// be empty, so callers test it themselves where a missing element must be told from its text.
std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

constexpr auto elemento = &TDocumentoImportacaoNfeRegistros::elementoDocumento;

constexpr auto inscricaoDe = &TTarefaImportacaoNfe::inscricaoParte;

// Takes the text by value, so the caller's string keeps its characters: "12-34" with '-' gives
// "1234".
std::string removerTodos(std::string texto, char c) {
  std::erase(texto, c);
  return texto;
}

// Writes the bytes to a new temporary file of the folder (a name the
// fiscal-books program never picks up); its path.
std::filesystem::path gravarTemporario(const std::filesystem::path& pasta, const std::string& bytes) {
  // The temporary file sits in the destination folder itself so that publishing it is a rename
  // within one folder. mkstemp overwrites the XXXXXX in place, so from here on modelo holds the
  // real name.
  std::string modelo = (pasta / ".importacao-XXXXXX").string();
  const int fd = ::mkstemp(modelo.data());
  if (fd < 0)
    throw plat::Exception("N\u00e3o foi poss\u00edvel criar arquivo em " + pasta.string() + ": " +
                          std::strerror(errno));
  if (!plat::io::writeAll(fd, bytes.data(), bytes.size())) {
    // errno is saved first because close and unlink may change it before the message is built.
    const int erro = errno;
    ::close(fd);
    ::unlink(modelo.c_str());
    throw plat::Exception("Erro ao gravar " + modelo + ": " + std::strerror(erro));
  }
  // The bytes are synced before the caller renames the file, so a published name does not stand
  // for contents still waiting to reach the disk.
  if (plat::io::fsync(fd) != 0) {
    const int erro = errno;
    ::close(fd);
    ::unlink(modelo.c_str());
    throw plat::Exception("Erro ao gravar " + modelo + ": " + std::strerror(erro));
  }
  // A failed close counts as a failed write; the descriptor is not closed a second time.
  if (::close(fd) != 0) {
    const int erro = errno;
    ::unlink(modelo.c_str());
    throw plat::Exception("Erro ao gravar " + modelo + ": " + std::strerror(erro));
  }
  // The caller now owns the file and must either rename it or remove it.
  return modelo;
}

}  // namespace

void TDocumentoImportacaoNfeRegistros::gerarRegistro0000() {
  const plat::xml::Document* doc = Documento.get();
  const plat::xml::Node ide = elemento(doc, "ide");
  plat::xml::Node parte = elemento(doc, "emit");
  // The record describes the company's own side of the document: the emitter when its registration
  // equals the company's CNPJ, otherwise the recipient.
  if (inscricaoDe(parte) != textoCampo(Tarefa.TBEmpresasEFQW, Tarefa.stEmpresa, "CNPJ")) parte = elemento(doc, "dest");
  const std::string cnpj = ler(parte, "CNPJ");
  const std::string emissao = TTarefaImportacaoNfe::formatarDataXml(ler(ide, "dhEmi"));
  const std::string saida = TTarefaImportacaoNfe::formatarDataXml(ler(ide, "dhSaiEnt"));
  // Keeps the node rather than its text, so that only a missing IE element gets the nine zeros
  // below.
  const plat::xml::Node ie = parte ? parte.findFirst("IE") : plat::xml::Node();

  incrementarQuantidadeRegistros();
  escreverCampo("0000");
  escreverCampo("012");
  escreverCampo("0");
  escreverCampo(emissao);
  // Without an exit date the emission date is repeated: 2024-03-05 alone gives 05032024 in both
  // fields.
  escreverCampo(saida.empty() ? emissao : saida);
  escreverCampo(ler(parte, "xNome"));
  escreverCampo(cnpj);
  // CPF is filled only when CNPJ is empty, so the two never appear together.
  escreverCampo(cnpj.empty() ? ler(parte, "CPF") : std::string());
  escreverCampo(ler(parte, "UF"));
  escreverCampo(ie ? ler(parte, "IE") : std::string("000000000"));
  escreverCampo(ler(parte, "cMun"));
  // Fields are written by position, so an empty one still has to be written to keep those after it
  // in place.
  escreverCampo("");
  escreverCampo("");
  escreverCampo("B");
  escreverCampo("0");
  escreverCampo("_SPED_QW_");
  escreverCampo("Imp_Nfe");
  encerrarRegistro();
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro0150() {
  const plat::xml::Document* doc = Documento.get();
  // Picks the other party: the emitter for an entry issued by a third party, the recipient for an
  // exit and for an entry the company issued itself.
  const plat::xml::Node no = elemento(doc, isEntrada() && IndicadorDoEmitente == ieTerceiros ? "emit" : "dest");
  const std::string uf = plat::utf8::upper(ler(no, "UF"));
  std::string participante = InscricaoEnvolvido;
  if (participante.empty()) {
    // Without a registration only a foreign party (UF "EX", in any case) gets a record, under its
    // trimmed name. The return comes before the record is counted, so the total stays in step with
    // what is written.
    if (uf != "EX") return;
    participante = plat::trim(ler(no, "xNome"));
  }
  // The default stands in for a missing node or element only; an element that is present is
  // written as read, even when empty.
  const auto ouPadrao = [&](std::string_view nome, const std::string& padrao) {
    return no && no.findFirst(nome) ? ler(no, nome) : padrao;
  };

  incrementarQuantidadeRegistros();
  escreverCampo("0150");
  escreverCampo(participante);
  escreverCampo(ouPadrao("xNome", "N\u00e3o Informado"));
  escreverCampo(ouPadrao("cPais", "1058"));
  // The length chooses the field, 14 for the first and 11 for the second; a party identified by
  // its name leaves both empty.
  escreverCampo(InscricaoEnvolvido.size() == 14 ? InscricaoEnvolvido : std::string());
  escreverCampo(InscricaoEnvolvido.size() == 11 ? InscricaoEnvolvido : std::string());
  escreverCampo(inscricaoEstadualParticipante(ler(no, "IE"), Tarefa.Parametros.getUf()));
  escreverCampo(ouPadrao("cMun", removerTodos(textoCampo(Tarefa.TBEmpresasEFQW, Tarefa.stEmpresa, "CodigoIBGE"), '-')));
  escreverCampo("");
  escreverCampo(ouPadrao("xLgr", "Indefinido"));
  escreverCampo(plat::utf8::substr(ler(no, "nro"), 0, 10));
  escreverCampo(ler(no, "xCpl"));
  escreverCampo(ler(no, "xBairro"));
  escreverCampo("_SPED_QW_");
  escreverCampo(ler(no, "xFant"));
  escreverCampo(getContaContabilParticipante());
  escreverCampo(uf.empty() ? Tarefa.getUfEmpresa() : uf);
  escreverCampo(ler(no, "CEP"));
  escreverCampo("");
  escreverCampo("");
  escreverCampo(telefoneParticipante(ler(no, "fone")));
  escreverCampo("");
  escreverCampo("");
  encerrarRegistro();
}

// Exits give an empty field. Entries give the supplier's account, or "9999" when there is no
// supplier record, the record is too short or its account is zero.
std::string TDocumentoImportacaoNfeRegistros::getContaContabilParticipante() {
  if (!isEntrada()) return {};
  if (stFornecedor) {
    QWTable& t = Tarefa.DMFornecedores.TBFornecedores;
    const auto& campo = t.CamposDef[t.CodCampoTabela("CodContabil")];
    const auto offset = static_cast<std::size_t>(campo.Offset);
    // The four bytes of the number must lie inside the record image: an offset of 20 needs at
    // least 24 bytes.
    if (stFornecedor->size() >= offset + 4) {
      const int32_t conta = plat::readLE<int32_t>(stFornecedor->data() + offset);
      if (conta != 0) return std::to_string(conta);
    }
  }
  return "9999";
}

std::string TDocumentoImportacaoNfeRegistros::textoArquivoImportacao() const {
  // The stamp is computed over the Windows-1252 bytes that go into the file and appended last;
  // converting or editing the text afterwards would leave it mismatched.
  std::string bytes = plat::cp1252::fromUtf8(Arquivo);
  bytes += gerarHashIntegridade(bytes);
  return bytes;
}

std::string TTarefaImportacaoNfe::nomeArquivoImportacao(double momento, int sequencia) {
  // Date-time and sequence are joined without a separator: 1234567890 and 12 give
  // "123456789012.spedqw".
  return std::to_string(plat::dosDateTime(plat::toTimeT(momento))) + std::to_string(sequencia) + ".spedqw";
}

std::string TTarefaImportacaoNfe::getPastaArquivosImportacao() {
  // conf.ini is read once per run, not once per published file.
  if (PastaArquivosImportacaoExecucao.empty())
    PastaArquivosImportacaoExecucao = getPastaSistemasExecucao() + "DADOSGERAIS\\EFQW\\" +
                                      (usarPastaPreProcessados() ? "Pre_Processados\\" : "Arquivos_Importar\\");
  return PastaArquivosImportacaoExecucao;
}

std::string TTarefaImportacaoNfe::salvarArquivoImportacao(const std::string& texto) {
  const std::filesystem::path pasta = caminhoLocalDesktop(getPastaArquivosImportacao());
  std::error_code erro;
  // The error_code form keeps a failed folder test from throwing its own exception type, so it
  // ends in the same plat::Exception as a missing folder.
  if (pasta.empty() || !std::filesystem::is_directory(pasta, erro))
    throw plat::Exception("Pasta de importa\u00e7\u00e3o n\u00e3o encontrada: " + getPastaArquivosImportacao());
  const std::filesystem::path temporario = gravarTemporario(pasta, texto);
  try {
    return publicarArquivo(pasta, temporario);
  } catch (...) {
    // Removal reports through erro instead of throwing, so the original failure is the one that
    // reaches the caller.
    std::filesystem::remove(temporario, erro);
    throw;
  }
}

std::string TTarefaImportacaoNfe::publicarArquivo(const std::filesystem::path& pasta,
                                                  const std::filesystem::path& temporario) {
  // The name is published only by a rename that never replaces, so a file
  // of the same name (another document of the same two seconds, or one the
  // fiscal-books program is reading) stays as it is. Within the same two
  // seconds the search goes on after the last name tried: starting again
  // from 0 would try every name this run has taken.
  for (;;) {
    // The clock is read again on each turn, so a search that runs into the next two seconds starts
    // over at sequence 0 with the new stamp.
    const double momento = getRelogio().now();
    const uint32_t carimbo = plat::dosDateTime(plat::toTimeT(momento));
    // With the stamp unchanged and 4 tried last, this gives 5. Both fields are stored before the
    // rename, so a name found taken is not tried again. They have no lock here, so two threads
    // must not publish for one task at the same time.
    const int sequencia = carimbo == CarimboUltimoArquivo ? SequenciaUltimoArquivo + 1 : 0;
    CarimboUltimoArquivo = carimbo;
    SequenciaUltimoArquivo = sequencia;
    const std::string nome = nomeArquivoImportacao(momento, sequencia);
    if (plat::renameNoReplace(temporario, pasta / nome)) return nome;
  }
}
