#pragma once
// The log viewer window "Consultar Logs LGPD": a thin shell over
// TVisualizadorLogsLGPD, which holds the lists, the grid and the files. The
// main window opens it modally.
#include <QDialog>
#include <filesystem>

#include "server/lgpd/TVisualizadorLogsLGPD.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TfrmVisualizadorLogsLGPD : public QDialog {
  Q_OBJECT
 public:
  // `pastaPrograma`: the server program's folder, where the files go.
  TfrmVisualizadorLogsLGPD(QWidget* dono, std::filesystem::path pastaPrograma);

  TVisualizadorLogsLGPD& logica() { return fLogica; }
  QComboBox* cbsistema = nullptr;
  QComboBox* cbgrupo = nullptr;
  QComboBox* cbusuario = nullptr;
  QComboBox* cbarquivo = nullptr;
  QPushButton* btnconsultar = nullptr;
  QPushButton* btnExportar = nullptr;
  QLabel* lbCarregando = nullptr;
  QTableWidget* GridLogs = nullptr;

 private:
  // Runs an event handler; its error is shown, never passed to Qt.
  template <typename F>
  void protegido(F&& f);
  // Lets 100 ms pass in the event loop, so the window repaints.
  void aguardar();
  void mostrarLista(QComboBox* combo, const TVisualizadorLogsLGPD::Lista& lista);
  void mostrarGrade();
  void btnconsultarClick();
  void btnExportarClick();

  TVisualizadorLogsLGPD fLogica;
  std::filesystem::path fPasta;
};
