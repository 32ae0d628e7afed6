#pragma once
// The time zone every program of the installation keeps its times in, chosen
// once at start so that a program started by hand, by the monitor or by the
// restore tool shows and stores the same times as one started by run.sh.
//
// applyTimeZoneSetting(confIni) reads `[VORN] FusoHorario` of confIni: a
// zone name of the system's zone database ("America/Sao_Paulo", "UTC"). When
// the key is missing the zone the caller's TZ names is kept; without TZ the
// office's zone, America/Sao_Paulo, is taken. A name that is not a zone of
// the database is reported with a warning and the same fallback applies. The
// choice is put in TZ (children inherit it) and made the C library's.
//
// Call it at the very start of main, before any thread exists and before any
// time is read: it changes the environment. Answers the zone now in force.

#include <filesystem>
#include <string>

namespace plat {

inline constexpr const char* kDefaultTimeZone = "America/Sao_Paulo";

std::string applyTimeZoneSetting(const std::filesystem::path& confIni);

// Whether `name` is a zone of the system's zone database (a plain relative
// name, no "..", with a file under /usr/share/zoneinfo).
bool isKnownTimeZone(const std::string& name);

}  // namespace plat
