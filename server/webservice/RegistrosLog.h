#pragma once
// Typed access to the event logs' records as the desktop programs lay them
// out: the eSocial log ESOCLOG (677 bytes) and the EFD-Reinf log LOGREINF
// (703 bytes). Only the fields with a known place are here (TABLES.md); the
// others are read and written by name through the table's definition.
//
// A view does not own its bytes. Numbers are little-endian, dates-times IEEE
// doubles, texts zero-filled Windows-1252 of at most width - 1 characters
// (read up to the first zero, given and returned as UTF-8), memo fields the
// int32 offset of the text in the memo file (-1 for none).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

template <typename T>
struct CampoNumero {
  std::size_t posicao;
};
struct CampoTexto {
  std::size_t posicao;
  std::size_t largura;
};
// A run of `quantidade` numbers of one type.
template <typename T>
struct CampoLista {
  std::size_t posicao;
  std::size_t quantidade;
};

class VistaRegistroLog {
 public:
  // Throws plat::Exception when the bytes are not one whole record.
  VistaRegistroLog(std::span<unsigned char> registro, std::size_t tamanho);

  template <typename T>
  T ler(CampoNumero<T> campo) const;
  template <typename T>
  void gravar(CampoNumero<T> campo, T valor);

  std::string ler(CampoTexto campo) const;
  // Cut to width - 1 bytes of Windows-1252; the rest of the field is zeroed.
  void gravar(CampoTexto campo, std::string_view texto);

  // Element `indice` (0-based); throws plat::Exception outside the run.
  template <typename T>
  T ler(CampoLista<T> campo, std::size_t indice) const;
  template <typename T>
  void gravar(CampoLista<T> campo, std::size_t indice, T valor);

  std::span<unsigned char> bytes() const { return registro_; }

 private:
  std::span<unsigned char> registro_;
};

// The event log of eSocial (one per company and environment folder).
struct ESOCLOG {
  static constexpr std::size_t tamanho = 677;
  static constexpr CampoNumero<uint32_t> CodReg{2};
  static constexpr CampoNumero<uint32_t> CodRegOrigem{6};
  static constexpr CampoTexto OpcaoOrigem{10, 10};
  static constexpr CampoTexto IDUnicoOrigem{20, 51};
  static constexpr CampoNumero<uint16_t> Empresa{71};
  static constexpr CampoNumero<uint8_t> Evento{73};
  static constexpr CampoNumero<uint8_t> EventoIDX{74};
  static constexpr CampoTexto IDEvento{75, 41};
  static constexpr CampoNumero<uint8_t> Status{202};
  static constexpr CampoNumero<uint8_t> StatusIDX{203};
  static constexpr CampoNumero<double> HoraEnvio{212};
  static constexpr CampoNumero<uint8_t> Ambiente{220};
  static constexpr CampoNumero<uint32_t> TamanhoXML{223};
  static constexpr CampoNumero<uint32_t> IdadeXML{227};
  static constexpr CampoNumero<int32_t> Resposta{231};
  static constexpr CampoNumero<uint8_t> Operacao{235};
  static constexpr CampoNumero<uint32_t> InicioValidade{236};
  static constexpr CampoNumero<uint32_t> PeriodoApuracao{252};
  static constexpr CampoTexto Protocolo{258, 50};
  static constexpr CampoNumero<int32_t> Observacoes{308};
  static constexpr CampoNumero<uint8_t> ValidouXSD{313};
  static constexpr CampoTexto Recibo{314, 50};
  static constexpr CampoNumero<uint16_t> OrdemEnvio{364};
  static constexpr CampoNumero<double> ProximoEnvio{368};
  static constexpr CampoNumero<uint8_t> Fechamento12001210{382};
  static constexpr CampoNumero<uint8_t> FilialIndividual{383};
  static constexpr CampoLista<uint32_t> Codigos2299{384, 50};
  static constexpr CampoNumero<double> HoraRecibo{584};
  static constexpr CampoNumero<uint8_t> MarcaAjusteAbono{593};
};

// The event log of EFD-Reinf (one per company folder).
struct LOGREINF {
  static constexpr std::size_t tamanho = 703;
  static constexpr CampoNumero<uint32_t> Codigo{2};
  static constexpr CampoNumero<uint8_t> Evento{6};
  static constexpr CampoNumero<uint8_t> EventoIDX{7};
  static constexpr CampoNumero<uint8_t> Ambiente{8};
  static constexpr CampoTexto IDUnicoOrigem{9, 51};
  static constexpr CampoTexto IDEvento{60, 41};
  static constexpr CampoNumero<uint16_t> OrdemEnvio{105};
  static constexpr CampoNumero<double> ProximoEnvio{108};
  static constexpr CampoNumero<uint8_t> ValidouXSD{116};
  static constexpr CampoNumero<uint8_t> Status{217};
  static constexpr CampoNumero<uint8_t> StatusIDX{218};
  static constexpr CampoTexto Protocolo{247, 50};
  static constexpr CampoTexto Recibo{297, 50};
  static constexpr CampoNumero<int32_t> Resposta{347};
};

class VistaESOCLOG : public VistaRegistroLog {
 public:
  explicit VistaESOCLOG(std::span<unsigned char> registro) : VistaRegistroLog(registro, ESOCLOG::tamanho) {}
};

class VistaLOGREINF : public VistaRegistroLog {
 public:
  explicit VistaLOGREINF(std::span<unsigned char> registro) : VistaRegistroLog(registro, LOGREINF::tamanho) {}
};
