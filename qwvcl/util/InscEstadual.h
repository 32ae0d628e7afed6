#pragma once
// State registration numbers (inscrição estadual) of the 26 states and the
// Federal District: validation by each state's length, fixed leading digits
// and check-digit rules, and the display form with the state's separators.
// No state; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

// True when the number is valid for the state (two capital letters; any other
// text is no state). Blanks around both are ignored and every character of
// the number other than 0-9 and A-Z is dropped first (an SP rural
// producer's leading P counts in either case); an empty number is
// valid. A number of only zeros, of a length the state accepts, is valid
// exactly when zerosValidos is set. Never throws.
bool ValInscEstadual(std::string_view numero, std::string_view uf, bool zerosValidos);

// True when the text is exactly n characters, all of them "0".
bool TestaInscEstadualZeros(std::string_view texto, uint8_t n);

// The sum of each digit of the text, its last n characters left out, times
// the weight digit at the same position of `pesos`. Throws plat::Exception
// for a character that is not a digit, or when `pesos` is shorter.
int TotalizaInscEstadual(std::string_view texto, std::string_view pesos, uint8_t n);

// The bare number in capitals with the state's separators, when the state has
// a display form for the number's length; otherwise the number in capitals.
std::string FormInscEstadual(std::string_view numero, std::string_view uf);
