#pragma once
// What a Qt program of the system sets up before its QApplication so that a
// console start shows only the program's own lines: a private runtime folder
// when the session has none (Qt would warn and use a shared one in /tmp), and,
// on the offscreen platform, none of the platform's notes about window hints
// it ignores anyway.
//
// Call prepararAmbienteQt in main before any thread and before QApplication
// (it may set XDG_RUNTIME_DIR).

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ambiente_qt {

inline QtMessageHandler& manipuladorAnterior() {
  static QtMessageHandler anterior = nullptr;
  return anterior;
}

inline void filtrarAvisos(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
  // The offscreen platform has no window manager to pass size hints to.
  if (tipo == QtWarningMsg && texto.startsWith(QLatin1String("This plugin does not support propagateSizeHints")))
    return;
  if (QtMessageHandler anterior = manipuladorAnterior()) {
    anterior(tipo, contexto, texto);
  } else {
    std::fprintf(stderr, "%s\n", qUtf8Printable(texto));
  }
}

inline void prepararAmbienteQt() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    const std::string pasta =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vorn-runtime-" + std::to_string(::getuid());
    ::mkdir(pasta.c_str(), 0700);
    struct stat st {};
    // Only a folder of this user that nobody else may enter.
    if (::lstat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
      ::setenv("XDG_RUNTIME_DIR", pasta.c_str(), 1);
  }
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (plataforma != nullptr && (std::string(plataforma) == "offscreen" || std::string(plataforma) == "minimal"))
    manipuladorAnterior() = qInstallMessageHandler(filtrarAvisos);
}

}  // namespace ambiente_qt
