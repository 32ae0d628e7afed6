#pragma once
// The result of a send, of a batch's processing or of one event, shared by
// the batches, the return parsers and the send cycles. Stored as a 32-bit
// integer: the EFD-Reinf parser passes service codes through it, so values
// outside the named ones travel too and every switch over it needs a
// default.

#include <cstdint>

enum TipoRetornoWS : int32_t {
  trwsNaoEnviado = 0,
  trwsErroDeEnvio = 1,
  trwsErroNosDados = 2,
  trwsSucesso = 3,
  trwsRepetir = 4,
  trwsReenviar = 5,
  trwsAguardando = 6,
  trwsEnviado = 7,
};
