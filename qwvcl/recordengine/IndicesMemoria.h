#pragma once
// The indexes of a data source as it holds them: per index of the table, the
// array of record numbers in key order (as its file has it, FORMAT.md), the
// file's name, and where the post under way put the record in it and took
// it out of it, for the view to follow the post in place.
//
// It reads no keys and opens no file: the data source probes the keys,
// decides the places and opens the files; this keeps the arrays and writes
// the part of one that changed to the file it is given. Owned by one data
// source, used by its thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {
class File;
}  // namespace plat

class QWDefIndices;

class IndicesMemoria {
 public:
  static constexpr int kMaximo = 21;  // 20 defined + the automatic key index

  // Index `i` (0 to kMaximo - 1).
  std::vector<int32_t>& lista(int i) { return listas_[static_cast<std::size_t>(i)]; }
  const std::vector<int32_t>& lista(int i) const { return listas_[static_cast<std::size_t>(i)]; }
  std::string& arquivo(int i) { return arquivos_[static_cast<std::size_t>(i)]; }
  const std::string& arquivo(int i) const { return arquivos_[static_cast<std::size_t>(i)]; }
  // Every array emptied; the names stay.
  void limpar();
  // The other array of index `i`: a load reads the index file into it, and
  // once adopted it holds the array it replaced, whose memory the next load
  // reads into (a fresh million-entry array costs its first touches).
  std::vector<int32_t>& reserva(int i) { return reservas_[static_cast<std::size_t>(i)]; }
  const std::vector<int32_t>& reserva(int i) const { return reservas_[static_cast<std::size_t>(i)]; }
  // What was read into reserva(i) becomes the array of index `i`, unless
  // the file was found to be the array held (manter).
  void adotarReserva(int i) {
    if (!mantida_[static_cast<std::size_t>(i)]) lista(i).swap(reserva(i));
  }
  // The load under way found index `i`'s file to be its array as held, byte
  // for byte: nothing was read into the reserve, the array stays, and it
  // counts as the array it replaced. Every load starts with no array kept
  // (iniciarCarga).
  void manter(int i) { mantida_[static_cast<std::size_t>(i)] = true; }
  void iniciarCarga() { mantida_.fill(false); }
  // The arrays and their reserves of this and `outra` exchanged; the names
  // and the post's places stay.
  void trocarListas(IndicesMemoria& outra) {
    listas_.swap(outra.listas_);
    reservas_.swap(outra.reservas_);
    mantida_.fill(false);
    outra.mantida_.fill(false);
  }
  // Entries the arrays and their reserves have room for.
  std::size_t capacidade() const;

  // A post begins: the record is placed nowhere and taken out of nothing.
  void iniciarGravacao() {
    incluida_.fill(-1);
    retirada_.fill(-1);
  }
  // Puts `registro` at `posicao` of index `i`.
  void incluir(int i, std::size_t posicao, int32_t registro);
  // Takes every entry of `registro` out of index `i`: the position from
  // which the array changed and the length it had; nothing when it was not
  // listed.
  std::optional<std::pair<std::size_t, std::size_t>> retirar(int i, int32_t registro);
  // Where this post put the record in index `i` and took it out of it: -1
  // nowhere, -2 more than one place.
  int incluida(int i) const { return incluida_[static_cast<std::size_t>(i)]; }
  int retirada(int i) const { return retirada_[static_cast<std::size_t>(i)]; }

  // Whether a permanent index of `defs` is not one entry per live record of
  // a file of `n` records whose deleted ones are `excluidos` (sorted, each
  // once): fewer or more entries than the live records, a record twice, or
  // a deleted record (which stands where a live one is missing). Entries
  // outside the records are left to the view, which refuses them.
  // `foraDosRegistros`, when given, tells whether some entry lies outside
  // the records (an index that is not incomplete may still not be exact).
  bool incompletos(const QWDefIndices& defs, int32_t n, const std::vector<int32_t>& excluidos,
                   bool* foraDosRegistros = nullptr) const;
  // Whether every permanent index of `defs` is the array it replaced (its
  // reserve, or itself when kept by manter; one entry per live record of a
  // file of `registros` records) with each live record appended since, `registros` to `n` - 1, put in
  // once and nothing else: records appended by some program and placed in
  // the indexes, and no other change. `excluidos` (sorted, each once) is the
  // deleted list now, the same below `registros` as the reserve's was. Then
  // each index is one entry per live record and incompletos says so, with
  // a merge of the two arrays in place of its walk.
  bool apenasAcrescimos(const QWDefIndices& defs, int32_t registros, int32_t n,
                        const std::vector<int32_t>& excluidos) const;
  // Writes index `i` to its file `f` (open for writing) after its array
  // changed from `antes` entries, of which the first `desde` are unchanged:
  // only the rest is written where the file still has `antes` entries, else
  // the whole array. False when a write or a cut fails.
  bool gravar(plat::File& f, int i, std::size_t desde, std::size_t antes) const;

 private:
  std::array<std::vector<int32_t>, kMaximo> listas_, reservas_;
  std::array<std::string, kMaximo> arquivos_;
  std::array<int, kMaximo> incluida_{}, retirada_{};
  std::array<bool, kMaximo> mantida_{};
};
