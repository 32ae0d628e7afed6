#pragma once
// The dialog in which the operator picks one work group (a sub-folder of a
// desktop system's folder). The archive restore fills lbListaBases itself and
// reads grupoSelecionado; listarGrupos and definirGrupoTrabalho find the
// groups on disk (TGruposTrabalho) and ask only when there are two or more.
// Main thread.

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TfrmSelecionaGrupo : public QDialog {
 public:
  explicit TfrmSelecionaGrupo(QWidget* owner = nullptr);
  ~TfrmSelecionaGrupo() override;

  QListWidget* lbListaBases;
  QPushButton* btOrdem;
  QPushButton* btConfirma;

  bool ordemAlfabetica = true;
  bool permitirOrdem = false;
  // The group chosen when the dialog closed; empty: none.
  std::string grupoSelecionado;

  // The folder (ending with its separator) of the group chosen under `pasta`.
  std::string listarGrupos(const std::string& pasta);
  void preencherLista();
  void ajustarTamanho();
  void lerGravarOrdem(bool gravar);

  void btOrdemClick();
  void btConfirmaClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::string> fListaGruposPorData;
};

// The work-group folder under the parent of `pasta`: with usarGrupo, the
// given group without looking at the disk; otherwise the one found or asked.
std::string definirGrupoTrabalho(const std::string& pasta, const std::string& grupo, bool usarGrupo);
