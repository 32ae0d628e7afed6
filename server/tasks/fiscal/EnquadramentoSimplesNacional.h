#pragma once
// A fiscal-books company's enrolment in the Simples Nacional and as MEI, from
// its file EQSMPND.QD, which the desktop program writes: fixed 300-byte
// records without header, read raw in file order (a trailing partial record
// is ignored). Per record: byte 1 the deletion flag (not 0: deleted), bytes
// 2-5 the unsigned little-endian start month YYYYMM, byte 6 the regime (1
// Simples Nacional; 2 clears both flags), byte 47 the MEI indicator (2 or 3:
// MEI).
#include <cstdint>
#include <string>

struct EnquadramentoEmpresa {
  bool simplesNacional = false;
  bool mei = false;
};

// The enrolment for the month anoMes (YYYYMM) from the file at `arquivo` (a
// local path; its name is found regardless of case). Records that start after
// the month, or are deleted, are skipped; each other record applied sets both
// flags, and the scan stops after a record applied right after one that
// started in the month itself. A file that cannot be opened gives neither.
EnquadramentoEmpresa lerEnquadramentoSimplesNacional(const std::string& arquivo, uint32_t anoMes);
