#pragma once
// What one government answer says about one event, or about a batch as a
// whole: the return parsers fill it element by element, then turn it into the
// text of the desktop event log's answer field and into a success decision.
// An object is reused: limpar before each answer and after each event.
//
// Texts are UTF-8; the two *Ansi getters give the Windows-1252 bytes of the
// desktop tables' fixed-size fields. One thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

namespace plat {
class Clock;
}

class TRetornoEvento {
 public:
  // `relogio` (the program's clock) stamps limpar; it must outlive the object.
  explicit TRetornoEvento(plat::Clock& relogio);
  TRetornoEvento();  // on the machine's clock

  void setID(const std::string& texto) { ID = texto; }
  void setDescricaoResposta(const std::string& texto) { DescricaoResposta = texto; }
  void setProtocolo(const std::string& texto) { Protocolo = texto; }
  void setRecibo(const std::string& texto) { Recibo = texto; }
  // An optional sign and decimal digits in 32 bits; anything else throws the
  // conversion error ("'<texto>' is not a valid integer value") and keeps the
  // code.
  void setCodigoResposta(const std::string& texto);
  void addOcorrencia(const std::string& texto) { TSOcorrencias.push_back(texto); }
  // "yyyy-mm-ddThh:mm:ss…": characters 1-4, 6-7, 9-10 and 12-19; whatever
  // follows (fractions, zone) is ignored. A text that gives no valid date and
  // time throws plat::Exception and keeps the field.
  void setDataHoraRecepcao(const std::string& texto);

  const std::string& getID() const { return ID; }
  int32_t getCodigoResposta() const { return CodigoResposta; }
  const std::string& getDescricaoResposta() const { return DescricaoResposta; }
  const std::string& getProtocolo() const { return Protocolo; }
  const std::string& getRecibo() const { return Recibo; }
  plat::TDateTime getDataHoraRecepcao() const { return DataHoraRecepcao; }
  const std::vector<std::string>& getOcorrencias() const { return TSOcorrencias; }
  std::string getProtocoloAnsi() const;
  std::string getReciboAnsi() const;

  // Texts empty, code -1, no occurrences, reception time now.
  void limpar();
  // "Código Erro: <code>" for codes above 1, "Descrição Erro: <description>"
  // unless it is empty or holds "aguardando processamento", then the
  // occurrences; each line ended by CR LF; empty when there is no line.
  std::string getTextoRetorno();
  // eSocial: 201 or 202. EFD-Reinf: 0 or 2, and 1 when aceitarCodigoUm.
  bool isSucesso(bool eSocial, bool aceitarCodigoUm) const;
  bool isCodigoUm() const { return CodigoResposta == 1; }
  // A 202 (success with warnings) of the events whose warnings the office
  // does not act on becomes a plain 201 without occurrences. `indiceEvento`
  // is the event's index in the eSocial event table.
  void ajustarAdvertencia(int indiceEvento);

 private:
  plat::Clock& fRelogio;
  std::string ID;
  int32_t CodigoResposta = -1;
  std::string DescricaoResposta;
  std::string Protocolo;
  std::string Recibo;
  plat::TDateTime DataHoraRecepcao = 0;
  std::vector<std::string> TSOcorrencias;
  std::vector<std::string> TSRetorno;
};
