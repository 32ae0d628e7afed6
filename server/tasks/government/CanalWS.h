#pragma once
// The command and reply channel between DireruziVorn and WebServiceVorn: the
// names of its files and markers and the text form both sides write and read
// (CHANNEL.md has the bytes).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kProgramaWS = "WebServiceVorn";
inline constexpr std::string_view kArquivoEnvioWS = "envio.ws.txt";
inline constexpr std::string_view kArquivoTempWS = "envio.ws.tmp";
inline constexpr std::string_view kArquivoRetornoWS = "retorno.ws.txt";

inline constexpr std::string_view kWSProcessando = "WS_PROCESSANDO_WS";
inline constexpr std::string_view kWSTerminado = "WS_TERMINADO_WS";
inline constexpr std::string_view kWSErro = "WS_ERRO_WS";
// "FECHAR" and eight line ends: the close command's eight lines.
inline constexpr std::string_view kComandoFecharWS = "FECHAR\n\n\n\n\n\n\n\n";

// The list of lines the channel's files are made of: texts are UTF-8 in
// memory and Windows-1252 on disk, without byte-order mark, every line ended
// by CR LF. Used by one thread at a time.
class TListaTextoWS {
 public:
  // Splits at CR LF, LF or a lone CR; a final line end starts no line.
  void setText(std::string_view texto);
  // The lines joined by CR LF, without a final one.
  std::string getText() const;
  const std::vector<std::string>& linhas() const { return linhas_; }

  // Writes the file anew. Throws plat::Exception when it cannot be written.
  void saveToFile(const std::filesystem::path& arquivo) const;
  // Reads the whole file (a byte-order mark chooses UTF-8 or UTF-16).
  // Throws plat::Exception when it is missing or cannot be read.
  void loadFromFile(const std::filesystem::path& arquivo);

 private:
  std::vector<std::string> linhas_;
};
