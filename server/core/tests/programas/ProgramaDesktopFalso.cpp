// A stand-in desktop program for the task tests. Started as
// "<program> _VORN# TAREFA <parameter file>", it does what the lines of the
// file "<program>.modo" say, in order:
//   pid            writes its process id to "<program>.pid"
//   copiar         copies the parameter file to "<program>.recebido"
//   args           writes its arguments, separated by '|', to "<program>.args"
//   retorno TEXT   appends [RETORNO] Mensagens=TEXT to the parameter file
//   escrever N     writes N bytes to its standard output
//   sinal N        from now on, SIGUSR1 ends it with exit code N
//   parar          stops itself (SIGSTOP)
//   esperar        waits (30 s at most, so nothing lingers after a failed test)
//   sair N         ends with exit code N
// and ends with exit code 0 after the last line.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

volatile sig_atomic_t codigoSinal = 0;

void aoSinal(int) { _exit(codigoSinal); }

void gravar(const std::string& arquivo, const std::string& texto) {
  const std::string temporario = arquivo + ".tmp";
  std::ofstream(temporario, std::ios::binary) << texto;
  std::rename(temporario.c_str(), arquivo.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string programa = argv[0];
  const std::string parametros = argc > 3 ? argv[3] : "";
  std::ifstream modo(programa + ".modo");
  std::string linha;
  while (std::getline(modo, linha)) {
    std::istringstream palavras(linha);
    std::string acao;
    palavras >> acao;
    std::string resto;
    std::getline(palavras, resto);
    if (!resto.empty() && resto[0] == ' ') resto.erase(0, 1);
    if (acao == "pid") {
      gravar(programa + ".pid", std::to_string(::getpid()));
    } else if (acao == "copiar") {
      std::ifstream in(parametros, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      gravar(programa + ".recebido", bytes.str());
    } else if (acao == "args") {
      std::string texto;
      for (int i = 1; i < argc; ++i) texto += (i > 1 ? "|" : "") + std::string(argv[i]);
      gravar(programa + ".args", texto);
    } else if (acao == "retorno") {
      std::ofstream(parametros, std::ios::binary | std::ios::app) << "[RETORNO]\r\nMensagens=" << resto << "\r\n";
    } else if (acao == "escrever") {
      long restante = std::atol(resto.c_str());
      const std::string bloco(4096, 'x');
      while (restante > 0) {
        const long n = restante < 4096 ? restante : 4096;
        std::fwrite(bloco.data(), 1, static_cast<size_t>(n), stdout);
        restante -= n;
      }
      std::fflush(stdout);
    } else if (acao == "sinal") {
      codigoSinal = std::atoi(resto.c_str());
      ::signal(SIGUSR1, aoSinal);
    } else if (acao == "parar") {
      ::raise(SIGSTOP);
    } else if (acao == "esperar") {
      for (int i = 0; i < 3000; ++i) ::usleep(10000);
    } else if (acao == "sair") {
      return std::atoi(resto.c_str());
    }
  }
  return 0;
}
