#!/usr/bin/env bash
# An installation made with `cmake --install` (as run.sh makes it) keeps its
# settings and secrets when it is installed over, and needs nothing of the
# build tree: no program or library of it refers to the build folder, every
# library resolves inside the installation, and the programs start from there.
#
#   test-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
inst=$tmp/instalacao
mkdir -p "$inst"
printf '[VORN]\r\nPort=18211\r\n' >"$inst/conf.ini"
(umask 077; printf 'senha_inicial_admin=segredo\n' >"$inst/secrets.conf")
cp -p "$inst/conf.ini" "$tmp/conf.ini"
cp -p "$inst/secrets.conf" "$tmp/secrets.conf"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Twice: the second stands for a rebuild installed over a running installation.
for i in 1 2; do
  cmake --install "$build" --prefix "$inst" >/dev/null
  cmp -s "$inst/conf.ini" "$tmp/conf.ini" || fail "install $i changed conf.ini"
  cmp -s "$inst/secrets.conf" "$tmp/secrets.conf" || fail "install $i changed secrets.conf"
  [ "$(stat -c %a "$inst/secrets.conf")" = 600 ] || fail "install $i changed the mode of secrets.conf"
done

for p in DireruziVorn WebServiceVorn ServicoSat VornMonitor VornBackup VornRestore ExtratorTextoPdf; do
  [ -x "$inst/$p" ] || fail "$p not installed"
done
[ -f "$inst/tableDefs" ] || fail "definition files not installed"
ls "$inst"/estruturas/*.estrutura >/dev/null 2>&1 || fail "structure files not installed"

# Nothing installed names the build tree, and every library resolves.
while IFS= read -r -d '' f; do
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$f has a run path into the build tree"
  fi
  deps=$(env -u LD_LIBRARY_PATH ldd "$f" 2>&1) || fail "ldd $f: $deps"
  if grep -q 'not found' <<<"$deps"; then fail "$f: a library is not found: $deps"; fi
  if grep -qF "$build" <<<"$deps"; then fail "$f loads a library from the build tree: $deps"; fi
done < <(find "$inst" -maxdepth 2 -type f \( -perm -u+x -o -name '*.so*' \) -print0)

# The headless companions start from the installation (and say what they take).
for p in VornMonitor WebServiceVorn ServicoSat; do
  env -u LD_LIBRARY_PATH "$inst/$p" --help >/dev/null 2>&1 || fail "$p --help from the installation failed"
done
echo "installation in $inst: settings and secrets kept, nothing refers to $build"
