#pragma once
// What the archive tests share: drive X: of the desktop systems mapped to the
// test's own folder, and another program working in a data folder (the lock
// helper holding bytes of its EXCLUSIV.EXC).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"

class DriveX : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::PathMapper mapa;
    mapa.mapDrive('X', raiz.path());
    plat::PathMapper::setGlobal(mapa);
  }
  void TearDown() override { plat::PathMapper::setGlobal({}); }

  // The local path of a Windows-form path on X:.
  std::filesystem::path local(const std::string& windows) const { return plat::PathMapper::global().toLocal(windows); }
  // Creates the folder (a Windows-form path on X:) and answers it.
  std::string criarPasta(const std::string& windows) const {
    std::filesystem::create_directories(local(windows));
    return windows;
  }

  vorn_test::TempDir raiz{"qwb"};
};

// Another program with a file open (its lock file, or a file it denies to
// others), holding bytes of it.
class OutroPrograma {
 public:
  // `modo` as the lock helper takes it: "rw none", "r all".
  OutroPrograma(const std::filesystem::path& arquivo, const std::string& modo = "rw none") : helper_(VORN_LOCK_HELPER) {
    EXPECT_EQ(helper_.send("open " + arquivo.string() + " " + modo), "ok");
  }
  std::string send(const std::string& comando) { return helper_.send(comando); }
  bool trava(int slot) { return send("lock " + std::to_string(slot) + " 1") == "ok"; }
  bool travado(int slot) { return send("probe " + std::to_string(slot) + " 1") == "locked"; }

 private:
  vorn_test::HelperProcess helper_;
};

// The message of the plat::Exception `f` raises; "(nada)" when none.
inline std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "(nada)";
}
