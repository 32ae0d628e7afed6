#pragma once
// The form field of the tasks that let the user choose one of the desktop
// systems: a required combo named "comboSistemas" whose options are the
// visible systems of the systems table, in its order (text: the system's
// name, "EFQW-Escrita Fiscal"; value: its id).

#include <memory>

class TCampoFormulario;

// Reads the systems from the database now; its errors propagate.
std::unique_ptr<TCampoFormulario> criarCampoComboSistemas();
