#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the two packages that scripts/package.sh made, as a new user meets them:
#  1. their files (every program with its manual page in the package of the program, the
#     desktop files in qt6400k, the unit and example configuration in qt6400k-tools, Debian's
#     documents in each, no settings file), their dependencies (qt6400k-tools: no widget, GUI
#     or font package), stripped programs, the service's unit (systemd-analyze verify, and
#     systemd-analyze security at 2.0 or below) and example configuration;
#  2. both unpacked with dpkg-deb -x into one folder, the real program started offscreen with
#     HOME and the XDG folders in a scratch folder: its first start makes the settings folder
#     (0700) and its files, and writes nothing beside the program;
#  3. the window test of the package's build (its libraries have the installed layout): a login
#     opens frmMain and a read from the packaged qt6400-sim shows the temperatures.
# scripts/check-nspawn.sh installs them in a booted clean root.
#   scripts/check-package.sh [build folder, default build-deb]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}
desktop_deb=$(ls "$out"/qt6400k_*.deb)
tools_deb=$(ls "$out"/qt6400k-tools_*.deb)
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# 1. What each package holds.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'; }
holds() {
  local deb=$1 list
  shift
  list=$(contents "$deb")
  for file in "$@"; do
    grep -qx "$file" <<<"$list" || fail "$(basename "$deb") lacks $file"
  done
  for program in $(grep '^/usr/bin/.' <<<"$list"); do
    grep -qx "/usr/share/man/man1/${program##*/}.1.gz" <<<"$list" || fail "no manual page for $program in $(basename "$deb")"
  done
  outside=$(grep -vE '^/usr(/bin|/lib(/systemd(/system)?)?|/share(/(applications|doc|icons|man|metainfo))?)?(/|$)' <<<"$list" || true)
  [ -z "$outside" ] || fail "files outside the expected folders in $(basename "$deb"): $outside"
  ! grep -E '\.(set|key)$' <<<"$list" || fail "$(basename "$deb") holds settings files"
}
holds "$desktop_deb" /usr/bin/qt6400k /usr/share/man/man1/qt6400k.1.gz /usr/share/applications/qt6400k.desktop \
  /usr/share/icons/hicolor/scalable/apps/qt6400k.svg /usr/share/metainfo/io.github.qt6400k.qt6400k.metainfo.xml \
  /usr/share/doc/qt6400k/copyright /usr/share/doc/qt6400k/changelog.gz
holds "$tools_deb" /usr/bin/qt6400-sim /usr/bin/qt6400ctl /usr/bin/qt6400d \
  /usr/lib/systemd/system/qt6400d.service /usr/share/doc/qt6400k-tools/examples/qt6400d.toml \
  /usr/share/man/man5/qt6400d.toml.5.gz /usr/share/doc/qt6400k-tools/copyright \
  /usr/share/doc/qt6400k-tools/changelog.gz
for file in /usr/bin/qt6400ctl /usr/bin/qt6400d /usr/bin/qt6400-sim /usr/lib/systemd/system/qt6400d.service; do
  ! contents "$desktop_deb" | grep -qx "$file" || fail "both packages hold $file"
done

depends() {
  local deb=$1 field
  shift
  field=$(dpkg-deb -f "$deb" Depends)
  for package in "$@"; do
    grep -qE "(^|, )$package( |,|$)" <<<"$field" || fail "$(basename "$deb") Depends lacks $package: $field"
  done
}
depends "$desktop_deb" qt6-translations-l10n fonts-noto-cjk libqt6widgets6 libqt6serialport6 libqt6network6 \
  libsodium23 libqcustomplot2.1-qt6
depends "$tools_deb" libqt6core6 libqt6serialport6 libqt6network6 libmosquitto1 libtomlplusplus3
! dpkg-deb -f "$tools_deb" Depends Recommends | grep -E 'libqt6(widgets|gui|printsupport|opengl)6|qcustomplot|fonts-|translations' \
  || fail "qt6400k-tools pulls in a desktop package"
[ "$(dpkg-deb -f "$desktop_deb" Recommends)" = qt6400k-tools ] || fail "qt6400k does not recommend qt6400k-tools"
for script in postinst prerm postrm; do
  dpkg-deb --ctrl-tarfile "$tools_deb" | tar -t | grep -qx "./$script" || fail "qt6400k-tools has no $script"
done

root=$scratch/root
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -x "$tools_deb" "$root"
! file "$root"/usr/bin/* | grep 'not stripped' || fail "programs are not stripped"

# The service's unit as systemd reads it, and its example configuration as the service does.
unit=$root/usr/lib/systemd/system/qt6400d.service
for key in DynamicUser=yes SupplementaryGroups=dialout StateDirectory=qt6400d LogsDirectory=qt6400d \
           ConfigurationDirectory=qt6400k Restart=on-failure RestartPreventExitStatus=64 \
           ProtectSystem=strict ProtectHome=yes NoNewPrivileges=yes DevicePolicy=closed \
           ConditionPathExists=/etc/qt6400k/qt6400d.toml; do
  grep -qx "$key" "$unit" || fail "qt6400d.service lacks $key"
done
# A failed ExecStartPre= is restarted whatever RestartPreventExitStatus= says.
! grep -q '^ExecStartPre=' "$unit" || fail "qt6400d.service checks its file in ExecStartPre="
if command -v systemd-analyze >/dev/null; then
  # The unpacked program in the place of the installed one, which verify wants to find.
  mkdir -p "$scratch/unit"
  sed "s|/usr/bin/qt6400d|$root/usr/bin/qt6400d|g" "$unit" >"$scratch/unit/qt6400d.service"
  systemd-analyze verify --man=no "$scratch/unit/qt6400d.service" \
    || fail "systemd-analyze verify qt6400d.service failed"
  systemd-analyze security --offline=true --threshold=20 "$scratch/unit/qt6400d.service" >"$scratch/security" \
    || fail "qt6400d.service is exposed above 2.0: $(tail -1 "$scratch/security")"
  echo "check-package: $(tail -1 "$scratch/security")"
fi
"$root/usr/bin/qt6400d" --check --config "$root/usr/share/doc/qt6400k-tools/examples/qt6400d.toml" >/dev/null \
  || fail "the example configuration does not pass qt6400d --check"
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
echo "check-package: $(basename "$desktop_deb") and $(basename "$tools_deb") passed"
