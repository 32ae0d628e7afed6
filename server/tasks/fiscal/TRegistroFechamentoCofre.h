#pragma once
// The vault-closing records of the documents the vault download files: one
// record per access key in the company's month file of the closing table
// (COFR, one file per month), found by its key and edited, or added. NF-e
// and NFC-e are read with their own declaration (a file that is not UTF-8
// but says so is read as ISO-8859-1), CT-e always as Windows-1252. Belongs
// to one task run and its thread, as the tables it opens.
#include <memory>
#include <string>

#include "qwvcl/recordengine/QWDataSource.h"
#include "server/tasks/fiscal/TDMFechamentoCofre.h"

namespace plat::xml {
class Document;
}

class TRegistroFechamentoCofre {
 public:
  TRegistroFechamentoCofre();
  ~TRegistroFechamentoCofre();
  TRegistroFechamentoCofre(const TRegistroFechamentoCofre&) = delete;
  TRegistroFechamentoCofre& operator=(const TRegistroFechamentoCofre&) = delete;

  // The company whose documents follow: its CNPJ (the direction of each
  // document) and its folder in Windows form with a trailing backslash. The
  // next record reopens the month file in that folder.
  void iniciarEmpresa(const std::string& cnpjEmpresa, const std::string& pastaEmpresa);

  // Files are named in Windows form (mapped to local paths here).
  // One record for the NF-e or NFC-e of the file; none when the document
  // lacks infNFe, ide, its issue date or emit. Failures (an unreadable or
  // malformed file, a tpNF that is no number, a record-engine error) throw.
  void registrarNfe(const std::string& arquivo, bool cancelada);
  // One record for the CT-e of the file; none without infCte. Failures throw.
  void registrarCte(const std::string& arquivo, bool cancelada);

  // The XML of a file as the NF-e record reads it (exposed for tests).
  static plat::xml::Document lerNfe(const std::string& arquivo);

  TDMFechamentoCofre DMFechamentoCofre;

 private:
  struct Campos {
    std::string tipo, chave, numero, serie, data, valor, icms, inscricao, nome, modelo;
  };
  // Opens the month file of the date (ddmmyyyy) and stands on the key's
  // record, in edit, or on a new one.
  void posicionar(const std::string& data, const std::string& chave);
  void gravar(const Campos& c, bool cancelada);

  std::unique_ptr<QWDataSource> DSDocumentos;
  int MesAnterior = 0;
  int AnoAnterior = 0;
  std::string CnpjEmpresa;
  std::string PastaEmpresa;
};
