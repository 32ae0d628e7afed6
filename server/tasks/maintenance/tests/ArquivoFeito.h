/*
 * Lays out a complete archive in memory as header, group table, company identifiers, entries and
 * the same header again. montar adds each part to one growing body and derives the stored offsets
 * from its size, so the order of the appends must match the order of the offsets.
 */
#pragma once
// Archives made by hand, for the restore's tests and benchmark: one group
// "G", company 0, the entries given, laid out as the desktop tool writes them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dcl/Dcl.h"
#include "server/tasks/maintenance/FormatoQWB.h"

struct EntradaFeita {
  std::string nome;
  std::string dados;
  bool implodir = false;
  // Any value of 0 or more is written as it is, which lets a test declare a size that differs from
  // the real data.
  int64_t descompactado = -1;  // the data's size unless given
  uint32_t atributos = 0x20;
};

inline std::string montar(const std::vector<EntradaFeita>& entradas) {
  qwb::TCabecalhoQWB c;
  c.sigla = "EFQW";
  c.dataGeracao = 20260320;
  c.posicaoGrupos = 79;
  const std::string grupos = qwb::gravarGrupos({"G"});
  c.totalGrupos = 1;
  c.tamanhoGrupos = static_cast<int32_t>(grupos.size());
  qwb::TIdentificadorQWB id;
  id.cnpj = "0";
  const std::string ids = qwb::gravarIdentificador(id, 8);
  c.posicaoIdentificadores = 79 + c.tamanhoGrupos;
  c.tamanhoIdentificadores = static_cast<int32_t>(ids.size());
  c.totalIdentificadores = 1;
  c.posicaoArquivos = c.posicaoIdentificadores + c.tamanhoIdentificadores;
  std::string corpo = grupos + ids;
  for (const auto& e : entradas) {
    qwb::TCabecalhoArquivoQWB a;
    const std::string nome = qwb::paraUtf16LE(e.nome);
    const std::string dados = e.implodir ? plat::dcl::implode(e.dados) : e.dados;
    // Counted in bytes of UTF-16: "a.qd" gives 8, not 4.
    a.tamanhoNome = static_cast<int16_t>(nome.size());
    a.dataHora = 0x5C6A7212;
    a.atributos = e.atributos;
    a.compactado = e.implodir ? 1 : 0;
    // The body starts behind the 79-byte header, so its present size plus 79 is this entry's file
    // offset. With an 8-byte name the data then begin 57 bytes later (49 + 8).
    a.PosicaoInicial = 79 + static_cast<int64_t>(corpo.size());
    a.PosicaoInicialDados = a.PosicaoInicial + 49 + a.tamanhoNome;
    a.TamanhoCompactado = static_cast<int64_t>(dados.size());
    a.TamanhoDescompactado = e.descompactado >= 0 ? e.descompactado : static_cast<int64_t>(e.dados.size());
    corpo += qwb::gravarCabecalhoArquivo(a) + nome + dados;
    ++c.totalArquivos;
  }
  // Both header copies count: a body of 100 bytes gives 258. The header is serialised after this,
  // once all totals are known.
  c.tamanhoArquivo = 79 + static_cast<int64_t>(corpo.size()) + 79;
  const std::string cabecalho = qwb::gravarCabecalho(c);
  return cabecalho + corpo + cabecalho;
}
