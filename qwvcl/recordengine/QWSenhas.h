#pragma once
// The desktop programs' password table, read only to let the "Master" user
// move a lock date for the rest of the run. A program that has the table
// registers its definition: the server's users data module does while it
// lives. Without a registered definition nobody can move a lock date.
#include <cstdint>
#include <string>

class QWTable;

class QWSenhas {
 public:
  // The function that fills a fresh table (in its loading state) with the
  // users table's definition and ends its loading, or nullptr.
  using Definicao = void (*)(QWTable& tabela);
  static void registrarDefinicao(Definicao definicao);
  // Reads the table in order and gives the decoded name and password of the
  // first user whose name contains "Master"; false when there is none. Any
  // thread may ask at any time: each search builds its own table (a table
  // belongs to one thread), in the asking thread's main folder.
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
