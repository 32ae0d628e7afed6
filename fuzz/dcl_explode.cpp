// The DCL decompressor on any bytes: both the buffer form and the streaming
// form with a reader that hands the input out in small pieces, under an
// output cap as archive and report readers use it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/dcl/Dcl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string text = "Linha do livro fiscal 0001\r\nLinha do livro fiscal 0002\r\n";
  vorn_fuzz::writeSeed("texto4096", plat::dcl::implode(text, plat::dcl::Dictionary::size4096));
  vorn_fuzz::writeSeed("texto1024", plat::dcl::implode(text, plat::dcl::Dictionary::size1024));
  vorn_fuzz::writeSeed("zeros2048", plat::dcl::implode(std::string(3000, '\0'), plat::dcl::Dictionary::size2048));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::uint64_t kCap = 16 * 1024 * 1024;
  const auto input = vorn_fuzz::asText(data, size);
  std::string out;
  const auto status = plat::dcl::explode(input, out, kCap);
  if (out.size() > kCap) std::abort();

  // The same stream read three bytes at a time must give the same answer.
  std::size_t at = 0;
  std::string streamed;
  const auto status2 = plat::dcl::explode(
      [&](char* buffer, std::size_t n) {
        const std::size_t k = std::min({n, std::size_t{3}, input.size() - at});
        std::memcpy(buffer, input.data() + at, k);
        at += k;
        return k;
      },
      [&](const char* p, std::size_t n) { streamed.append(p, n); }, kCap);
  if (status == plat::dcl::Status::ok && (status2 != status || streamed != out)) std::abort();
  (void)plat::dcl::describe(status);
  return 0;
}
