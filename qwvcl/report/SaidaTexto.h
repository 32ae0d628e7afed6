#pragma once
// Where a text-mode report's printing goes: the printer object's calls of
// the text path, a new printer page and one text output per line. There is
// no text-only printer driver here, so the calls become one raw byte stream:
// each text output is the line's bytes followed by CR LF, each new page a
// form feed. What the printer makes of the engine's command bytes is the
// queue's business. GUI thread only.
#include <string>

class SaidaTexto {
 public:
  virtual ~SaidaTexto() = default;
  virtual void NewPage() = 0;
  // One text output at line y of the sheet; `bytes` are single-byte text.
  virtual void TextOut(int y, const std::string& bytes) = 0;
  // Ends the job: what was written goes to the printer.
  virtual void EndDoc() = 0;
  // Discards the job: nothing reaches the printer.
  virtual void Abort() = 0;
};

// The raw stream, kept whole until the job ends and handed over at EndDoc.
class SaidaTextoBruta : public SaidaTexto {
 public:
  void NewPage() override { bytes_ += '\f'; }
  void TextOut(int, const std::string& bytes) override { bytes_ += bytes + "\r\n"; }
  void EndDoc() override { entregar(bytes_); }
  void Abort() override { bytes_.clear(); }

 protected:
  virtual void entregar(const std::string& bytes) = 0;

 private:
  std::string bytes_;
};

// One raw job (CUPS_FORMAT_RAW) on a CUPS queue. A refusal of the print
// system raises plat::Exception with its reason.
class SaidaTextoCups : public SaidaTextoBruta {
 public:
  SaidaTextoCups(std::string fila, std::string titulo) : fila_(std::move(fila)), titulo_(std::move(titulo)) {}

 protected:
  void entregar(const std::string& bytes) override;

 private:
  std::string fila_, titulo_;
};
