#pragma once
// The description an NF-e item's commercial unit (uCom) gets in the import
// file's unit record: a fixed table of the desktop program's unit codes.
#include <string>

class TUnidadeMedida {
 public:
  // The description of a code compared exactly (case and blanks count);
  // "UNIDADE" for any code the table lacks, the empty one included. The
  // caller passes the code already in upper case.
  std::string getDescricao(const std::string& Unidade) const;
};
