#pragma once
// Tells a libxml2 parser, before it reads anything, the encoding the count
// decided (MarkupCounter::encoding()), so that neither the text's first
// bytes nor its declaration change it. Only this folder's .cpp files include
// it.

struct _xmlParserCtxt;

namespace plat::xml {

// False when libxml2 has no converter for `encoding`. UTF-8, libxml2's own,
// is read without one: through a converter libxml2 refuses texts past 10 MB.
bool readIn(_xmlParserCtxt* ctxt, const char* encoding);

}  // namespace plat::xml
