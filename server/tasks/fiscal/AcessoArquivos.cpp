#include "server/tasks/fiscal/AcessoArquivos.h"

#include <ctime>

#include "platform/files/FileNames.h"

std::string bufferRegistro(const QWDataSource& ds) {
  const auto& b = ds.BufferRegistro();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

int64_t idadeArquivo(const std::string& arquivo) {
  timespec t{};
  if (!plat::lastWriteTime(arquivo, t)) return -1;
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
