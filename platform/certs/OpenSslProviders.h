#pragma once
// OpenSSL 3 providers for reading certificate files: "default" and "legacy".
// Files exported by older Windows machines are encrypted with RC2-40 or
// 3DES, which OpenSSL 3 refuses unless the legacy provider is loaded.
//
// A program that reads certificates creates one OpenSslProviders in main,
// before any thread starts, and keeps it until exit; its destructor unloads
// the providers. Test programs do the same in their main.

struct ossl_provider_st;

namespace plat {

class OpenSslProviders {
 public:
  // Loads both providers into the default library context; throws
  // plat::Exception when one of them cannot be loaded.
  OpenSslProviders();
  ~OpenSslProviders();
  OpenSslProviders(const OpenSslProviders&) = delete;
  OpenSslProviders& operator=(const OpenSslProviders&) = delete;

 private:
  ::ossl_provider_st* legacy_ = nullptr;
  ::ossl_provider_st* default_ = nullptr;
};

}  // namespace plat
