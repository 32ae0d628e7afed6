/*
 * Keeps one program-wide set of window factories, created on first use and replaced whole.
 */
#include "qwvcl/report/JanelasRelatorio.h"

#include <utility>

namespace {

JanelasRelatorio& janelas() {
  static JanelasRelatorio j;
  return j;
}

}  // namespace

void setJanelasRelatorio(JanelasRelatorio novas) { janelas() = std::move(novas); }

const JanelasRelatorio& janelasRelatorio() { return janelas(); }
