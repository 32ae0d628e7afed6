/*
 * Maps the schedule answer to and from JSON almost wholly through the property table. Its one
 * special entry is the text, which is read through getMensagem and so leaves with real line feeds,
 * while writing still goes straight to the field.
 */
#include "server/model/TMensagemAgendamento.h"

#include "platform/base/Strings.h"
#include "server/model/TPropriedades.h"

// The search text is two characters, a backslash and an n. The field itself stays as it was set;
// the change is made on the returned copy.
std::string TMensagemAgendamento::getMensagem() const { return plat::replaceAll(fMensagem, "\\n", "\n"); }

const TListaPropriedades& TMensagemAgendamento::listaPropriedades() {
  static const TListaPropriedades lista = [] {
    TPropriedade mensagem = prop::texto<&TMensagemAgendamento::fMensagem>("mensagem");
    // Replaces the reader that prop::texto installed, which would answer the raw field.
    mensagem.lerTexto = [](const TClasseBase& o) -> std::string {
      return static_cast<const TMensagemAgendamento&>(o).getMensagem();
    };
    return juntar({prop::inteiro<&TMensagemAgendamento::fTipoMensagem>("tipoMensagem"),
                   prop::texto<&TMensagemAgendamento::fTitulo>("titulo"), mensagem,
                   prop::inteiro<&TMensagemAgendamento::fFlags>("flags"),
                   prop::inteiro<&TMensagemAgendamento::fIdRetornoConfirmacao>("idRetornoConfirmacao"),
                   prop::inteiro<&TMensagemAgendamento::fIdAgendamento>("idAgendamento")},
                  TClasseBase::listaPropriedades());
  }();
  return lista;
}

const TListaPropriedades& TMensagemAgendamento::propriedades() const { return listaPropriedades(); }

void TMensagemAgendamento::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "tipoMensagem")) fTipoMensagem = mjson::inteiroOuZero(*v);
}
