#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the package that scripts/package.sh made, as a new user meets it:
#  1. its files (every program with its manual page, the desktop files, Debian's documents, no
#     settings file), its dependencies, stripped programs;
#  2. unpacked with dpkg-deb -x, the real program started offscreen with HOME and the XDG
#     folders in a scratch folder: its first start makes the settings folder (0700) and its
#     files, and writes nothing beside the program;
#  3. the window test of the package's build (its libraries have the installed layout): a login
#     opens frmMain and a read from the packaged qt6400-sim shows the temperatures.
#   scripts/check-package.sh [build folder, default build-deb]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}
deb=$(ls "$out"/qt6400k_*.deb)
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# 1. What the package holds.
list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||')
for file in /usr/bin/qt6400k /usr/bin/qt6400-sim /usr/share/applications/qt6400k.desktop \
            /usr/share/icons/hicolor/scalable/apps/qt6400k.svg \
            /usr/share/metainfo/io.github.qt6400k.qt6400k.metainfo.xml \
            /usr/share/doc/qt6400k/copyright /usr/share/doc/qt6400k/changelog.gz; do
  grep -qx "$file" <<<"$list" || fail "the package lacks $file"
done
for program in $(grep '^/usr/bin/.' <<<"$list"); do
  grep -qx "/usr/share/man/man1/${program##*/}.1.gz" <<<"$list" || fail "no manual page for $program"
done
outside=$(grep -vE '^/usr(/bin|/share(/(applications|doc|icons|man|metainfo))?)?(/|$)' <<<"$list" || true)
[ -z "$outside" ] || fail "files outside the expected folders: $outside"
! grep -E '\.(set|key)$' <<<"$list" || fail "the package holds settings files"
depends=$(dpkg-deb -f "$deb" Depends)
for package in qt6-translations-l10n fonts-noto-cjk libqt6widgets6 libqt6serialport6 libqt6network6 libsodium23 \
    libqcustomplot2.1-qt6; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
! file "$root"/usr/bin/* | grep 'not stripped' || fail "programs are not stripped"
tree() { (cd "$root" && find . -printf '%p %m %s %T@\n' | sort); }
before=$(tree)

# 2. A new user's first start of the real program. It stops at the message that says where
#    the settings went; by then every file a login needs is there.
home=$scratch/home
settings=$home/.config/qt6400k
mkdir -p "$home" "$scratch/cwd"
(cd "$scratch/cwd" && exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$root/usr/bin/qt6400k") >"$scratch/program.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ -e "$settings/startlogin.set" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "qt6400k ended at its first start: $(cat "$scratch/program.log")"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

[ "$(stat -c %a "$settings")" = 700 ] || fail "settings folder mode $(stat -c %a "$settings")"
[ "$(od -An -c "$settings/comm.set" | tr -s ' ')" = " 1 , 1 9 2 0 0 \r \n" ] || fail "comm.set: $(od -c "$settings/comm.set")"
cmp -s "$settings/ModSet.set" src/app/ModSet.set.default || fail "ModSet.set is not the shipped default"
for file in login.set startlogin.set; do
  [ -f "$settings/$file" ] || fail "no $file in $settings"
done
[ ! -e "$settings/ports.set" ] || fail "a ports.set was written"
[ -d "$home/.local/share/qt6400k/txt" ] || fail "no serial-number folder"
[ "$before" = "$(tree)" ] || fail "the program wrote beside itself"
[ -z "$(ls -A "$scratch/cwd")" ] || fail "the program wrote into its working folder"

# 3. The installed layout's window, driven against the packaged simulator.
QT_QPA_PLATFORM=offscreen QT6400_SIM="$root/usr/bin/qt6400-sim" \
  timeout 120 "$out/tests/install/tst_installedlayout"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$out" --output-on-failure --no-tests=error \
  -E tst_installedlayout
echo "check-package: $deb passed"
