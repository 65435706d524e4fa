#!/usr/bin/env bash
# Installs the Debian packages the build needs, if any is missing: those of
# ddhost and the component alone (scripts/main.sh), and with KVX_WITH_TESTS=1
# those of the tests and benchmarks and the compiler cache too.
set -euo pipefail
packages=(cmake g++ ninja-build pkg-config nlohmann-json3-dev libcli11-dev libssl-dev libpng-dev zlib1g-dev libpcap-dev
  libcpp-httplib-dev)
# GoogleTest and Google Benchmark; ccache keeps CI's and a developer's
# compiled objects for the next build (the presets use it when installed).
if [ "${KVX_WITH_TESTS:-0}" = 1 ]; then packages+=(libgtest-dev libgmock-dev libbenchmark-dev ccache); fi
# clang and its sanitizer and libFuzzer runtimes (the preset asan).
if [ "${KVX_WITH_CLANG:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev); fi
if [ "${KVX_WITH_FORMAT:-0}" = 1 ]; then packages+=(clang-format); fi
# cpack's Debian packages: dpkg-shlibdeps (dpkg-dev) and file.
if [ "${KVX_WITH_PACKAGE:-0}" = 1 ]; then packages+=(dpkg-dev file); fi
# The browser tests of `ddhost web`: headless Chromium, driven from node
# (playwright-core from npm, pointed at /usr/bin/chromium).
# A node that came with its own npm (not Debian's) is kept as it is.
if [ "${KVX_WITH_BROWSER:-0}" = 1 ]; then
  packages+=(chromium fonts-dejavu-core)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
