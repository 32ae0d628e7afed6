#pragma once
// The library's chart: a table of up to 16 comparison series by up to 48
// items, painted as grouped bars, lines or a pie, with a value axis rounded
// to a short number. Not bound to a data source: the program fills the table
// through Valores and calls Atualiza.
//
// The frame and grid lines invert the pixels under them and the pen draws in
// "not merge" mode; Qt honours those raster operations only on raster paint
// devices, so every paint draws the whole chart into an image (Renderizar)
// and shows it. Main thread only.
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

class QPainter;

enum QWGrafType { gtLines, gtBar, gtPie };

class QWGrafico : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MaxCompara = 16;
  static constexpr int MaxItems = 48;
  static constexpr int MaxTicks = 50;

  // 260 × 200, the smallest size it keeps.
  explicit QWGrafico(QWidget* owner = nullptr);

  // Windows colour values (0x00BBGGRR). Each setter stores and repaints.
  uint32_t CorFundo() const { return corFundo_; }
  void SetCorFundo(uint32_t c);
  uint32_t CorFundoGeral() const { return corFundoGeral_; }
  void SetCorFundoGeral(uint32_t c);
  bool Borda() const { return borda_; }
  void SetBorda(bool v);
  QWGrafType Tipo() const { return tipo_; }
  void SetTipo(QWGrafType t);
  bool LabelLeft() const { return labelLeft_; }
  void SetLabelLeft(bool v);
  bool LabelLeftGrid() const { return labelLeftGrid_; }
  void SetLabelLeftGrid(bool v);
  bool LabelBottom() const { return labelBottom_; }
  void SetLabelBottom(bool v);
  bool LabelBottomGrid() const { return labelBottomGrid_; }
  void SetLabelBottomGrid(bool v);
  int NumCompara() const { return numCompara_; }
  int NumItems() const { return numItems_; }
  // 1 to 16 (1 to 48), else plat::Exception with the control's name and the
  // old value kept; a new count clears the table and repaints.
  void SetNumCompara(int n);
  void SetNumItems(int n);

  // One cell of the table (Compara 1..NumCompara, Item 1..NumItems, else
  // plat::Exception and nothing changes). With NumItems 1 the comparisons
  // are the items: colour and label of Compara, value Compara of series 1.
  // No repaint.
  void Valores(uint32_t cor, const std::string& label, int Compara, int Item, double valor);
  void LimpaValores();
  void Inicia() { LimpaValores(); }
  void Atualiza() { update(); }

  // Over 0 and all 16 × 48 values.
  double MaiorValor() const;
  double MenorValor() const;
  double MaiorValorAbs() const;
  double SomaValores() const;
  // The height of the value scale: the range with its lower digits dropped,
  // rounded up from 4 ("85" gives 90, "1234" gives 1200).
  double DefineRoundValMax() const;
  // Walks `count` pixels clockwise along the border of the rectangle from
  // the middle of its top edge, turning at the corners.
  static void SomaPontos(int left, int top, int right, int bottom, int& x, int& y, int count);

  // The whole chart as the next paint shows it.
  QImage Renderizar() const;
  // The label of a pie slice: its legend, "=", and its share of the total in
  // percent with two decimals and the decimal comma.
  static std::string TextoFatia(const std::string& legenda, double parte, double total);
  // The face the slices' labels are drawn in.
  static QFont FonteFatias();

  // The value-axis ticks of the last bar or line paint.
  int NumTicks() const { return numTicks_; }
  double TickValor(int i) const { return tickValor_[static_cast<std::size_t>(i)]; }
  int TickY(int i) const { return tickY_[static_cast<std::size_t>(i)]; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  struct Serie {
    uint32_t cor = 0;
    std::array<double, MaxItems> valores{};
  };

  void desenhar(QPainter& p) const;
  void desenharBarrasLinhas(QPainter& p, int L, int T, int R, int B) const;
  void desenharPizza(QPainter& p, int L, int T, int R, int B) const;
  // Groups and values per group, with the one-item chart transposed.
  int grupos() const;
  int porGrupo() const;
  double valor(int g, int k) const;  // 1-based
  uint32_t corSerie(int i) const;    // 1-based, 1 to 48

  uint32_t corFundo_;
  uint32_t corFundoGeral_ = 0x00FFFFFF;
  bool borda_ = true;
  QWGrafType tipo_ = gtBar;
  bool labelLeft_ = true;
  bool labelLeftGrid_ = true;
  bool labelBottom_ = true;
  bool labelBottomGrid_ = false;
  int numCompara_ = 6;
  int numItems_ = 1;
  std::array<Serie, MaxCompara> series_{};
  // Colours of items 17 to 48 of a one-comparison chart or pie (the series
  // hold the first 16).
  std::array<uint32_t, MaxItems> coresItens_{};
  std::array<std::string, MaxItems> labels_;
  // Written while painting, which is const to the table.
  mutable std::array<double, MaxTicks> tickValor_{};
  mutable std::array<int, MaxTicks> tickY_{};
  mutable int numTicks_ = 0;
};
