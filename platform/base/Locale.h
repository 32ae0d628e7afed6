#pragma once
// The C library's locale in our programs. Qt's application object calls
// setlocale(LC_ALL, "") on Linux, so under the office's LANG=pt_BR.UTF-8 the
// C library would print and read numbers with a decimal comma. Our own
// conversions never ask the C library's locale (they use std::to_chars and
// std::from_chars); this puts the numeric part back to "C" as well, for any
// library code that does.

namespace plat {

// Sets LC_NUMERIC to "C", leaving the other categories (character classes,
// collation, messages, time names) as the environment chose. Call it in main
// right after creating the Qt application object, before the program starts
// threads of its own: setlocale is not safe while other threads use the locale.
void restoreNumericLocale();

}  // namespace plat
