#pragma once
// Where the eSocial and EFD-Reinf event files and their returns lie, and the
// exclusivity files that keep the desktop programs, this sender and the
// server off one company's event log at the same time. The desktop programs
// build the same names, so none of them may change.
//
// Paths are built and returned in the Windows form, from the calling thread's
// record-engine folders (VARIAVEISGLOBAIS::DiretorioPrincipal: the work group;
// DiretorioSecundario: the company). Files are reached through the
// process-wide PathMapper and found without regard to case.

#include <string>

#include "platform/base/Clock.h"
#include "server/webservice/RegistrosLog.h"

// "ESOCIAL\" for production (1), "ESOCIAL-PRE_FICTICIOS\" for anything else.
std::string getPastaEsocial(int ambiente);
// "ReinfRestrita\" or "Reinf\".
std::string getPastaReinf(bool restrita);
// pastaBase (a backslash added when missing) + empresa + "\" + getPastaEsocial.
std::string getPastaEsocialEmpresa(const std::string& pastaBase, const std::string& empresa, int ambiente);

// The event file of an ESOCLOG record, its folder created; raises the event
// table's final error for an event index outside the table.
std::string getArquivoXmlEsocial(const VistaESOCLOG& registro);
// Its return file beside it; creates nothing.
std::string getArquivoRetornoEsocial(const VistaESOCLOG& registro);
// The event file and the return of a LOGREINF record, their folder created.
std::string getArquivoXmlReinf(const VistaLOGREINF& registro);
std::string getArquivoRetornoReinf(const VistaLOGREINF& registro);

// The exclusivity files ("ControleEsocial.qd", "ControleReinf.qd") of a
// company folder. Each pair below keeps one process-wide handle, opened with
// every other opener of our processes denied; the file is never deleted, only
// the open handle counts. The stamp is the date-time text ("dd/mm/yyyy
// hh:nn:ss", no time at midnight) written at offset 0 over whatever was there:
// the file is never truncated. The reader gets at most 29 bytes, up to the
// first zero.
//
// The handles are unguarded: one thread at a time (the server serialises its
// calls itself).

// Takes "ControleEsocial.qd" of the folder, or "ControleReinf.qd" of the
// folder written after a leading "*REINF*" marker. False when this pair
// already holds a file (even the same one), the folder does not exist or
// another opener holds the file. With escreverCarimbo false the last
// writer's stamp comes back in `carimbo`, otherwise `carimbo` is empty.
bool bloquearDiretorioControle(const std::string& pasta, bool escreverCarimbo, std::string& carimbo,
                               plat::Clock& relogio = plat::Clock::system());
// Releases what the pair holds (stamping it first when asked); nothing when
// nothing is held.
void liberarDiretorioControle(bool escreverCarimbo, plat::Clock& relogio = plat::Clock::system());
// Takes "ControleReinf.qd" of the folder with the second handle. When the
// handle is already held it only writes or reads the stamp again, and
// answers true.
bool bloquearDiretorioControleReinf(const std::string& pasta, bool escreverCarimbo, std::string& carimbo,
                                    plat::Clock& relogio = plat::Clock::system());
void liberarDiretorioControleReinf(bool escreverCarimbo, plat::Clock& relogio = plat::Clock::system());
