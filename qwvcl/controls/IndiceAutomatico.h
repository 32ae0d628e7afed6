#pragma once
// Once open, a data source whose table has no index named after its key
// field adds one in memory (named after the key field, or "CCAuto" without
// one) and names it as its index. For the lists and their dialogs that is the
// record order, not an index the user chose.
#include <string>

class QWDataSource;
class QWDefineIndices;
class QWTable;

namespace qwvcl {

// True for that in-memory index.
bool ehIndiceAutomatico(const QWTable& t, const QWDefineIndices& d);
// The data source's index name; empty for none or the automatic one.
std::string indiceEmVigor(const QWDataSource& ds);

}  // namespace qwvcl
