/*
 * Feeds an in-memory stream to libdynamite, which pulls input through readBlock and pushes output
 * through writeBlock; one Cookie on the caller's stack carries the position and target between the
 * two.
 */
#include "platform/dcl/testing/Dynamite.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libdynamite.h>
}
#undef MIN
#undef MAX

namespace plat::dcl::testing {
namespace {

struct Cookie {
  std::string_view in;
  std::size_t pos = 0;
  std::string* out = nullptr;
};

std::size_t readBlock(void* buffer, std::size_t size, void* cookie) {
  auto* c = static_cast<Cookie*>(cookie);
  // Once the input is used up n is 0 and pos stays put.
  const std::size_t n = std::min(size, c->in.size() - c->pos);
  std::memcpy(buffer, c->in.data() + c->pos, n);
  c->pos += n;
  return n;
}

std::size_t writeBlock(void* buffer, std::size_t size, void* cookie) {
  static_cast<Cookie*>(cookie)->out->append(static_cast<const char*>(buffer), size);
  return size;
}

}  // namespace

bool dynamiteExplode(std::string_view stream, std::string& out) {
  // Output is appended, so whatever out already held stays in front.
  Cookie cookie{stream, 0, &out};
  return dynamite_explode(readBlock, writeBlock, &cookie) == DYNAMITE_SUCCESS;
}

}  // namespace plat::dcl::testing
