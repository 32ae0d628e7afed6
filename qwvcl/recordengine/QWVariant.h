#pragma once
// The value a field read gives and a field store takes: empty, a boolean, an
// integer, a double or a text (UTF-8). Integer reads keep the field's width
// and signedness in the number itself (a one-byte code 200 reads as -56).
#include <cstdint>
#include <string>

class QWVariant {
 public:
  enum Tipo { Vazio, Booleano, Inteiro, Real, Texto };

  QWVariant() = default;
  QWVariant(bool v) : tipo_(Booleano), inteiro_(v ? 1 : 0) {}
  QWVariant(int v) : tipo_(Inteiro), inteiro_(v) {}
  QWVariant(int64_t v) : tipo_(Inteiro), inteiro_(v) {}
  QWVariant(double v) : tipo_(Real), real_(v) {}
  QWVariant(const char* v) : tipo_(Texto), texto_(v) {}
  QWVariant(std::string v) : tipo_(Texto), texto_(std::move(v)) {}

  Tipo tipo() const { return tipo_; }
  bool vazio() const { return tipo_ == Vazio; }
  // The value as the desktop programs' runtime shows it: integers in decimal,
  // doubles in their shortest form with a decimal comma, booleans "True" or
  // "False", empty as an empty text.
  std::string texto() const;
  // Integers and booleans as they are, doubles truncated, texts read as a
  // whole integer (0 when they are none).
  int64_t inteiro() const;
  double real() const;

  bool operator==(const QWVariant& o) const;

 private:
  Tipo tipo_ = Vazio;
  int64_t inteiro_ = 0;
  double real_ = 0;
  std::string texto_;
};
