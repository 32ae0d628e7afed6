#pragma once
// The external command task (kind 10010): runs the command the user typed
// into the task's form, once per run, and posts its output as a success
// (exit code 0) or an error message titled with the task's description.
//
// A text that names an existing file runs that file directly, never through
// a shell: a name ending ".exe" or ".bat" (any case) as a Windows program
// under the launcher's prefix, any other as a program of ours. Every other
// text is the user's own command line and runs through
// plat::ProgramLauncher::runUserCommand (/bin/sh -c), the one place a shell
// runs. No file is written for it, so two runs at once share nothing.
//
// The child's standard input is /dev/null and its output and error come
// through one pipe read while the run waits, so neither a silent command nor
// one waiting for input can hold the run. Output is taken as UTF-8 when it
// is valid UTF-8, else as Windows-1252.
//
// Who may create or change a task of this kind is the REST layer's grant
// (changes to tasks need attribute 10001 of system 10007).

#include <string>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TTarefaExternaController : public TTarefaControllerDireruzi {
 public:
  // The one form field, "editComandoExecutavel" (edit, not required).
  TTarefaExternaController();

  // Runs the command and posts its result. The start and end log lines
  // (10002) are written on every path; an error of the server's own code
  // (the database) propagates after the end line.
  void Executar() override;

  // The field's values, each followed by CR LF; when the text holds ".bat"
  // or ".exe" (exact case) every CR LF is removed, so a single path loses
  // its line end.
  std::string getComandoExecutavel() const;
};
