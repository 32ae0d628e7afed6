/*
 * Parses an NF-e and refuses it before conversion if its structure or its numbers are wrong.
 * lerDocumentoNfe turns parser errors into DocumentoNfeInvalido and passes the tree to
 * validarDocumentoNfe, which checks the required elements first and then walks the whole tree,
 * using isElementoDecimalNfe to pick the elements and isDecimalNfe to judge their text.
 * chaveAcessoNfe works apart from that check and answers a bad Id with an empty string, not an
 * exception.
 */
#include "server/tasks/fiscal/FormatoNfe.h"

#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/xml/ParseError.h"
#include "platform/xml/Xml.h"

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

bool digitos(std::string_view t, std::size_t minimo, std::size_t maximo) {
  if (t.size() < minimo || t.size() > maximo) return false;
  for (char c : t)
    if (!digito(c)) return false;
  return true;
}

// A value quoted in a message stays short: it may be megabytes long.
std::string citado(std::string_view valor) {
  constexpr std::size_t kMaximo = 40;
  // Length and cut both count characters, not bytes, so an accented letter is never split in the
  // message.
  if (plat::utf8::length(valor) <= kMaximo) return "'" + std::string(valor) + "'";
  return "'" + plat::utf8::substr(valor, 0, kMaximo) + "...'";
}

[[noreturn]] void faltando(std::string_view nome) {
  throw DocumentoNfeInvalido("O documento n\u00e3o tem o elemento '" + std::string(nome) + "'.");
}

// Day and month in range; the year as written.
bool dataValida(std::string_view t) {
  // The size test comes first because the positions up to 9 are read below. Whatever follows the
  // date, such as a time, is not examined.
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
  if (!digitos(t.substr(0, 4), 4, 4) || !digitos(t.substr(5, 2), 2, 2) || !digitos(t.substr(8, 2), 2, 2)) return false;
  const int mes = (t[5] - '0') * 10 + (t[6] - '0'), dia = (t[8] - '0') * 10 + (t[9] - '0');
  // Days are not matched to the month: "2024-02-31" passes, "2024-13-01" does not.
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

}  // namespace

bool isDecimalNfe(std::string_view texto) {
  const std::size_t ponto = texto.find('.');
  if (ponto == std::string_view::npos) return digitos(texto, 1, 15);
  // Both sides need a digit, so "5." and ".5" fail; "1.2.3" fails because the second part still
  // holds a point.
  return digitos(texto.substr(0, ponto), 1, 15) && digitos(texto.substr(ponto + 1), 1, 10);
}

bool isElementoDecimalNfe(std::string_view nome) {
  // The upper-case second letter keeps out names such as "qrCode".
  if (nome.size() >= 2 && (nome[0] == 'v' || nome[0] == 'p' || nome[0] == 'q') && nome[1] >= 'A' && nome[1] <= 'Z')
    return true;
  return nome.starts_with("adRem");
}

std::unique_ptr<plat::xml::Document> lerDocumentoNfe(std::string_view texto) {
  std::unique_ptr<plat::xml::Document> documento;
  try {
    documento = std::make_unique<plat::xml::Document>(plat::xml::Document::parse(texto));
  } catch (const plat::xml::ParseError& e) {
    throw DocumentoNfeInvalido(e.what());
  }
  validarDocumentoNfe(*documento);
  return documento;
}

void validarDocumentoNfe(const plat::xml::Document& documento) {
  const plat::xml::Node raiz = documento.root();
  // A null root gives an empty name, which the next test refuses.
  const std::string nomeRaiz = raiz ? raiz.name() : std::string();
  if (nomeRaiz != "nfeProc" && nomeRaiz != "NFe")
    throw DocumentoNfeInvalido("O elemento raiz " + citado(nomeRaiz) + " n\u00e3o \u00e9 de uma NF-e.");
  const plat::xml::Node ide = raiz.findFirst("ide");
  if (!ide) faltando("ide");
  const plat::xml::Node emissao = ide.findFirst("dhEmi");
  if (!emissao) faltando("dhEmi");
  if (const std::string data = emissao.text(); !dataValida(data))
    throw DocumentoNfeInvalido("O elemento 'dhEmi' n\u00e3o tem uma data v\u00e1lida: " + citado(data) + ".");
  if (!raiz.findFirst("total")) faltando("total");

  // An explicit stack, so deeply nested elements do not deepen the call stack.
  std::vector<plat::xml::Node> pendentes{raiz};
  while (!pendentes.empty()) {
    const plat::xml::Node no = pendentes.back();
    pendentes.pop_back();
    std::vector<plat::xml::Node> filhos = no.children();
    if (isElementoDecimalNfe(no.name())) {
      const std::string valor = no.text();
      // Child elements are refused even if the text reads as a number, so nothing below a decimal
      // is left unvisited by the continue.
      if (!filhos.empty() || !isDecimalNfe(valor))
        throw DocumentoNfeInvalido("O elemento '" + no.name() +
                                   "' n\u00e3o tem um n\u00famero v\u00e1lido: " + citado(valor) + ".");
      continue;
    }
    // Reversed, so the first wrong value in document order is the one told.
    pendentes.insert(pendentes.end(), filhos.rbegin(), filhos.rend());
  }
}

std::string chaveAcessoNfe(const plat::xml::Node& infNFe) {
  if (!infNFe) return {};
  const std::string id = infNFe.attribute("Id").value_or("");
  // 47 is the 3 characters of "NFe" plus the 44 digits.
  if (id.size() != 47 || !id.starts_with("NFe") || !digitos(std::string_view(id).substr(3), 44, 44)) return {};
  return id.substr(3);
}
