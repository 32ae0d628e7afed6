#pragma once
// The desktop programs' password table, read only to let the "Master" user
// move a lock date for the rest of the run. A program that has the table
// registers it: the server's users data module does while it lives. Without a
// registered table nobody can move a lock date.
#include <cstdint>
#include <string>

class QWTable;

class QWSenhas {
 public:
  // The table named "TBSenhas" of the program's data modules (not owned; it
  // must outlive its use), or nullptr.
  static void registrarTabela(QWTable* tabela);
  // Reads the table in order and gives the decoded name and password of the
  // first user whose name contains "Master"; false when there is none.
  static bool buscarMaster(std::string& nome, std::string& senha);
  // The name packed in the first 40 bytes: 6 bits of length, then 8 bits a
  // character, most significant bit first (Windows-1252 bytes).
  static std::string decodificarNome(const uint8_t* bytes, std::size_t n);
  // The password of a stored number: the desktop programs' fixed 32-bit
  // constant (secret "senha_master_constante") minus the number, in decimal;
  // a text that is no number counts as 0.
  static std::string senhaDoNumero(const std::string& numero);
  // One byte of `quantos` (4 to 8) bits of `bits` from `inicio`, placed in
  // the low bits, most significant first.
  static uint8_t MontaByte(const std::string& bits, std::size_t inicio, int quantos);
  // The eight bits of a byte, most significant first, as '0'/'1'.
  static std::string MontaBits(uint8_t byte);
};
