#include "platform/dcl/testing/Storm.h"

#include <StormLib.h>

#include <algorithm>

namespace plat::dcl::testing {

bool stormExplode(std::string_view stream, std::size_t size, std::string& out) {
  // It refuses an output buffer smaller than the stream (data that did not
  // compress has one), and takes one of the stream's own size as stored data.
  out.assign(std::max(size, stream.size()) + 1, '\0');
  int produced = static_cast<int>(out.size());
  // It takes its input as writable but only reads it: no copy in the timed path.
  if (!SCompExplode(out.data(), &produced, const_cast<char*>(stream.data()), static_cast<int>(stream.size())))
    return false;
  if (produced != static_cast<int>(size)) return false;
  out.resize(size);
  return true;
}

std::string stormImplode(std::string_view data) {
  // Room for data that does not compress: nine bits a byte, and the header.
  std::string out(data.size() + data.size() / 8 + 64, '\0');
  int produced = static_cast<int>(out.size());
  if (!SCompImplode(out.data(), &produced, const_cast<char*>(data.data()), static_cast<int>(data.size()))) return {};
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

}  // namespace plat::dcl::testing
