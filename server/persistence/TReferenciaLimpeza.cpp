#include "server/persistence/TReferenciaLimpeza.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"

namespace {

// From 1899-12-30 to 1970-01-01.
constexpr int64_t kMsAte1970 = 25569LL * 86400000LL;

}  // namespace

TReferenciaLimpeza::TReferenciaLimpeza(plat::Clock& relogio)
    : fRelogio(relogio), fInicio(relogio.now()), fInicioMonotonico(relogio.monotonic()) {}

TReferenciaLimpeza& TReferenciaLimpeza::processo() {
  static TReferenciaLimpeza referencia(plat::Clock::system());
  return referencia;
}

TReferenciaLimpeza::Momento TReferenciaLimpeza::momento(plat::db::Connection& conexao) {
  std::lock_guard trava(fMutex);
  if (!fBase) {
    // The log's moments are local wall times, as the start is: compared as
    // they stand, and read back as milliseconds of that wall time. Only the
    // log counts: its rows carry the moment they were written (the server
    // writes one at least every five minutes while it runs), where messages
    // and runs carry dates given by clients or schedules, which may lie
    // ahead of their writing.
    const auto r = conexao.exec(
        "SELECT (extract(epoch FROM max(data_hora)) * 1000)::bigint FROM tb_log WHERE data_hora < $1::timestamp",
        {plat::formatDateTime("yyyy-mm-dd hh:nn:ss.zzz", fInicio)});
    fBase = r.empty() || r[0][0].isNull() ? fInicio : plat::fromMillis(r[0][0].asInt64() + kMsAte1970);
  }
  Momento m;
  m.agora = fRelogio.now();
  const auto decorrido = fRelogio.monotonic() - fInicioMonotonico;
  const plat::TDateTime estimado = *fBase + static_cast<double>(decorrido.count()) / 86400000.0;
  m.referencia = std::min(m.agora, estimado);
  if (std::abs(m.agora - estimado) > 1)
    m.aviso = "A data do computador (" + plat::dateTimeToStr(m.agora) + ") e a da limpeza do histórico (" +
              plat::dateTimeToStr(estimado) +
              ", o registro mais recente de antes do início do servidor somado ao tempo em execução) diferem em "
              "mais de um dia: a limpeza conta os prazos a partir da mais antiga das duas.";
  return m;
}
