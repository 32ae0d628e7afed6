#pragma once
// The document-converter tasks (kinds 10020 NFS-e, 10023 CT-e, 10027
// NFCom): per company of the work group the converter of the kind runs
// with the company's CNPJ and the folder that holds the systems folder, and
// its output becomes the company's message (the auxiliary-program base).
// The converter is Aplicacao + ".exe" in the server program's folder; its
// absence is the base's "Erro ao criar o processo auxiliar".
#include <filesystem>
#include <optional>
#include <string>

#include "server/core/cadastro/TTarefaControlerAplicacaoAuxiliar.h"

class TTarefaImportacaoDocumento : public TTarefaControlerAplicacaoAuxiliar {
 public:
  // `Aplicacao`: the converter's name without extension; time limit 5 min.
  explicit TTarefaImportacaoDocumento(std::string Aplicacao);
  ~TTarefaImportacaoDocumento() override;

  // "<program>" CNPJ "<root>", in Windows form; never empty.
  std::string getParametrosAplicacao(int codigo) override;
  std::string ClassName() const override { return "TTarefaImportacaoDocumento"; }

  // The folder that holds the systems folder, from the work-group folder:
  // the drive ("C:") when the folder, its trailing backslash left out, has
  // exactly three backslashes; else the folder cut back to its third
  // backslash from the end, that backslash left out.
  static std::string raizSistemas(const std::string& diretorioPrincipalDaTarefa);

  // The folder of the program; until set, the server program's folder.
  void setPastaPrograma(std::filesystem::path p) { PastaPrograma = std::move(p); }
  std::filesystem::path getPastaPrograma() const;

 private:
  std::optional<std::filesystem::path> PastaPrograma;
};
