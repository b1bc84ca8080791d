#!/usr/bin/env bash
# Package check: builds the .deb and .tar.gz with package.sh, checks them with lintian,
# desktop-file-validate, appstreamcli and man, extracts the .deb into a temporary root, runs the
# game's --version from there, and on a private Xvfb starts it through its desktop entry and
# quits it with Esc into a launcher that records the hand-off (its settings in a folder of the
# check's own).
#
# Usage: check-package.sh SOURCE_DIR
# Exit status: 0 when every check passed, 1 otherwise. Needs the tools test.sh installs
# (lintian, desktop-file-utils, appstream, man-db, dpkg-dev, file, libgtk-3-bin, python3-gi,
# xvfb, xauth, xdotool, x11-utils, imagemagick).
set -u
ROOT=$(cd "${1:?usage: check-package.sh SOURCE_DIR}" && pwd)

# Lintian warnings this package is allowed to keep, each with the reason. Empty: none is kept.
# Form: "tag: why".
LINTIAN_KEPT=()
# AppStream issues demoted to information, each with the reason.
#   cid-desktopapp-is-not-rdns: the id follows a reverse domain name once the project has a
#   domain of its own; today it is the plain name that the desktop entry and the icon also use.
APPSTREAM_OVERRIDES=(--override=cid-desktopapp-is-not-rdns=info)
ICON_SIZES=(16 22 24 32 48 64 128 256)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
die() {
  fail "$*"
  exit 1
}
section() { printf '\n--- %s ---\n' "$*"; }

for tool in lintian desktop-file-validate appstreamcli man dpkg-deb dpkg-parsechangelog file \
            gtk-launch xvfb-run xdotool xprop convert readelf; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (./test.sh installs it)"
done
PYTHON=/usr/bin/python3  # Debian's own, where python3-gi lives (not a python3 found earlier on PATH)
"$PYTHON" -c 'import gi' 2>/dev/null || die "python3-gi is missing (./test.sh installs it)"

work=$(mktemp -d /tmp/zp-package-XXXXXX)
# shellcheck disable=SC2317  # cleanup runs from the EXIT trap
cleanup() {
  # A game the menu check started and left running: ended by its id, if it is still that game.
  if [ -s "$work/game.pid" ]; then
    local pid
    pid=$(cat "$work/game.pid")
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/root/usr/games/zephorandule" ] && kill "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

section "package.sh"
"$ROOT/package.sh" || die "package.sh failed"
shopt -s nullglob
debs=("$ROOT"/build/package/packages/*.deb)
tgzs=("$ROOT"/build/package/packages/*.tar.gz)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || die "expected one .deb in build/package/packages, found ${#debs[@]}"
[ ${#tgzs[@]} -eq 1 ] || die "expected one .tar.gz in build/package/packages, found ${#tgzs[@]}"
deb=${debs[0]}
tgz=${tgzs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "zephorandule_${version}_${arch}.deb" ] || fail "the .deb is named $(basename "$deb")"

section "control fields"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Priority Installed-Size Depends
field_is() {
  local got
  got=$(dpkg-deb -f "$deb" "$1")
  [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
}
field_is Package zephorandule
field_is Section games
field_is Priority optional
dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[^@<> ]+>$' ||
  fail "Maintainer is not 'Name <address>'"
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "the Description has no extended part"
# Every library the game links against or loads must come from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/games/zephorandule >"$work/exe"
LDCONFIG=$(command -v ldconfig || echo /sbin/ldconfig)
# SDL is no NEEDED entry: the game loads it by name when a window opens (src/host/sdl/sdl_library.h).
loaded=$(strings -a "$work/exe" | grep -E '^libSDL2-2\.0\.so\.[0-9]+$' | sort -u)
[ -n "$loaded" ] || fail "the game names no SDL library to load"
for soname in $(readelf -d "$work/exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') $loaded; do
  path=$("$LDCONFIG" -p | awk -v s="$soname" '$1 == s && /x86-64|64bit/ { print $NF; exit }')
  [ -n "$path" ] || path=$("$LDCONFIG" -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
  [ -n "$path" ] || { fail "$soname: not found on this system"; continue; }
  owner=""
  # dpkg knows a file by the path its package ships it at: with or without /usr, link or target.
  for p in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then
    fail "$soname ($path): no package owns it"
  elif ! printf '%s\n' "$depends" | sed 's/[,|]/\n/g' | sed 's/^ *//; s/ .*//' | grep -Fxq "$owner"; then
    fail "$soname comes from $owner, which Depends does not name"
  else
    echo "$soname: from $owner, which Depends names"
  fi
done

# The figures the README points to, measured from the package itself.
echo "figures: $(basename "$deb"): $(( ($(stat -c %s "$deb") + 500) / 1000 )) KB, $(dpkg-deb -f "$deb" Installed-Size) KiB installed; Depends: $depends"

section "lintian"
# Lintian warns when it runs as root, so as root it runs as nobody over a copy it can read.
mkdir -p "$work/lintian"
cp "$deb" "$work/lintian/"
lint=(lintian --info --pedantic "$work/lintian/$(basename "$deb")")
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  chown -R nobody "$work/lintian" && chmod 755 "$work"
  # From its own folder: the one the test runs in may be closed to nobody (a private clone).
  (cd "$work/lintian" && runuser -u nobody -- env HOME="$work/lintian" TMPDIR="$work/lintian" "${lint[@]}") >"$work/lintian.out" 2>&1
else
  "${lint[@]}" >"$work/lintian.out" 2>&1
fi
lint_status=$?
if [ -s "$work/lintian.out" ]; then cat "$work/lintian.out"; else echo "(no output: no error, warning, info or pedantic tag)"; fi
[ "$lint_status" -eq 0 ] || fail "lintian exited with $lint_status"
grep -q '^E: ' "$work/lintian.out" && fail "lintian reports errors"
while read -r tag; do
  kept=no
  for k in "${LINTIAN_KEPT[@]+"${LINTIAN_KEPT[@]}"}"; do [ "${k%%:*}" = "$tag" ] && kept=yes; done
  [ "$kept" = yes ] || fail "lintian warning $tag is not among the kept ones"
done < <(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' "$work/lintian.out" | sort -u)

section "contents"
root="$work/root"
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
expected=(usr/games/zephorandule
          usr/share/applications/zephorandule.desktop
          usr/share/doc/zephorandule/changelog.gz
          usr/share/doc/zephorandule/copyright
          usr/share/man/man6/zephorandule.6.gz
          usr/share/metainfo/zephorandule.metainfo.xml)
for n in "${ICON_SIZES[@]}"; do expected+=("usr/share/icons/hicolor/${n}x$n/apps/zephorandule.png"); done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
(cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/deb-files"
diff -u "$work/expected" "$work/deb-files" || fail "the .deb's files differ from the layout above"
# The .tar.gz holds the same files below one folder, relative to the prefix (no usr/).
tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/tgz-files"
sed 's|^usr/||' "$work/expected" | diff -u - "$work/tgz-files" || fail "the .tar.gz's files differ from the .deb's"
[ -x "$root/usr/games/zephorandule" ] || fail "usr/games/zephorandule is not executable"

section "desktop-file-validate"
entry="$root/usr/share/applications/zephorandule.desktop"
out=$(desktop-file-validate "$entry" 2>&1)
status=$?
[ -n "$out" ] && echo "$out"
[ "$status" -eq 0 ] && [ -z "$out" ] && echo "no error, warning or hint"
[ "$status" -eq 0 ] || fail "desktop-file-validate exited with $status"
[ -z "$out" ] || fail "desktop-file-validate has remarks"

section "appstreamcli"
metainfo="$root/usr/share/metainfo/zephorandule.metainfo.xml"
appstreamcli validate --no-net --pedantic "${APPSTREAM_OVERRIDES[@]}" "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --pedantic "${APPSTREAM_OVERRIDES[@]}" "$root" || fail "appstreamcli validate-tree"

section "manual page"
page="$root/usr/share/man/man6/zephorandule.6.gz"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then echo "$warnings"; fail "man --warnings"; else echo "man --warnings: none"; fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/.\x08//g')
# Every option and exit status the program's own --help names must be in the page.
help=$("$root/usr/games/zephorandule" --help)
for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  printf '%s\n' "$text" | grep -q -- "^ *$option" || fail "the manual page does not describe $option"
done
exit_section=$(printf '%s\n' "$text" | sed -n '/^EXIT STATUS/,/^[A-Z]/p')
for s in $(printf '%s\n' "$help" | sed -n '/^Exit status/,$p' | grep -Eo '\b[0-9]+\b'); do
  printf '%s\n' "$exit_section" | grep -Eq "^ +$s( |$)" || fail "EXIT STATUS does not list $s"
done
for key in Esc F11 Alt+Enter F12 MENU.EXE BIOS_ICA settings.ini XDG_CONFIG_HOME XDG_PICTURES_DIR; do
  printf '%s\n' "$text" | grep -q -- "$key" || fail "the manual page does not mention $key"
done

section "icons"
for n in "${ICON_SIZES[@]}"; do
  icon="$root/usr/share/icons/hicolor/${n}x$n/apps/zephorandule.png"
  file -b "$icon" | grep -q "^PNG image data, $n x $n," || fail "${n}x$n icon: $(file -b "$icon")"
done
# The 128-pixel icon is the screen itself, one pixel for one: only colours of the game's palette,
# and at least board, hole, outline and piece.
icon128="$root/usr/share/icons/hicolor/128x128/apps/zephorandule.png"
colours=$(convert "$icon128" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u)
echo "128x128 colours: $(printf '%s\n' "$colours" | tr '\n' ' ')"
palette="#000000 #0000AA #00AA00 #00AAAA #AA0000 #AA00AA #AA5500 #AAAAAA #555555 #5555FF #55FF55 #55FFFF #FF5555 #FF55FF #FFFF55 #FFFFFF"
for c in $colours; do
  case " $palette " in *" $c "*) ;; *) fail "the 128x128 icon has $c, not a colour of the game" ;; esac
done
[ "$(printf '%s\n' "$colours" | wc -l)" -ge 4 ] || fail "the 128x128 icon has fewer than 4 colours"

# The icon tool refuses a wrong command line with 64 and says so, and ends with 1 when it
# cannot write.
make_icon="$ROOT/build/package/zephorandule_make_icon"
"$make_icon" >/dev/null 2>&1
status=$?
[ "$status" -eq 64 ] || fail "zephorandule_make_icon without a folder: status $status"
for args in '--piece' '--piece 1' '--piece 6' '--piece 4.5' '--piece x' '--time-of-day 86400' \
            '--time-of-day -1' '--bogus' 'a b'; do
  # shellcheck disable=SC2086  # the arguments are meant to be split
  (cd "$work" && "$make_icon" out $args >/dev/null 2>"$work/icon.err")
  status=$?
  if [ "$status" -ne 64 ] || [ ! -s "$work/icon.err" ]; then
    fail "zephorandule_make_icon out $args: status $status"
  fi
done
: >"$work/a-file"
"$make_icon" "$work/a-file/icons" >/dev/null 2>"$work/icon.err"
status=$?
if [ "$status" -ne 1 ] || ! grep -q 'cannot write' "$work/icon.err"; then
  fail "a folder below a file gave status $status"
fi

section "the extracted game"
got=$("$root/usr/games/zephorandule" --version)
echo "$got"
[ "$got" = "zephorandule $version" ] || fail "--version printed '$got', the package is $version"
zcat "$root/usr/share/doc/zephorandule/changelog.gz" >"$work/changelog"
top=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$top" = "$version" ] || fail "the changelog's top entry is $top, the package is $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
"$root/usr/games/zephorandule" --bogus >/dev/null 2>&1
[ $? -eq 64 ] || fail "an unknown argument does not give 64"

section "the desktop's menu"
# The desktop finds entries through XDG_DATA_DIRS and runs Exec through PATH; point both at the
# extracted root and nothing else that could hold an entry of this name.
mkdir -p "$work/data-home" "$work/cwd"
# shellcheck disable=SC2016  # $BIOS_ICA is the launcher's, expanded when it runs
printf '#!/bin/sh\nprintf "%%s\\n" "$BIOS_ICA" > "%s/handoff"\n' "$work" >"$work/cwd/menu"
chmod +x "$work/cwd/menu"
cat >"$work/menu.sh" <<'EOS'
set -u
# GIO's own lookup: the entry by its id, shown in menus, and among all applications.
"$PYTHON" - <<'EOP' || exit 1
from gi.repository import Gio
info = Gio.DesktopAppInfo.new("zephorandule.desktop")
if info is None:
    raise SystemExit("GIO finds no zephorandule.desktop")
print("GIO: %s, %s, Exec %s, icon %s, shown in menus: %s, category %s" % (
    info.get_filename(), info.get_name(), info.get_commandline(), info.get_icon().to_string(),
    info.should_show(), info.get_categories()))
if not info.should_show():
    raise SystemExit("the entry is hidden from menus")
if "zephorandule.desktop" not in [a.get_id() for a in Gio.AppInfo.get_all()]:
    raise SystemExit("the entry is not among all applications")
EOP
gtk-launch zephorandule || { echo "gtk-launch failed"; exit 1; }
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^ZEPHORANDULE$' 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no ZEPHORANDULE window appeared"; exit 1; }
pid=$(xprop -id "$wid" _NET_WM_PID | grep -o '[0-9]*$')
echo "window $wid: $(xprop -id "$wid" WM_CLASS), process $pid, $(readlink "/proc/$pid/exe")"
echo "$pid" >"$WORK/game.pid"
[ "$(readlink "/proc/$pid/exe")" = "$ROOT_DIR/usr/games/zephorandule" ] || { echo "the window is not the extracted game's"; exit 1; }
xprop -id "$wid" WM_CLASS | grep -q '"zephorandule"' || { echo "WM_CLASS does not match StartupWMClass"; exit 1; }
# Esc with the pointer over the window (the keys go where the pointer is) quits: the game
# hands over to the launcher "menu" in the folder it was started in, here a recorder.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
xdotool key Escape
running() { [ -r "/proc/$pid/stat" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat"; }
for _ in $(seq 100); do
  if [ -s "$WORK/handoff" ] && ! running; then
    echo "Esc: the game handed over to ./menu with BIOS_ICA=$(cat "$WORK/handoff")"
    grep -q '^09' "$WORK/handoff" && exit 0
    echo "the code byte is not 09"
    exit 1
  fi
  sleep 0.1
done
echo "Esc did not hand over to ./menu"
exit 1
EOS
(cd "$work/cwd" && env -u WAYLAND_DISPLAY PYTHON="$PYTHON" WORK="$work" ROOT_DIR="$root" XDG_CONFIG_HOME="$work/config" \
   XDG_DATA_DIRS="$root/usr/share" XDG_DATA_HOME="$work/data-home" PATH="$root/usr/games:$PATH" \
   timeout 60 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$work/menu.sh") </dev/null ||
  fail "the desktop entry does not start the game"
# Quitting remembered the window where XDG_CONFIG_HOME says, as a window of 640x480.
grep -qx 'window = 640x480' "$work/config/zephorandule/settings.ini" 2>/dev/null ||
  fail "the game did not remember its window in \$XDG_CONFIG_HOME/zephorandule/settings.ini"

echo
if [ "$failures" -eq 0 ]; then
  echo "PASS: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$tgz") ($(stat -c %s "$tgz") bytes)"
  exit 0
fi
echo "$failures check(s) failed"
exit 1
