/*
 * Holds a table as column descriptions plus rows of optional texts, and converts it to and from
 * XML. Cells are matched to columns by position, so adicionar, acrescentar and carregar give each
 * row exactly one cell per column, which the readers and paraXml rely on when they index without a
 * check. Lookups by name go through indice, which throws for an unknown column. salvar writes the
 * text of paraXml, and carregar reads that layout back.
 */
#include "server/persistence/TTabelaDefinicao.h"

#include <cstdio>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/Xml.h"

namespace {

constexpr const char* kTipoInteiro = "i4";
constexpr const char* kTipoTexto = "string";

}  // namespace

TTabelaDefinicao TTabelaDefinicao::carregar(const std::filesystem::path& arquivo) {
  const auto doc = plat::xml::Document::load(arquivo.string());
  const auto raiz = doc.root();
  // A root of another name gives an empty node here, so the check below refuses it together with a
  // packet that lacks its fields or rows.
  const auto campos = raiz.name() == "DATAPACKET" ? raiz.child("METADATA").child("FIELDS") : plat::xml::Node();
  const auto dados = raiz.child("ROWDATA");
  const std::string nome = arquivo.filename().string();
  if (!campos || !dados) {
    throw plat::Exception("O arquivo " + nome + " não é um pacote de dados de definição.");
  }
  TTabelaDefinicao tabela;
  for (const auto& campo : campos.children()) {
    if (campo.name() != "FIELD") continue;
    Campo c;
    c.nome = campo.attribute("attrname").value_or("");
    // Any other type, or none, is taken as text, and paraXml then writes it back as a text column.
    c.inteiro = campo.attribute("fieldtype").value_or("") == kTipoInteiro;
    c.largura = plat::strToIntDef(campo.attribute("WIDTH").value_or("0"), 0);
    if (c.nome.empty()) throw plat::Exception("O arquivo " + nome + " tem uma coluna sem nome.");
    tabela.fCampos.push_back(std::move(c));
  }
  for (const auto& registro : dados.children()) {
    if (registro.name() != "ROW") continue;
    Linha linha;
    for (const auto& c : tabela.fCampos) {
      // An absent attribute stays null, while an empty one is an empty text. In an integer column
      // null is accepted, but an empty text goes through the number check like any other value.
      auto valor = registro.attribute(c.nome);
      if (valor && c.inteiro && !plat::toInt(*valor)) {
        throw plat::Exception("O arquivo " + nome + " tem na coluna " + c.nome + " o valor \"" + *valor +
                              "\", que não é um número inteiro.");
      }
      linha.push_back(std::move(valor));
    }
    tabela.fLinhas.push_back(std::move(linha));
  }
  return tabela;
}

std::string TTabelaDefinicao::paraXml() const {
  auto doc = plat::xml::Document::create("DATAPACKET");
  auto raiz = doc.root();
  raiz.setAttribute("Version", "2.0");
  auto metadados = raiz.appendChild("METADATA");
  auto campos = metadados.appendChild("FIELDS");
  for (const auto& c : fCampos) {
    auto campo = campos.appendChild("FIELD");
    campo.setAttribute("attrname", c.nome);
    campo.setAttribute("fieldtype", c.inteiro ? kTipoInteiro : kTipoTexto);
    if (!c.inteiro) campo.setAttribute("WIDTH", std::to_string(c.largura));
  }
  metadados.appendChild("PARAMS");
  auto dados = raiz.appendChild("ROWDATA");
  for (const auto& linha : fLinhas) {
    auto registro = dados.appendChild("ROW");
    for (std::size_t i = 0; i < fCampos.size(); ++i) {
      // A null is written by leaving the attribute out, which is how carregar tells it from an
      // empty text.
      if (linha[i]) registro.setAttribute(fCampos[i].nome, *linha[i]);
    }
  }
  return doc.toString(true);
}

void TTabelaDefinicao::salvar(const std::filesystem::path& arquivo) const {
  const std::string texto = paraXml();
  // Written beside and renamed over, so a reader never meets half a file.
  const auto temporario = arquivo.string() + ".tmp";
  {
    std::ofstream out(temporario, std::ios::binary | std::ios::trunc);
    out.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    // Closed before the test because closing flushes the buffer, and a write that fails only then
    // still has to show in the stream's state. A file that could not be opened ends in the same
    // branch.
    out.close();
    if (!out) {
      std::remove(temporario.c_str());
      throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string() + ".");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporario, arquivo, ec);
  if (ec) {
    std::remove(temporario.c_str());
    throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string() + ".");
  }
}

void TTabelaDefinicao::adicionar(Linha linha) {
  // Cuts as well as fills: with three columns, a row of two values gains a null and a row of four
  // loses its last.
  linha.resize(fCampos.size());
  fLinhas.push_back(std::move(linha));
}

void TTabelaDefinicao::acrescentar(const TTabelaDefinicao& outra) {
  const bool numerar = temCampo("RECNO");
  for (auto linha : outra.fLinhas) {
    linha.resize(fCampos.size());
    // The size is read before the row is added: appended to a table of three rows, the first new
    // row gets 4 and the next 5, whatever numbers they had in the other table.
    if (numerar) linha[indice("RECNO")] = std::to_string(fLinhas.size() + 1);
    fLinhas.push_back(std::move(linha));
  }
}

void TTabelaDefinicao::remover(std::size_t linha) {
  // The index must be below tamanho(). Later rows move down by one, so when removing several
  // indices given by filtrar, go from the highest to the lowest.
  fLinhas.erase(fLinhas.begin() + static_cast<std::ptrdiff_t>(linha));
}

bool TTabelaDefinicao::temCampo(std::string_view campo) const {
  for (const auto& c : fCampos) {
    if (c.nome == campo) return true;
  }
  return false;
}

std::size_t TTabelaDefinicao::indice(std::string_view campo) const {
  for (std::size_t i = 0; i < fCampos.size(); ++i) {
    if (fCampos[i].nome == campo) return i;
  }
  throw plat::Exception("Coluna " + std::string(campo) + " não encontrada na definição.");
}

std::string TTabelaDefinicao::texto(std::size_t linha, std::string_view campo) const {
  // A row out of range throws std::out_of_range, not plat::Exception.
  const auto& valor = fLinhas.at(linha)[indice(campo)];
  return valor ? *valor : std::string();
}

int TTabelaDefinicao::inteiro(std::size_t linha, std::string_view campo) const {
  // A text that is not a number also reads as 0, so use nulo to tell a null from a stored zero.
  return plat::strToIntDef(texto(linha, campo), 0);
}

bool TTabelaDefinicao::nulo(std::size_t linha, std::string_view campo) const {
  return !fLinhas.at(linha)[indice(campo)].has_value();
}

std::vector<std::size_t> TTabelaDefinicao::filtrar(std::string_view campo, std::string_view valor) const {
  // Looked up before the loop, so an unknown column throws even when the table has no rows.
  const auto i = indice(campo);
  std::vector<std::size_t> out;
  for (std::size_t l = 0; l < fLinhas.size(); ++l) {
    // A null cell counts as empty, so searching for an empty text finds both. The indices come out
    // in ascending order.
    if (fLinhas[l][i].value_or("") == valor) out.push_back(l);
  }
  return out;
}

std::vector<std::size_t> TTabelaDefinicao::filtrar(std::string_view campo1, std::string_view valor1,
                                                   std::string_view campo2, std::string_view valor2) const {
  const auto i = indice(campo1), j = indice(campo2);
  std::vector<std::size_t> out;
  for (std::size_t l = 0; l < fLinhas.size(); ++l) {
    if (fLinhas[l][i].value_or("") == valor1 && fLinhas[l][j].value_or("") == valor2) out.push_back(l);
  }
  return out;
}

bool TTabelaDefinicao::contem(std::string_view campo, std::string_view valor) const {
  const auto i = indice(campo);
  for (const auto& linha : fLinhas) {
    // Unlike filtrar, this ignores case: "ABC" is found by "abc" here but not there.
    if (plat::sameText(linha[i].value_or(""), valor)) return true;
  }
  return false;
}

bool TTabelaDefinicao::contem(std::string_view campo1, std::string_view valor1, std::string_view campo2,
                              std::string_view valor2) const {
  const auto i = indice(campo1), j = indice(campo2);
  for (const auto& linha : fLinhas) {
    if (plat::sameText(linha[i].value_or(""), valor1) && plat::sameText(linha[j].value_or(""), valor2)) return true;
  }
  return false;
}
