#pragma once
// The libcurl write callbacks every client of this folder uses: the body
// appended to a std::string, the header lines of the last answer (after a
// "100 Continue", say) into plat::http::Headers. For CURLOPT_WRITEFUNCTION
// and CURLOPT_HEADERFUNCTION, with the target object as their data.

#include <cstddef>

namespace plat::http::curl {

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* text);
std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* headers);

}  // namespace plat::http::curl
