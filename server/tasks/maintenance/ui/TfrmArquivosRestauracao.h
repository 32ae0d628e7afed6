#pragma once
// "Cópias de Segurança": the copies the backup task recorded, restorable
// when their file is still there, and any other copy the operator picks. An
// archive of a desktop program goes to the restore dialog; a dump of the
// server's database goes to the restore tool, after which the server ends so
// that the tool can replace the database (the tool starts it again).
// Main thread.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/tasks/maintenance/RestauracaoCopias.h"

class QPushButton;
class QTableWidget;

class TfrmArquivosRestauracao : public QDialog {
 public:
  explicit TfrmArquivosRestauracao(QWidget* owner = nullptr);
  ~TfrmArquivosRestauracao() override;

  QTableWidget* gridArquivos;
  QPushButton* btnRestaurarOutroArquivo;
  QPushButton* btnRestaurar;
  QPushButton* btnCancelar;

  // The file the operator picks for "Restaurar outro Arquivo" (empty:
  // cancelled); the file dialog "Abrir" (plat::ui::openFileName) unless
  // replaced.
  std::function<std::string()> escolherArquivo;
  // Opens the restore dialog on an archive; the server's dialog unless
  // replaced.
  std::function<void(const std::string& sigla, const std::string& arquivo)> abrirRestauracao;
  // The server's program folder, where the restore tool lies.
  std::function<std::filesystem::path()> pastaServidor;

  void atualizarBotaoRestaurar();
  void btnRestaurarClick();
  void btnRestaurarOutroArquivoClick();
  const std::vector<restauracao::TCopiaRegistrada>& copias() const { return fCopias; }

 private:
  bool tarefaEmExecucao(const std::string& mensagem);
  void restaurarBanco(const std::string& caminho);
  const restauracao::TCopiaRegistrada* copiaAtual() const;

  std::vector<restauracao::TCopiaRegistrada> fCopias;
};
