#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

#include "platform/base/Utf8.h"

VARIAVEISGLOBAIS vg;

thread_local std::string VARIAVEISGLOBAIS::DiretorioPrincipal;
thread_local std::string VARIAVEISGLOBAIS::DiretorioSecundario;
thread_local std::string VARIAVEISGLOBAIS::DiretorioSecundarioMovel;
thread_local std::string VARIAVEISGLOBAIS::DiretorioExplicito;
thread_local std::string VARIAVEISGLOBAIS::DiretorioDadosGerais;
thread_local int32_t VARIAVEISGLOBAIS::CodigoEmpresa = 0;

VARIAVEISGLOBAIS::~VARIAVEISGLOBAIS() = default;

VARIAVEISGLOBAIS::ContextoPastas::ContextoPastas()
    : principal_(DiretorioPrincipal),
      secundario_(DiretorioSecundario),
      secundarioMovel_(DiretorioSecundarioMovel),
      explicito_(DiretorioExplicito),
      dadosGerais_(DiretorioDadosGerais),
      codigoEmpresa_(CodigoEmpresa) {}

VARIAVEISGLOBAIS::ContextoPastas::~ContextoPastas() {
  DiretorioPrincipal = std::move(principal_);
  DiretorioSecundario = std::move(secundario_);
  DiretorioSecundarioMovel = std::move(secundarioMovel_);
  DiretorioExplicito = std::move(explicito_);
  DiretorioDadosGerais = std::move(dadosGerais_);
  CodigoEmpresa = codigoEmpresa_;
}

std::string VARIAVEISGLOBAIS::GrupoAtual() {
  const std::string& d = DiretorioPrincipal;
  if (d.size() >= 2) {
    auto barra = d.find_last_of("\\/", d.size() - 2);
    if (barra != std::string::npos)
      return plat::utf8::upper(d.substr(barra + 1, d.size() - barra - 2));
  }
  return plat::utf8::upper(d);
}
