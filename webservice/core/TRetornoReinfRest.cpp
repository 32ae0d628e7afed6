#include "webservice/core/TRetornoReinfRest.h"

TRetornoReinfRest::TRetornoReinfRest(plat::Clock& relogio) : TRetornoWS(relogio) {}

TRetornoReinfRest::~TRetornoReinfRest() = default;
