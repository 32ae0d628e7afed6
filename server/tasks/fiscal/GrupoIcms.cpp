/*
 * Looks the group names up in the order listed, so that order, not the document's, decides if
 * several are present.
 */
#include "server/tasks/fiscal/GrupoIcms.h"

#include "platform/xml/Xml.h"

plat::xml::Node grupoIcms(const plat::xml::Node& item) {
  for (const char* nome : {"ICMS00", "ICMS02", "ICMS10", "ICMS15", "ICMS20", "ICMS30", "ICMS40", "ICMS51", "ICMS53",
                           "ICMS60", "ICMS61", "ICMS70", "ICMS90"})
    if (plat::xml::Node grupo = item.findFirst(nome)) return grupo;
  return {};
}
