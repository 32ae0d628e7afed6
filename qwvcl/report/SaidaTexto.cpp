/*
 * Hands a finished text stream to a CUPS queue as a single raw document. The calls go in a fixed
 * order: create the job, start the document, write the bytes, finish it. A refusal on the way
 * cancels the job already created and raises the reason.
 */
#include "qwvcl/report/SaidaTexto.h"

#include <cups/cups.h>

#include "platform/base/Exception.h"

void SaidaTextoCups::entregar(const std::string& bytes) {
  auto falha = [this] {
    return plat::Exception("Erro enviando relat\u00f3rio para a impressora '" + fila_ + "': " + cupsLastErrorString());
  };
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila_.c_str(), titulo_.c_str(), 0, nullptr);
  if (job == 0) throw falha();
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila_.c_str(), job, titulo_.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    cupsCancelJob(fila_.c_str(), job);
    throw falha();
  }
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    // The exception is built before the clean-up, because the calls that follow can replace the
    // last CUPS error.
    const plat::Exception e = falha();
    cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str());
    cupsCancelJob(fila_.c_str(), job);
    throw e;
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str()) != IPP_STATUS_OK) throw falha();
}
