#pragma once
// A small table for the cursor's tests and helpers that write its files byte
// by byte, as another program would have left them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace cursorteste {

// TBPessoa: "*", flag, Nome text 21 (at 2), Codigo auto-inc long (23), Data
// date (27), Valor value (31), "*": 40 bytes. Index "Nome" (.Q01) and "Data"
// (.Q02); key field Codigo.
struct Pessoa {
  std::string nome;
  int32_t codigo = 0;
  int32_t data = 0;
  double valor = 0;
  bool excluido = false;
};

inline void montarTabela(QWTable& t, bool comIndices = true) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Data").setTipo(qwData);
  t.CamposDef.Add().setNome("Valor").setTipo(qwValor);
  t.setArquivo("PESSOA");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Pessoas";
  if (comIndices) {
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
    t.IndicesDef.Add().setNome("Data").setCampos("Data").setIDIndice(2);
  }
  t.Loaded();
}

inline std::vector<uint8_t> registro(const Pessoa& p) {
  std::vector<uint8_t> r(40, 0);
  r[0] = r[39] = '*';
  r[1] = p.excluido ? 1 : 0;
  std::string nome = plat::cp1252::fromUtf8(p.nome);
  std::memcpy(r.data() + 2, nome.data(), std::min<std::size_t>(nome.size(), 20));
  plat::writeLE(r.data() + 23, p.codigo);
  plat::writeLE(r.data() + 27, p.data);
  plat::writeLE(r.data() + 31, p.valor);
  return r;
}

inline void gravarBytes(const std::string& arquivo, const std::vector<uint8_t>& bytes) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> lerBytes(const std::string& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void gravarPessoas(const std::string& arquivo, const std::vector<Pessoa>& pessoas) {
  std::vector<uint8_t> tudo;
  for (const auto& p : pessoas) {
    auto r = registro(p);
    tudo.insert(tudo.end(), r.begin(), r.end());
  }
  gravarBytes(arquivo, tudo);
}

inline std::vector<uint8_t> inteiros(std::initializer_list<int32_t> valores) {
  std::vector<uint8_t> b;
  for (int32_t v : valores) {
    uint8_t x[4];
    plat::writeLE(x, v);
    b.insert(b.end(), x, x + 4);
  }
  return b;
}

// Whether another program could open the file for writing now: not while a
// data source holds it, since the engine's opens deny writes to others.
inline bool livreParaGravar(const std::string& arquivo) {
  plat::File f;
  return f.open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone) == plat::OpenStatus::Ok;
}

template <typename F>
std::string erroDe(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Each test: its own folder as the company folder, waits that pass at once.
class CursorTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
  }
  void TearDown() override { plat::setSleepFunction(nullptr); }

 public:
  std::string arquivo(const std::string& nome) const { return dir / nome; }

 protected:
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
};

}  // namespace cursorteste
