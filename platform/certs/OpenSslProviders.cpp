#include "platform/certs/OpenSslProviders.h"

#include <openssl/provider.h>

#include "platform/base/Exception.h"

namespace plat {

OpenSslProviders::OpenSslProviders() {
  // Loading "legacy" alone would leave the default algorithms out: an
  // explicit load switches off the implicit default provider.
  default_ = OSSL_PROVIDER_load(nullptr, "default");
  legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
  if (default_ == nullptr || legacy_ == nullptr) {
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    throw Exception("Não foi possível carregar os algoritmos de certificados do OpenSSL.");
  }
}

OpenSslProviders::~OpenSslProviders() {
  OSSL_PROVIDER_unload(legacy_);
  OSSL_PROVIDER_unload(default_);
}

}  // namespace plat
