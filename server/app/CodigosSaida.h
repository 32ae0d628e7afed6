#pragma once
// The server program's exit status, one per reason a start can fail, so a
// service manager (or a script) can tell them apart. The README lists them;
// keep both in step.

namespace codigo_saida {

constexpr int kNormal = 0;               // closed in order (TERM, Ctrl+C, "Sair")
constexpr int kErroInesperado = 1;       // an error the start-up or the window did not expect
constexpr int kConfiguracao = 2;         // conf.ini, its port or a settings file refused
constexpr int kOutraInstancia = 3;       // this version already runs with the same lock folder
constexpr int kOutroServidorNaRede = 4;  // another server answers on the network guard (or holds its port)
constexpr int kPastaTemporaria = 5;      // the temporary folder takes no new file
constexpr int kBancoNaoResponde = 6;     // the database server never answered
constexpr int kEstruturaBanco = 7;       // the database could not be created or brought up to date
constexpr int kPortaHttp = 8;            // the HTTP address or port could not be opened

}  // namespace codigo_saida
