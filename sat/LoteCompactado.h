#pragma once
// The compressed batches of the distribution services: Base64 text (RFC 4648,
// standard alphabet) of a gzip stream (RFC 1952).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The bytes of a Base64 text; blanks and line breaks inside it are skipped.
// Throws plat::Exception for any other character outside the alphabet, a
// misplaced '=' or a length that does not end a group.
std::string decodificarBase64(std::string_view texto);

// The bytes of a gzip stream (members one after another are joined). Throws
// plat::Exception with the reason when the stream is damaged or cut short, or
// when the result would pass `limite` bytes; nothing past the limit is held.
std::string descompactarGzip(std::string_view compactado, std::size_t limite);

// The same, handing the bytes to `destino` in pieces as they unpack, so none
// of them need be held; the limit and the errors are the same, an error
// possibly after some pieces were handed over.
void descompactarGzip(std::string_view compactado, std::size_t limite,
                      const std::function<void(std::string_view)>& destino);
