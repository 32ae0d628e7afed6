#pragma once
// A variable set for the length of a scope: FlagRestore gives the variable a
// value and puts the previous one back when the scope ends, by return or by
// exception. It replaces the set / try / catch-restore-rethrow / restore
// pattern around code that must run with a switch turned on or off.
//
//   plat::FlagRestore semPerguntas(semPerguntas_, true);
//   ReindexaBD(false, false);  // runs with the switch on, restored afterwards
//
// The variable must outlive the object. Nesting is fine: each level restores
// what it found. Not thread-safe beyond the variable's own rules.
#include <utility>

namespace plat {

template <typename T>
class [[nodiscard]] FlagRestore {
 public:
  template <typename U>
  FlagRestore(T& variable, U&& value)
      : variable_(variable), previous_(std::exchange(variable, std::forward<U>(value))) {}
  ~FlagRestore() { variable_ = std::move(previous_); }
  FlagRestore(const FlagRestore&) = delete;
  FlagRestore& operator=(const FlagRestore&) = delete;

 private:
  T& variable_;
  T previous_;
};

template <typename T, typename U>
FlagRestore(T&, U&&) -> FlagRestore<T>;

}  // namespace plat
