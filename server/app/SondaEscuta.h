#pragma once
// Why the HTTP server could not listen: the address and port are tried once
// more, the way the server binds them, and the system's answer is told in the
// operator's words together with the setting to change.

#include <filesystem>
#include <string>

// Empty when the address and port can be bound now. Otherwise one sentence
// naming the reason (in use, refused, not an address of this machine) and the
// conf.ini key of `pastaConf` to change.
std::string motivoEscutaRecusada(const std::string& endereco, int porta, const std::filesystem::path& pastaConf);
