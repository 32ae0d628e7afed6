#pragma once
// The pieces of printing a prepared report that depend on nothing but their
// inputs: the printer's mode record worked out from the spool's header and
// the printer, the markers read from the printer's name, the place of a
// graphic page on the printer page and the rewriting of a text line for the
// printer. QWReport::PrintAux (QWRImpressao.cpp) puts them together.
//
// The printer's name holds markers its user wrote into it: "CNV" searches
// and "NOTFONT10" look at the upper-cased name, "AJMGESQ"/"AJMGDIR" at the
// name as written. Printing runs on a system of the fifth major version or
// later: custom paper sizes exist and printed lines carry the 0xB1 prefix,
// so the A4 search runs only with "CNV10" in the name.
#include <optional>
#include <string>

struct Impressora;

// The printer's mode record as a run leaves it. A field not set keeps the
// printer's default.
struct RegistroModo {
  std::string papel;                           // a driver paper by name; empty: not set
  int larguraPapel = 0, comprimentoPapel = 0;  // custom size, tenths of a mm
  bool larguraFixada = false, comprimentoFixado = false;
  int orientacao = 0;  // 1 portrait, 2 landscape
  int duplex = 0;      // 1 simplex, 2 long side, 3 short side; 0 not set
};

// The spool header fields the setup reads.
struct CabecalhoImpressao {
  int altura = 0, largura = 0;  // paper, tenths of a mm
  int reducaoAltura = 0;
  bool modoTexto = false;
  int orientacao = 0;  // QWPaperOrienta
  bool papelDefinido = false;
  int margemLeft = 0, margemRight = 0;
};

struct ConfiguracaoImpressao {
  RegistroModo modo;
  int altura = 0, largura = 0;  // the paper of this run
  bool papelNaoFixado = false;  // no paper of the driver could be fixed
  // Left edge and right adjustment of the page image, in printer dots.
  std::optional<int> ajusteEsquerdo, ajusteDireito;
};

// The setup steps before a job starts. Raises "Drive de Impressora com
// muitos papéis pré-definidos" when the driver has more than 127 papers.
ConfiguracaoImpressao configuraImpressora(const CabecalhoImpressao& h, const Impressora& impressora);

// The digits among the (up to) four characters after `marcador` in the name,
// read as a number ("AJMGESQ1X5" gives 15); none without the marker.
std::optional<int> ajusteDoNome(const std::string& nome, const std::string& marcador);

// Horizontal place of a graphic page on a printer page W dots wide.
struct FaixaPagina {
  int left = 0, right = 0;
};
// Raises "Margem esquerda definida é inválida. Máximo:" or "Margem direita
// definida é inválida. Máximo:" and the limit (W / 10) for an adjustment
// above it. With one adjustment in the name the other counts as 0.
FaixaPagina faixaPagina(int W, int larguraPapel, int margemLeft, int margemRight, int alternPage, int pagina,
                        const ConfiguracaoImpressao& c);

// The options of a text printer, from its name.
struct OpcoesTexto {
  bool initOff = false;       // no reset sequence at the start
  bool bruto = false;         // raw: command sequences and control bytes removed
  bool traduzAcentos = true;  // accented letters overstruck
  bool semNegrito = false;    // bold commands removed
  bool notFont10 = false;     // the 10-pitch command becomes the 12-pitch one
};
OpcoesTexto opcoesTexto(const std::string& nome);

// A text line rewritten for the printer (command bytes) and, with accent
// translation, each accented letter written as its letter, 0xAB and its
// mark. Single-byte text in and out.
std::string textoParaImpressora(std::string linha, const OpcoesTexto& o);
