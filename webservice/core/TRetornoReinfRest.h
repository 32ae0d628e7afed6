#pragma once
// The answers of the EFD-Reinf asynchronous service: the reception answer of
// a batch and the result of a batch's processing, written into the batch's
// LOGREINF records.
//
// A batch owns one parser and uses it on the program's main thread only.

#include "webservice/core/TRetornoWS.h"

class TRetornoReinfRest : public TRetornoWS {
 public:
  // `relogio` must outlive the parser.
  explicit TRetornoReinfRest(plat::Clock& relogio);
  ~TRetornoReinfRest() override;
};
