#pragma once
// Whether a request comes from the server machine itself.

#include <string_view>

namespace plat::datasnap {

// True for the loopback peers exactly: "127.0.0.1", "::1" (also written in
// full) and "::ffff:127.0.0.1", the form an IPv4 peer takes on a dual-stack
// listener.
bool isLocalAddress(std::string_view remoteAddress);

}  // namespace plat::datasnap
