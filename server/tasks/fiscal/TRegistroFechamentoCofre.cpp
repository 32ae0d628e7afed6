/*
 * Turns one fiscal XML file into one record of a month table. registrarNfe and registrarCte take
 * the same path: read the bytes, bring them to an encoding the parser takes, gather the values in
 * a Campos, let posicionar open the month file and stand on a record, then let gravar fill and
 * post it. iniciarEmpresa has to run before them, since the company's CNPJ decides direction and
 * counterpart and its folder decides where the table is opened. One data source is kept between
 * calls and rebuilt when the month or year changes.
 */
#include "server/tasks/fiscal/TRegistroFechamentoCofre.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

constexpr auto inscricaoDe = &TTarefaImportacaoNfe::inscricaoParte;

std::string dataXml(const std::string& texto) { return TTarefaImportacaoNfe::formatarDataXml(texto); }

std::string lerBytes(const std::string& arquivo) {
  const std::string nome = caminhoLocalDesktop(arquivo).string();
  // An empty local path means the Windows name could not be mapped; the message carries the name
  // as the caller gave it.
  if (nome.empty()) throw plat::Exception("Arquivo n\u00e3o encontrado: " + arquivo);
  return lerArquivoCompartilhado(nome, arquivo);
}

std::string latin1ParaUtf8(std::string_view bytes) {
  std::string r;
  // Twice the input is the worst case, as each byte from 0x80 up becomes two.
  r.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      r += c;
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE7 gives 0xC0 |
      // 3 = 0xC3 and 0x80 | 0x27 = 0xA7.
      r += static_cast<char>(0xC0 | (b >> 6));
      r += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return r;
}

// ASCII letters upper-cased, every other byte kept at its place (the text
// may be no UTF-8).
std::string maiusculasAscii(std::string_view bytes) {
  std::string r(bytes);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// The encoding named by the XML declaration, upper-cased; empty when none.
std::string codificacaoDeclarada(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::string declaracao = maiusculasAscii(bytes.substr(0, bytes.find("?>")));
  const std::size_t p = declaracao.find("ENCODING=");
  // "ENCODING=" has nine characters, so the quote is at p + 9 and the name starts at p + 10; the
  // size test keeps the read of the quote inside the text. With p = 0, ENCODING="LATIN1" closes at
  // 16 and the name is 16 - 0 - 10 = 6 characters long.
  if (p == std::string::npos || p + 10 > declaracao.size()) return {};
  const char aspa = declaracao[p + 9];
  const std::size_t fim = declaracao.find(aspa, p + 10);
  return fim == std::string::npos ? std::string() : declaracao.substr(p + 10, fim - p - 10);
}

// Text in single bytes as UTF-8 behind the byte-order mark, which the parser
// reads as UTF-8 whatever the declaration says.
plat::xml::Document comoUtf8(const std::string& utf8) { return plat::xml::Document::parse(kBom + utf8); }

}  // namespace

TRegistroFechamentoCofre::TRegistroFechamentoCofre() = default;
TRegistroFechamentoCofre::~TRegistroFechamentoCofre() {
  if (DSDocumentos) DSDocumentos->Close();
}

void TRegistroFechamentoCofre::iniciarEmpresa(const std::string& cnpjEmpresa, const std::string& pastaEmpresa) {
  CnpjEmpresa = cnpjEmpresa;
  PastaEmpresa = pastaEmpresa;
  // Zero is no month, so the next dated document rebuilds the data source even when it falls in
  // the month last used for the previous company.
  MesAnterior = 0;
  AnoAnterior = 0;
}

plat::xml::Document TRegistroFechamentoCofre::lerNfe(const std::string& arquivo) {
  std::string bytes = lerBytes(arquivo);
  if (plat::utf8::isValid(bytes)) return plat::xml::Document::parse(bytes);
  // Not UTF-8: a declaration of UTF-8 is read as ISO-8859-1 (the first
  // occurrence, in any case), in memory; other declarations stand.
  const std::string rotulo = "encoding=\"UTF-8\"";
  // The position is found in the upper-cased copy but used on the original bytes, which works
  // because maiusculasAscii keeps every byte at its place.
  if (const std::size_t p = maiusculasAscii(bytes).find("ENCODING=\"UTF-8\""); p != std::string::npos)
    bytes.replace(p, rotulo.size(), "encoding=\"ISO-8859-1\"");
  const std::string codificacao = codificacaoDeclarada(bytes);
  if (codificacao == "ISO-8859-1" || codificacao == "LATIN1" || codificacao == "ISO8859-1")
    return comoUtf8(latin1ParaUtf8(bytes));
  if (codificacao == "WINDOWS-1252" || codificacao == "CP1252") return comoUtf8(plat::cp1252::toUtf8(bytes));
  return plat::xml::Document::parse(bytes);
}

void TRegistroFechamentoCofre::registrarNfe(const std::string& arquivo, bool cancelada) {
  const plat::xml::Document doc = lerNfe(arquivo);
  const plat::xml::Node raiz = doc.root();
  const plat::xml::Node infNFe = raiz.name() == "infNFe" ? raiz : raiz.findFirst("infNFe");
  const plat::xml::Node ide = raiz.findFirst("ide");
  const plat::xml::Node emit = raiz.findFirst("emit");
  const std::string emissao = ide ? dataXml(ler(ide, "dhEmi")) : std::string();
  // Nothing has been opened or written yet, so a document left out here does not touch the table.
  if (!infNFe || !ide || emissao.empty() || !emit) return;

  Campos c;
  c.inscricao = inscricaoDe(emit);
  c.nome = ler(emit, "xNome");
  const std::string tpNF = plat::trim(ler(ide, "tpNF"));
  const int tipoNota = plat::strToInt(tpNF);
  const bool daEmpresa = c.inscricao == CnpjEmpresa;
  // "S" needs both the company as issuer and a tpNF other than 0. A note the company issued with
  // tpNF 0 is "E", like a note issued by anyone else.
  c.tipo = tipoNota != 0 && daEmpresa ? "S" : "E";
  // The record names the other party. For the company's own note that is dest, and without a dest
  // both values become empty instead of keeping those of emit.
  if (daEmpresa) {
    const plat::xml::Node dest = raiz.findFirst("dest");
    c.inscricao = dest ? inscricaoDe(dest) : std::string();
    c.nome = dest ? ler(dest, "xNome") : std::string();
  }
  c.data = emissao;
  // An incoming note is dated by dhSaiEnt when it has one. posicionar picks the month file from
  // this date, so a note issued on 31 January and received on 2 February goes into February's
  // file.
  if (c.tipo == "E")
    if (const std::string saida = dataXml(ler(ide, "dhSaiEnt")); !saida.empty()) c.data = saida;
  c.chave = plat::utf8::upper(infNFe.attribute("Id").value_or(""));
  // The Id attribute is the key behind the letters NFe; upper-casing first lets one removal cover
  // any spelling.
  c.chave = plat::removeAll(c.chave, "NFE");
  c.numero = ler(raiz, "nNF");
  c.serie = ler(raiz, "serie");
  c.valor = ler(raiz, "vNF");
  c.icms = ler(raiz.findFirst("ICMSTot"), "vICMS");
  // Characters 20 and 21 of the access key hold the document model, 65 for NFC-e. The size test
  // comes first because substr throws when it starts beyond the end.
  c.modelo = c.chave.size() >= 22 && c.chave.substr(20, 2) == "65" ? "NFCe" : "NFe";
  posicionar(c.data, c.chave);
  gravar(c, cancelada);
}

void TRegistroFechamentoCofre::registrarCte(const std::string& arquivo, bool cancelada) {
  // Read as Windows-1252 whatever the file declares.
  const plat::xml::Document doc = comoUtf8(plat::cp1252::toUtf8(lerBytes(arquivo)));
  const plat::xml::Node raiz = doc.root();
  Campos c;
  const plat::xml::Node emit = raiz.findFirst("emit");
  const std::string emitente = emit ? inscricaoDe(emit) : std::string();
  c.inscricao = emitente;
  c.nome = emit ? ler(emit, "xNome") : std::string();
  // As in registrarNfe the other party is recorded, but here the values of emit stay when the
  // document has no dest.
  if (emitente == CnpjEmpresa)
    if (const plat::xml::Node dest = raiz.findFirst("dest")) {
      c.inscricao = inscricaoDe(dest);
      c.nome = ler(dest, "xNome");
    }
  plat::xml::Node grupoTomador;
  for (const char* nome : {"toma03", "toma3", "toma4"})
    if ((grupoTomador = raiz.findFirst(nome))) break;
  // Without a payer group, or with a code that is no number, the payer is taken to be the
  // recipient, code 3.
  const int codigoTomador = grupoTomador ? plat::toInt(plat::trim(ler(grupoTomador, "toma"))).value_or(3) : 3;
  std::string tomador;
  switch (codigoTomador) {
    case 0: tomador = inscricaoDe(raiz.findFirst("rem")); break;
    case 1: tomador = inscricaoDe(raiz.findFirst("exped")); break;
    case 2: tomador = inscricaoDe(raiz.findFirst("receb")); break;
    case 3: tomador = inscricaoDe(raiz.findFirst("dest")); break;
    case 4: tomador = inscricaoDe(raiz.findFirst("toma4")); break;
    default: break;
  }
  // The company is on the incoming side when it pays for a transport someone else issued, and on
  // the outgoing side when it is the issuer, even if it also pays. In any other role the type
  // stays empty and the record is still written.
  c.tipo = CnpjEmpresa == tomador && emitente != tomador ? "E" : CnpjEmpresa == emitente ? "S" : "";
  const plat::xml::Node infCte = raiz.name() == "infCte" ? raiz : raiz.findFirst("infCte");
  if (!infCte) return;
  c.chave = plat::utf8::upper(infCte.attribute("Id").value_or(""));
  c.chave = plat::removeAll(c.chave, "CTE");
  c.numero = ler(raiz, "nCT");
  c.serie = ler(raiz, "serie");
  c.data = dataXml(ler(raiz, "dhEmi"));
  c.valor = ler(raiz.findFirst("vPrest"), "vTPrest");
  // The first of the three values that is not empty wins, in this order; "0" stands in when none
  // is found.
  for (const char* nome : {"vICMS", "vICMSOutraUF", "vTotTrib"})
    if (c.icms = ler(raiz, nome); !c.icms.empty()) break;
  if (c.icms.empty()) c.icms = "0";
  c.modelo = "CTe";
  posicionar(c.data, c.chave);
  gravar(c, cancelada);
}

void TRegistroFechamentoCofre::posicionar(const std::string& data, const std::string& chave) {
  // In ddmmyyyy the month starts at 2 and the year at 4: "05032024" gives 3 and 2024. A date of
  // another length gives 0 for both.
  const int mes = data.size() == 8 ? plat::toInt(data.substr(2, 2)).value_or(0) : 0;
  const int ano = data.size() == 8 ? plat::toInt(data.substr(4, 4)).value_or(0) : 0;
  if (mes != MesAnterior || ano != AnoAnterior) {
    if (DSDocumentos) DSDocumentos->Close();
    DSDocumentos = std::make_unique<QWDataSource>("DSDocumentosCofre");
    DSDocumentos->SetTabela(&DMFechamentoCofre.TBDocumentosCofre);
    DSDocumentos->SetIndiceNome("Chave");
    DSDocumentos->SetMesNomeArq(mes);
    DSDocumentos->SetAnoNomeArq(ano);
    MesAnterior = mes;
    AnoAnterior = ano;
  }
  DMMensagens->setDiretorioAtual(PastaEmpresa);
  std::string pasta = caminhoLocalDesktop(PastaEmpresa).string();
  if (pasta.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + PastaEmpresa);
  if (pasta.back() != '/') pasta += '/';
  QWDataSource& ds = *DSDocumentos;
  // Closed before the folder and flags are set and opened again for each document, so the lookup
  // runs in the current company's folder even when the month has not changed.
  ds.Close();
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta);
  ds.SetValidarCampos(false);
  // The file's month is the document's, whatever period is locked.
  ds.SetSemVerificarDatas(true);
  ds.Open(false);
  ds.First();
  // A key that is already there is edited, so registering a document again, for example once it is
  // cancelled, updates its record instead of adding a second one.
  if (ds.BuscaKeyBD("Chave", chave, true, false))
    ds.Edit();
  else
    ds.Insert();
}

// Needs posicionar to have left the data source in edit or insert. Every field is written again,
// so the status of the latest call replaces the one stored before.
void TRegistroFechamentoCofre::gravar(const Campos& c, bool cancelada) {
  QWDataSource& ds = *DSDocumentos;
  ds.SV("Tipo", c.tipo);
  ds.SV("Chave", c.chave);
  ds.SV("Numero", c.numero);
  ds.SV("Serie", c.serie);
  ds.SV("Status", std::string(cancelada ? "Cancelada" : "Autorizada"));
  ds.SV("DataEmissao", c.data);
  ds.SV("Valor", c.valor);
  ds.SV("Icms", c.icms);
  ds.SV("Inscricao", c.inscricao);
  ds.SV("Nome", c.nome);
  ds.SV("Modelo", c.modelo);
  ds.Post();
}
