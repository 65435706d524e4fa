#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB over the preset default), installs it
# with dpkg, runs the installed ddhost from PATH, checks the component's
# registration, removes the package and checks that it left nothing behind.
# It changes the system, so it runs only as root (CI's fresh machine); a
# developer's ordinary run skips it.
set -euo pipefail
cd "$(dirname "$0")/.."
package=kvx-corvan51
registry=/var/lib/kvx/registry

if [ "$(id -u)" != 0 ]; then
  echo "package-test: skipped: installing a package needs root (CI runs this as root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  echo "package-test: $package is installed already; remove it first (dpkg -r $package)" >&2
  exit 1
fi
if command -v ddhost >/dev/null; then
  echo "package-test: another ddhost is on the PATH ($(command -v ddhost)); not testing over it" >&2
  exit 1
fi

KVX_WITH_TESTS=1 KVX_WITH_PACKAGE=1 scripts/install-deps.sh
scripts/configure.sh default
cmake --build --preset default -j"$(nproc)" --target ddhost kvx-regsvr kvx_manpage
rm -rf build/package
cpack -G DEB --config build/default/CPackConfig.cmake -B build/package >/dev/null
deb=$(ls build/package/${package}_*.deb)
echo "package-test: built $deb"

fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}
installed=0
cleanup() { if [ "$installed" = 1 ]; then dpkg -P "$package" >/dev/null 2>&1 || true; fi; }
trap cleanup EXIT

dpkg -i "$deb" >/dev/null
installed=1
mapfile -t files < <(dpkg -L "$package")

# ddhost from the PATH, from another folder, finds the installed component.
[ "$(command -v ddhost)" = /usr/bin/ddhost ] || fail "ddhost is not /usr/bin/ddhost"
out=$(cd / && ddhost identity) || fail "ddhost identity failed"
grep -q "Corvan / 51" <<<"$out" || fail "ddhost identity does not show the device: $out"
grep -q "KVXBRN_V11430301" <<<"$out" || fail "ddhost identity does not show the component: $out"
component=$(printf '%s\n' "${files[@]}" | grep -E '/kvx/KVXBRN_V11430301(\.so)?$') || fail "no component in the package"
for doc in ddhost.md registration.md; do
  printf '%s\n' "${files[@]}" | grep -q "/usr/share/doc/$package/$doc" || fail "$doc is not installed"
done
printf '%s\n' "${files[@]}" | grep -q '^/usr/share/man/man1/ddhost\.1' || fail "no man page"

# Registered on installation: the three files, naming the installed library.
for f in "classes/{2F4073D3-AE11-4A54-82E0-F108FF259116}.ini" \
  "classes/{97B02A5B-649B-4CF1-B89E-A83477DFAEC2}.ini" \
  "typelib/{387AAC53-32FE-4E41-A841-B46BBC1B1450}.ini"; do
  grep -qx "Library=$component" "$registry/$f" || fail "$registry/$f does not name $component"
done

dpkg -r "$package" >/dev/null
installed=0
for f in "${files[@]}"; do
  if [ -f "$f" ] || [ -L "$f" ]; then fail "$f is left after removal"; fi
done
[ ! -e "$registry" ] || fail "$registry is left after removal: $(find "$registry")"
hash -r
if command -v ddhost >/dev/null; then fail "ddhost is still on the PATH"; fi
dpkg -P "$package" >/dev/null  # the record dpkg keeps for the removal scripts
echo "package-test: $package installs, registers the component, runs ddhost from the PATH, unregisters and removes cleanly"
