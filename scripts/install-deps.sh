#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need.
# Quick when everything is present: apt is only touched for what is missing.
#
#   scripts/install-deps.sh [--fuzz] [--format]
#
#   --fuzz    also clang (14) and its sanitizer runtime, for scripts/fuzz.sh
#   --format  also clang-format, for formatting the sources
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build lld pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # SQLite, only for the record engine's side-by-side benchmark
  libsqlite3-dev
  # Qt widgets, printing and tests (offscreen platform in tests)
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation2
  # Qt's own texts (file dialogs, context menus) in Portuguese
  qt6-translations-l10n
  # display modes under an X server
  libxrandr-dev
  # other programs' windows found and closed by title or process (xcb with its
  # EWMH and ICCCM helpers); the X server their tests and the screenshot
  # suites' second run use, with a window manager
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev xvfb openbox
  # database
  postgresql-15 postgresql-client-15 libpq-dev libpqxx-dev
  # JSON, HTTP, TLS, XML and signatures
  nlohmann-json3-dev libcpp-httplib-dev libboost-dev libcurl4-openssl-dev libssl-dev openssl
  libxml2-dev libxmlsec1-dev libxmlsec1-openssl
  # the command-line verifier the signature tests check against
  xmlsec1
  # independent tools the report pages are checked against: a converter that
  # reads our metafiles and a library that writes pictures our player must play
  emf2svg libemf-dev
  # compression, spreadsheets, PDF
  zlib1g-dev libdynamite-dev libxlsxwriter-dev libpoppler-cpp-dev libqpdf-dev
  # raw print jobs of text-mode reports
  libcups2-dev
  # an independent expander the report files are checked against
  dynamite
  # a second independent codec of the archives' compressed streams (tests and
  # the codec's benchmark)
  libstorm-dev
  # independent readers the PDF exports are checked against
  poppler-utils
  # process helpers used by the scripts; curl for the README's example calls
  procps util-linux curl
  # opens exported documents with the desktop's application
  xdg-utils
  # a decimal-comma locale, so tests prove the numbers never follow the process locale
  locales
  # the zone database the programs take their time zone from
  tzdata
)

for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --format) packages+=(clang-format) ;;
    *) echo "install-deps: unknown option $arg (use --fuzz or --format)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "install-deps: generating the pt_BR.UTF-8 locale"
  $sudo sed -i 's/^# *pt_BR.UTF-8 UTF-8/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
exit 0
