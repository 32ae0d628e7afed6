#pragma once
// The strict integer reading of the sender: an optional sign and decimal
// digits, nothing else, within 32 bits. Blanks, hexadecimal and an empty text
// are refused, as the government answers and the command lines never carry
// them.

#include <cstdint>
#include <optional>
#include <string_view>

// The value, or empty when the text is not such a number.
std::optional<int32_t> lerInteiroEstrito(std::string_view texto);

// As lerInteiroEstrito; otherwise throws plat::Exception with the text
// "'<texto>' is not a valid integer value", which reaches the user inside the
// caller's own message.
int32_t converterInteiroEstrito(std::string_view texto);
