/*
 * Gives the C library its decimal point back.
 */
#include "platform/base/Locale.h"

#include <clocale>

namespace plat {

void restoreNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace plat
