#pragma once
// StormLib's codec of the same format (Debian's libstorm), a second
// independent judge of our streams and the benchmark's reference. Its
// headers are kept out of everything but Storm.cpp.

#include <string>
#include <string_view>

namespace plat::dcl::testing {

// Explodes `stream` with StormLib into `out`, which must be given the
// uncompressed size it expects (StormLib needs it); false on its error or
// when the size differs.
bool stormExplode(std::string_view stream, std::size_t size, std::string& out);

// Implodes `data` with StormLib (binary literals; it chooses the dictionary
// from the input's size, 4096 bytes from 3 KiB on).
std::string stormImplode(std::string_view data);

}  // namespace plat::dcl::testing
