#pragma once
// The table of downloaded updates each desktop program keeps in its own
// folder: "ATUALIZ" (structure "ATUALIZACAO"), one record per version the
// update task appended there, with its flags. TDMAtualizacoes holds one
// table for one run or one call: a record table belongs to one thread at a
// time, so nothing process-wide keeps one.

#include <filesystem>
#include <memory>

class QWDataSource;
class QWTable;

// Fills a fresh table (in its loading state) with the definition and ends its
// loading. The folder is the caller's (explicit).
void definirTBAtualizacoes(QWTable& tabela);

class TDMAtualizacoes {
 public:
  TDMAtualizacoes();
  ~TDMAtualizacoes();
  TDMAtualizacoes(const TDMAtualizacoes&) = delete;
  TDMAtualizacoes& operator=(const TDMAtualizacoes&) = delete;

  QWTable& TBAtualizacoes() { return *fTBAtualizacoes; }

 private:
  std::unique_ptr<QWTable> fTBAtualizacoes;
};

// Opens ds ("DSAtualizacoes") over dm's table in the system's folder pasta
// (local form); raises "Pasta do sistema fora das unidades configuradas."
// when pasta is empty, as a folder outside the configured drives maps to.
void abrirAtualizacoes(QWDataSource& ds, TDMAtualizacoes& dm, const std::filesystem::path& pasta, bool somenteLeitura);
