#pragma once
// The button beside an input edit that opens its lookup list. It is made
// disabled; the edit enables it on entering (hint "Lista (Ctrl+Enter)"),
// disables it on leaving and clicks it on Ctrl+Enter. A click opens the
// browse form (TLista) on the field's lookup table, on the record whose key
// the edit holds; a transferred record's key goes into the edit and is
// written as if typed (DoExit, then DoEnter).
#include <QToolButton>

#include <functional>
#include <string>

class QWDataSource;
class QWDefineCampos;
class QWEdit;
class TLista;

// The lookup list of `campo` (a field of `dsCampo`'s table with a lookup
// table): the browse form, owned by `dono`, on the lookup table's list index,
// the field's date parts, folder and filter, on the row whose key is nearest
// `chave` (the first row when empty), shown by `mostrar` (exec() when empty).
// True when the user transferred a record of a list with records; `texto`
// then holds that record's LKCampo as text, and `achouCampo` whether the
// lookup table has that field. The list's files are closed and the form
// freed on every path; what the engine raises is raised.
bool abrirListaLK(QWDataSource& dsCampo, QWDefineCampos& campo, const std::string& chave, QWidget* dono,
                  const std::function<void(TLista&)>& mostrar, std::string& texto, bool& achouCampo);

class QWSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit QWSpeedButton(QWidget* pai = nullptr);

  QWEdit* QWEditLK = nullptr;  // the edit it serves (not owned)

  // Opens the lookup list; what the list or the data sources raise is
  // raised (the clicked signal shows it).
  void Click();
  // Called with the list ready, before it is shown modally; tests use it
  // to act inside the list. Empty: exec().
  std::function<void(TLista&)> MostrarLista;
};
