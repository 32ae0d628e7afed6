#pragma once
// The form layout store: per user, where each dialog was and how large, and
// the report request dialog's last options, in the engine table SVCFRM of the
// main folder (one file per user). A record's key (Chave) is the form's
// component name followed by a text the caller chooses.
//
// The store works on QWFormConf, which a window layer implements over a real
// window (qwvcl/controls/SvcconfQt.h); this side holds the rules and needs no
// display. Engine errors (the table cannot be opened, a value refused)
// propagate to the caller. Main thread only.
#include <memory>
#include <string>

#include "qwvcl/recordengine/QWTable.h"

enum TPosition { poDesigned, poDefault, poScreenCenter, poOutra };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// The report request dialog's options ("PedeRel1").
struct OpcoesPedeRel {
  int modo = -1;                                // 0 text ... 3 line graphics; -1 when no radio button is checked
  int papel = 0;                                // item index of the paper choice
  std::string altura, margemTop, margemBottom;  // the three masked edits
  bool frenteVerso = false, resolucao = false, vertical = false;
  int pdf = 0;  // item index of the direct-view choice
};

// What the store reads and sets on a form.
class QWFormConf {
 public:
  virtual ~QWFormConf() = default;
  virtual std::string Name() const = 0;
  virtual int Tag() const = 0;
  virtual int Height() const = 0;
  virtual int Width() const = 0;
  virtual int Top() const = 0;
  virtual int Left() const = 0;
  virtual void SetSize(int altura, int largura) = 0;
  virtual void SetPos(int top, int left) = 0;
  virtual bool Redimensionavel() const = 0;  // a sizeable border
  virtual TPosition Position() const = 0;
  virtual void SetPosition(TPosition p) = 0;
  virtual TFormStyle FormStyle() const = 0;
  virtual bool TemParent() const = 0;  // placed on a parent control
  virtual int ScreenHeight() const = 0;
  virtual int ScreenWidth() const = 0;
  // Only for the form named "PedeRel1".
  virtual OpcoesPedeRel LerPedeRel() const { return {}; }
  virtual void AplicarPedeRel(const OpcoesPedeRel&) {}
};

// The never-shown holder of the table definition (its caption "Salva
// Conf.Forms").
class TSvcConfT {
 public:
  TSvcConfT();
  QWTable TB1{"TB1", "SvcConfT"};
};

// Writes the form's record (the first whose Chave matches, else a new one).
void SalvaConfForm(QWFormConf& form, const std::string& chave);
// Applies the form's record, or centres a screen-centred form when none.
void CarregaConfForm(QWFormConf& form, const std::string& chave);
void CarregaConfigForm(QWFormConf& form, const std::string& chave);
