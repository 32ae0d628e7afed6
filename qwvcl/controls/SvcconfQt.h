#pragma once
// The form layout store (qwvcl/recordengine/Svcconf.h) over a real window:
// position and size (both of the client area, without the window manager's
// frame, so a window opens where it was closed), the screen it is on, and the Delphi-style properties
// the store reads, kept as dynamic properties of the widget ("Tag",
// "Position" as TPosition, "FormStyle" as TFormStyle). The report request
// dialog's controls are found by their object names. The widget must outlive
// the adapter. Main thread only.
#include "qwvcl/recordengine/Svcconf.h"

class QWidget;

class QWFormConfQt : public QWFormConf {
 public:
  explicit QWFormConfQt(QWidget& janela) : janela_(janela) {}
  std::string Name() const override;
  int Tag() const override;
  int Height() const override;
  int Width() const override;
  int Top() const override;
  int Left() const override;
  void SetSize(int altura, int largura) override;
  void SetPos(int top, int left) override;
  bool Redimensionavel() const override;
  TPosition Position() const override;
  void SetPosition(TPosition p) override;
  TFormStyle FormStyle() const override;
  bool TemParent() const override;
  int ScreenHeight() const override;
  int ScreenWidth() const override;
  OpcoesPedeRel LerPedeRel() const override;
  void AplicarPedeRel(const OpcoesPedeRel& o) override;

 private:
  QWidget& janela_;
};

// The store's entry points for a window.
void SalvaConfForm(QWidget& janela, const std::string& chave);
void CarregaConfForm(QWidget& janela, const std::string& chave);
