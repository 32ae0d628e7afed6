// Test main of programs that read certificates: the providers are loaded once,
// as the programs' own main does.
#include <gtest/gtest.h>

#include "platform/certs/OpenSslProviders.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  plat::OpenSslProviders providers;
  return RUN_ALL_TESTS();
}
