#pragma once
// Debian's libdynamite as an independent judge of our streams. Its header is
// kept out of everything but Dynamite.cpp.

#include <string>
#include <string_view>

namespace plat::dcl::testing {

// Explodes `stream` with libdynamite into `out`; false when it reports an error.
// Only for streams we trust to be whole: it is not a guard against damage.
bool dynamiteExplode(std::string_view stream, std::string& out);

}  // namespace plat::dcl::testing
