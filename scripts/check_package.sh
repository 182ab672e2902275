#!/usr/bin/env bash
# Builds the Debian package from a finished build directory and checks it as a new user would
# meet it: its files and dependencies, both manual pages rendered without a warning, the
# desktop entry validated, apt able to install it, and the unpacked program running against
# the simulated instrument from an empty directory with a home of its own.
#
#   scripts/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/orvante_package_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

rm -f "$build"/orvante_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$build"/orvante_*.deb)
[ -f "${debs[0]}" ] || fail "no orvante_*.deb in $build"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The files a user needs.
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files.txt"
for f in ./usr/bin/orvante ./usr/bin/tekscope-sim \
         ./usr/share/orvante/DRIVERS.LST ./usr/share/orvante/TDS210.DRV \
         ./usr/share/orvante/TDS224.DRV ./usr/share/orvante/LOGO.ZGR \
         ./usr/share/orvante/TEKSCOPE.ZGR ./usr/share/orvante/stop.zgr \
         ./usr/share/orvante/warn.zgr \
         ./usr/share/man/man1/orvante.1.gz ./usr/share/man/man1/tekscope-sim.1.gz \
         ./usr/share/applications/orvante.desktop \
         ./usr/share/icons/hicolor/72x72/apps/orvante.png \
         ./usr/share/icons/hicolor/256x256/apps/orvante.png \
         ./usr/share/doc/orvante/README.md; do
  grep -qxF "$f" "$work/files.txt" || fail "the package lacks $f"
done
# Every asset of the source tree is in the package (README files excepted).
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for asset in "$src"/assets/*; do
  name=$(basename "$asset")
  case "$name" in README*) continue ;; esac
  grep -qxF "./usr/share/orvante/$name" "$work/files.txt" || fail "the package lacks asset $name"
done
# Nothing of the build or the tests.
if grep -E '(gtest|_tests|bench|fuzz|picgen|sealtool|icongen)' "$work/files.txt"; then
  fail "the package holds build or test files"
fi

# The run-time dependencies come from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libsdl2 libpng libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

# Unpacked as dpkg would, then checked with the system's own tools.
dpkg-deb -x "$deb" "$work/root"
for page in orvante tekscope-sim; do
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" \
    >"$work/$page.txt" 2>"$work/$page.err"
  [ ! -s "$work/$page.err" ] || { cat "$work/$page.err"; fail "man -l $page.1 warns"; }
  grep -q "EXIT STATUS" "$work/$page.txt" || fail "$page.1 has no EXIT STATUS section"
done
desktop-file-validate "$work/root/usr/share/applications/orvante.desktop" ||
  fail "desktop-file-validate rejects orvante.desktop"
cmp -s "$work/root/usr/bin/orvante" "$build/run/orvante" ||
  fail "the packaged orvante is not the sealed executable"

# apt resolves and would install it (a dry run: the machine's packages stay as they are).
apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install it"; }

# The unpacked program runs from an empty directory and sets up the user's directory.
mkdir -p "$work/start" "$work/home"
printf 'wait 40\nscreenshot shot.png\nkey Esc\nkey Y\n' >"$work/start/s.txt"
[ "$("$work/root/usr/bin/orvante" --version)" = "orvante $(dpkg-deb -f "$deb" Version)" ] ||
  fail "orvante --version does not give the package's version"
(cd "$work/start" && HOME="$work/home" XDG_DATA_HOME= timeout 60 "$work/root/usr/bin/orvante" \
   --sim --sim-unpaced --headless --script s.txt >"$work/run.log" 2>&1 </dev/null) ||
  { cat "$work/run.log"; fail "the packaged orvante did not end normally"; }
user="$work/home/.local/share/orvante"
grep -qF "Working directory: $user" "$work/run.log" || { cat "$work/run.log"; fail "no working directory line"; }
[ -f "$user/DRIVERS.LST" ] && [ -d "$user/DOC" ] && [ -f "$user/ORVANTE.CFG" ] ||
  fail "the per-user directory was not set up"
[ -s "$work/start/shot.png" ] || fail "no screenshot"
echo "package check passed"
