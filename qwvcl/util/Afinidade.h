#pragma once
// The processors a program of the system may use, chosen by the office with
// the file "AFINIDADE.QW" beside the executable. Meant to run once at
// start-up, on the main thread.
//
// Shared form: every digit 0-9 anywhere in the file selects that processor.
// Per-program form: lines "PROGRAMA:digits". Processors are counted among
// those the process was allowed at start (plat::affinity::startProcessors):
// digit k is the k-th of them, which is processor k when all are allowed.
//
// Each routine has a form taking the folder that holds the file, which the
// argument-less form fills with the executable's folder.

#include <filesystem>
#include <string>

// Applies the file in its shared form; a per-program file is first merged
// into one line of the digits of all programs, and the file rewritten so.
// True when the file exists, whatever it holds; false (nothing changed)
// without it. A choice naming no allowed processor leaves the affinity as it
// was. Read and write errors throw plat::Exception.
bool ajustaAfinidadePeloArquivo();
bool ajustaAfinidadePeloArquivo(const std::filesystem::path& pasta);

// ajustaAfinidadePeloArquivo; without the file, the lowest k processors of
// those allowed at start, where k is their number less one (less two above
// eight), when k is 3 or more.
void ajustarAfinidadeComArquivo();
void ajustarAfinidadeComArquivo(const std::filesystem::path& pasta);

// The per-program form for one program: the first line starting with the
// name (case included) and a colon gives the processors 0-7 its digits name.
// Without the file or such a line nothing changes; the file is never rewritten.
void AjustaAfinidade(const std::string& programa);
void AjustaAfinidade(const std::string& programa, const std::filesystem::path& pasta);
