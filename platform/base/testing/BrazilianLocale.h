#pragma once
// For tests of number<->text conversions: the whole C locale set to the
// office's pt_BR.UTF-8 (decimal comma, thousands point) for the object's
// lifetime, as a Qt program has it once QApplication read LANG, then put back
// as it was. The locale is process-wide: use it only in a test's own process,
// while no other thread converts numbers.

#include <clocale>
#include <string>

namespace plat::test {

class BrazilianLocale {
 public:
  BrazilianLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
  }
  ~BrazilianLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  BrazilianLocale(const BrazilianLocale&) = delete;
  BrazilianLocale& operator=(const BrazilianLocale&) = delete;

  // False when the locale is not installed (scripts/install-deps.sh
  // generates it); tests should fail then, not pass without proving anything.
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace plat::test
