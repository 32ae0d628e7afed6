#include "platform/datasnap/LocalRequest.h"

namespace plat::datasnap {

bool isLocalAddress(std::string_view a) {
  return a == "127.0.0.1" || a == "::1" || a == "0:0:0:0:0:0:0:1" || a == "::ffff:127.0.0.1";
}

}  // namespace plat::datasnap
