#pragma once
// The names of the field types (QWTiposCampos, QWDefCampos.h), indexed by
// the type, as structure files and the structure editor write them.
inline constexpr const char* NomesTiposCampos[] = {
    "qwTexto",      "qwHiperTexto", "qwCaractere",      "qwCodigoChar",  "qwCodigo",
    "qwCodigoLong", "qwCodigoAutoInc", "qwCodigoAutoIncLong", "qwData",   "qwDataMesAno",
    "qwDataAno",    "qwValor",      "qwValorDown",      "qwMoeda",       "qwCNPJ",
    "qwCPF",        "qwCEI",        "qwPIS",            "qwInscricaoMista", "qwInscricaoEstadual",
    "qwCRC",        "qwTelefone",   "qwCEP",            "qwUF",          "qwClassificacao",
    "qwMoedaSigned"};
