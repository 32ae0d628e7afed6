#pragma once
// The secrets file: passwords, keys and fixed texts that must never sit in the
// source, in conf.ini or in a log. One "name=value" per line (UTF-8); lines
// starting with '#' and blank lines are kept but ignored; names compare
// without regard to ASCII case.
//
// Its path is set once in main (setPath); until then it is the file named by
// the environment variable VORN_SECRETS_FILE, else "secrets.conf" beside the
// executable. The file must belong to the process's user and be readable by
// nobody else (mode 0600 or stricter): otherwise reading it fails, so a secret
// that leaked into a world-readable file is never used silently. It must be a
// regular file (a link to one is followed) of at most 8 MiB.
//
// Thread-safe. Values are re-read when the file changes on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat::secrets {

void setPath(const std::filesystem::path& file);
std::filesystem::path path();

// The value, or empty when the file or the name is missing. Throws
// plat::Exception when the file's permissions are too open or it can't be read.
std::optional<std::string> get(std::string_view name);

// As get, but a missing value is an error naming the secret (never its value).
std::string require(std::string_view name);

// Sets a value, keeping every other line; the file is replaced atomically and
// created with mode 0600. A value may not hold a line break.
void put(std::string_view name, std::string_view value);

}  // namespace plat::secrets
