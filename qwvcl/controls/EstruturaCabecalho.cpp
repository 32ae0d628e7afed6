/*
 * Turns a table's field definitions into the lines of a C++ block and splices that block into a
 * header file. LinhasEstrutura builds the lines in memory: the structure, the constants inside it,
 * then the option class if one is needed. GravaEstrutura reads the file, checks its guard, finds
 * the old block or the place for a new one, asks the user and writes the whole file back. The
 * block is built before the question and the write comes last, so an error or a refusal on the way
 * leaves the existing contents as they were.
 */
#include "qwvcl/controls/EstruturaCabecalho.h"

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Utilqw.h"

namespace {

using plat::utf8::upper;

// The element count comes before the size in the default case, so a text field with 3 elements and
// 11 bytes in the record becomes "[3][11]", an array of 3 texts. A count of 0 gives no first
// bracket. A type without a case of its own is stored as characters.
std::string declaracao(QWDefineCampos& c) {
  const std::string N = c.getDisplayName();
  const std::string E = c.getElementos() != 0 ? "[" + std::to_string(c.getElementos()) + "]" : "";
  switch (c.getTipo()) {
    case qwCaractere:
    case qwCodigoChar: return "unsigned char " + N + E + ";";
    case qwHiperTexto: return "long " + N + E + ";";
    case qwCodigo:
    case qwCodigoAutoInc:
    case qwDataAno: return "unsigned short int " + N + E + ";";
    case qwCodigoLong:
    case qwCodigoAutoIncLong:
    case qwData:
    case qwDataMesAno: return "unsigned long " + N + E + ";";
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: return "double " + N + E + ";";
    case qwValorDown: return "float " + N + E + ";";
    default: return "char " + N + E + "[" + std::to_string(c.getTamanhoNoRegistro()) + "];";
  }
}

// One option of a field: its code and its name in upper-case letters and
// digits (empty names give no constant).
struct Opcao {
  int codigo;
  std::string nome;
  // Goes into the _TXT constant as it stands, while nome is the reduced form used in identifiers.
  std::string texto;
};

int inteiro(const std::string& linha) { return plat::strToInt(plat::trim(linha)); }

// The pairs of code and text after the control kind in line 0.
std::vector<Opcao> opcoes(const QWDefineCampos& c, bool& visitouPar) {
  // Codes sit at odd positions and their texts at the following even ones: five lines give the
  // pairs 1-2 and 3-4, and a last code without a text is passed over. visitouPar is set even when
  // the name comes out empty and is never cleared here, so one flag can gather the answer over
  // several fields.
  std::vector<Opcao> v;
  const auto& linhas = c.getOpcoes();
  for (std::size_t k = 2; k < linhas.size(); k += 2) {
    visitouPar = true;
    const int codigo = inteiro(linhas[k - 1]);
    std::string nome = plat::trim(upper(ConvAlfaDig(linhas[k], false)));
    if (!nome.empty()) v.push_back({codigo, std::move(nome), linhas[k]});
  }
  return v;
}

[[noreturn]] void foraDaLista(std::size_t i) {
  throw plat::Exception("List index out of bounds (" + std::to_string(i) + ")");
}

// Deletes from i up to and including the next line that is "};".
void apagarAteFecho(std::vector<std::string>& linhas, std::size_t i) {
  // Erasing at i brings the next line to i, so the index stays put. Without a closing line the
  // loop runs out of lines and throws; only the list in memory has changed by then.
  while (true) {
    if (i >= linhas.size()) foraDaLista(i);
    const bool fecho = plat::trim(linhas[i]) == "};";
    linhas.erase(linhas.begin() + static_cast<std::ptrdiff_t>(i));
    if (fecho) return;
  }
}

}  // namespace

std::vector<std::string> LinhasEstrutura(QWTable& tabela) {
  const std::string S = tabela.getNomeEstrutura();
  std::vector<std::string> l{"struct " + S, "{", "char imarca;"};
  if (tabela.PossuiExcluido) l.push_back("char excluido;");
  const int n = tabela.CamposDef.Count();
  for (int i = 0; i < n; ++i) l.push_back(declaracao(tabela.CamposDef[i]));
  l.push_back("char fmarca;");

  bool visitouPar = false;
  // Both the table and the field must allow constants. The same test decides the _TXT accessors
  // below, which refer to these constants by name.
  auto comConstantes = [&](QWDefineCampos& c) {
    return c.getTipo() == qwCaractere && tabela.getGerarDefines() && c.getGerarDefines();
  };
  for (int i = 0; i < n; ++i) {
    QWDefineCampos& c = tabela.CamposDef[i];
    const std::string NU = upper(c.getDisplayName());
    l.push_back("#define " + S + "_" + NU + " \"" + c.getDisplayName() + "\"");
    if (!comConstantes(c)) continue;
    for (const Opcao& o : opcoes(c, visitouPar)) {
      const std::string nome = S + "_" + NU + "_" + o.nome;
      l.push_back("  #define " + nome + " " + std::to_string(o.codigo));
      l.push_back("  #define " + nome + "_TXT \"" + o.texto + "\"");
    }
  }
  l.push_back("};");
  // No field had a pair to look at, so there is no class to write.
  if (!visitouPar) return l;

  l.push_back("class " + S + "__OPCOES");
  l.push_back("{");
  l.push_back("public:");
  // opcoes needs a flag to set; its answer no longer matters here.
  bool ignorado = false;
  // The code accessors return the number itself, so they are written for every qwCaractere field,
  // even one whose constants are switched off.
  for (int i = 0; i < n; ++i) {
    QWDefineCampos& c = tabela.CamposDef[i];
    if (c.getTipo() != qwCaractere) continue;
    const std::string NU = upper(c.getDisplayName());
    for (const Opcao& o : opcoes(c, ignorado))
      l.push_back("  int " + NU + "_" + o.nome + "(void){return(" + std::to_string(o.codigo) + ");}");
  }
  for (int i = 0; i < n; ++i) {
    QWDefineCampos& c = tabela.CamposDef[i];
    if (!comConstantes(c)) continue;
    const std::string NU = upper(c.getDisplayName());
    for (const Opcao& o : opcoes(c, ignorado)) {
      l.push_back("  AnsiString TXT_" + NU + "_" + o.nome + "(void){return(" + S + "_" + NU + "_" + o.nome + "_TXT);}");
    }
  }
  l.push_back("};");
  return l;
}

bool GravaEstrutura(QWTable& tabela, const std::string& arquivo) {
  plat::createEmptyFile(arquivo);
  plat::TextEncoding codificacao;
  std::vector<std::string> linhas = plat::decodeLines(plat::readFileBytes(arquivo).value_or(""), codificacao);

  const auto barra = arquivo.find_last_of('/');
  const std::string nomeSemPasta = barra == std::string::npos ? arquivo : arquivo.substr(barra + 1);
  const auto ponto = nomeSemPasta.rfind('.');
  // The guard name is the file name without its extension: "dados.h" gives "dados" and the guard
  // "#ifndef dadosH". A name without a dot is used whole.
  const std::string B =
      ponto == std::string::npos ? nomeSemPasta : nomeSemPasta.substr(0, nomeSemPasta.find(nomeSemPasta.substr(ponto)));
  // The guard must be the very first line, in either case of letters. This is tested before blank
  // lines are dropped, so a file that starts with a blank line is refused.
  if (!linhas.empty()) {
    if (upper(linhas[0]) != "#IFNDEF " + upper(B) + "H") throw plat::Exception("Arquivo inv\u00e1lido para estruturas");
  } else {
    linhas = {"#ifndef " + B + "H", "#define " + B + "H", "#pragma pack(1)", "#pragma pack()", "#endif"};
  }
  // The insert positions below count lines from the end, so a blank line after "#endif" would
  // shift them.
  std::erase_if(linhas, [](const std::string& l) { return plat::trim(l).empty(); });

  const std::string SU = upper(tabela.getNomeEstrutura());
  const std::vector<std::string> bloco = LinhasEstrutura(tabela);
  std::size_t pos = 0;
  bool achou = false;
  for (; pos + 2 < linhas.size(); ++pos) {
    if (plat::trim(linhas[pos]) == "struct " + SU) {
      achou = true;
      break;
    }
  }
  if (achou) {
    Bip();
    if (ShowMensagemBox("Nome de estrutura '" + SU + "' j\u00e1 existe.Confirma?", "Mensagem",
                        mb::YesNo | mb::IconQuestion) != mb::IdYes)
      return false;
    // Afterwards pos is where the old block began. The option classes that follow directly belong
    // to it and go too, so the new block does not repeat them.
    apagarAteFecho(linhas, pos);
    while (pos < linhas.size() && plat::trim(linhas[pos]).starts_with("class")) apagarAteFecho(linhas, pos);
  } else {
    Bip();
    if (ShowMensagemBox("ATEN\u00c7\u00c3O:Nome de estrutura '" + SU +
                            "' n\u00e3o encontrado.Confirma a cria\u00e7\u00e3o no arquivo '" + nomeSemPasta + "'?",
                        "Mensagem", mb::YesNo | mb::IconQuestion | mb::DefaultButton2) != mb::IdYes)
      return false;
    pos = linhas.size() >= 2 ? linhas.size() - 2 : 0;
  }
  if (pos + 1 >= linhas.size()) pos = linhas.size() >= 2 ? linhas.size() - 2 : 0;
  linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(pos), bloco.begin(), bloco.end());
  plat::writeFileAtomic(arquivo, plat::encodeLines(linhas, codificacao));
  return true;
}
