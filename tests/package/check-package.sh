#!/usr/bin/env bash
# Package check: builds the .deb, .rpm, .tar.gz and the web page's .zip with package.sh, checks
# them with lintian, rpmlint, desktop-file-validate, appstreamcli and man, extracts the .deb and
# the .rpm into temporary roots (the same files, byte for byte, the .rpm's game in usr/bin), runs
# the game's --version from both, and on a private Xvfb starts it through its desktop entry and
# quits it with Esc into a launcher that records the hand-off (its settings in a folder of the
# check's own); the .zip's files are the site folder's, every file its page names is in it, and
# Chromium plays the page served from the unpacked .zip.
#
# Usage: check-package.sh SOURCE_DIR
# Exit status: 0 when every check passed, 1 otherwise. Needs the tools test.sh installs
# (lintian, rpm, rpm2cpio, cpio, rpmlint, desktop-file-utils, appstream, man-db, dpkg-dev, file,
# libgtk-3-bin, python3-gi, xvfb, xauth, xdotool, x11-utils, imagemagick; for the .zip emscripten,
# node and chromium: without emscripten the .zip is not made and its checks say SKIPPED).
set -u
ROOT=$(cd "${1:?usage: check-package.sh SOURCE_DIR}" && pwd)

# Lintian warnings this package is allowed to keep, each with the reason. Empty: none is kept.
# Form: "tag: why".
LINTIAN_KEPT=()
# AppStream issues demoted to information, each with the reason.
#   cid-desktopapp-is-not-rdns: the id follows a reverse domain name once the project has a
#   domain of its own; today it is the plain name that the desktop entry and the icon also use.
APPSTREAM_OVERRIDES=(--override=cid-desktopapp-is-not-rdns=info)
# rpmlint warnings this package keeps, each with the reason (its settings, with the one error
# filtered and why, are in packaging/rpmlint.toml). Form: "tag: why".
RPMLINT_KEPT=(
  "no-manual-page-for-binary: rpmlint 2.4 notes a manual page's section, not its name, so it reports every binary; zephorandule(6) is in the package and the manual-page check below reads it"
  "invalid-license: Debian's rpmlint knows no valid licence at all (ValidLicenses is empty), and the developers have not named the licence yet (packaging/copyright)"
)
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

for tool in lintian rpm rpm2cpio cpio rpmlint desktop-file-validate appstreamcli man dpkg-deb \
            dpkg-parsechangelog file gtk-launch xvfb-run xdotool xprop convert readelf; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (./test.sh installs it)"
done
PYTHON=/usr/bin/python3  # Debian's own, where python3-gi lives (not a python3 found earlier on PATH)
"$PYTHON" -c 'import gi' 2>/dev/null || die "python3-gi is missing (./test.sh installs it)"

work=$(mktemp -d /tmp/zp-package-XXXXXX)
# shellcheck disable=SC2317  # cleanup runs from the EXIT trap
cleanup() {
  # A game the menu check started and left running: ended by its id, if it is still that game.
  [ -s "$work/serve.pid" ] && kill "$(cat "$work/serve.pid")" 2>/dev/null
  if [ -s "$work/game.pid" ]; then
    local pid
    pid=$(cat "$work/game.pid")
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/root/usr/games/zephorandule" ] && kill "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

section "package.sh"
# The .zip needs emscripten; where it cannot be installed, package.sh refuses to leave the .zip
# out unless told to, and the .zip's checks say SKIPPED.
web=yes
{ "$ROOT/scripts/install-packages.sh" web >/dev/null 2>&1 && command -v emcmake >/dev/null 2>&1; } || web=no
if [ "$web" = yes ]; then
  "$ROOT/package.sh" || die "package.sh failed"
else
  echo "SKIPPED: the web page's .zip: emscripten is missing and could not be installed"
  "$ROOT/package.sh" --no-web || die "package.sh --no-web failed"
fi
shopt -s nullglob
debs=("$ROOT"/build/package/packages/*.deb)
rpms=("$ROOT"/build/package/packages/*.rpm)
tgzs=("$ROOT"/build/package/packages/*.tar.gz)
zips=("$ROOT"/build/package/packages/*.zip)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || die "expected one .deb in build/package/packages, found ${#debs[@]}"
[ ${#rpms[@]} -eq 1 ] || die "expected one .rpm in build/package/packages, found ${#rpms[@]}"
[ ${#tgzs[@]} -eq 1 ] || die "expected one .tar.gz in build/package/packages, found ${#tgzs[@]}"
if [ "$web" = yes ]; then
  [ ${#zips[@]} -eq 1 ] || die "expected one .zip in build/package/packages, found ${#zips[@]}"
  zip=${zips[0]}
else
  [ ${#zips[@]} -eq 0 ] || fail "package.sh --no-web left a .zip: ${zips[*]}"
fi
deb=${debs[0]}
rpm=${rpms[0]}
tgz=${tgzs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "zephorandule_${version}_${arch}.deb" ] || fail "the .deb is named $(basename "$deb")"

section "package.sh without emscripten"
# Every package or none: with emscripten's tools out of the path, package.sh refuses in one line,
# with status 1, and leaves the packages it made before as they were.
if [ "$web" = yes ]; then
  mkdir -p "$work/no-emscripten"
  IFS=: read -ra path_dirs <<<"$PATH"
  for d in "${path_dirs[@]}"; do
    for f in "$d"/*; do
      b=${f##*/}
      case $b in em*) continue ;; esac
      [ -e "$work/no-emscripten/$b" ] || ln -s "$f" "$work/no-emscripten/$b" 2>/dev/null
    done
  done
  before=$(stat -c %Y "$deb" "$rpm" "$tgz" "$zip")
  PATH="$work/no-emscripten" "$ROOT/package.sh" >"$work/no-em.out" 2>"$work/no-em.err"
  status=$?
  cat "$work/no-em.err"
  [ "$status" -eq 1 ] || fail "package.sh without emscripten: status $status, not 1"
  if [ "$(wc -l <"$work/no-em.err")" -ne 1 ] || ! grep -q 'emcmake is missing' "$work/no-em.err"; then
    fail "package.sh without emscripten did not say so in one line"
  fi
  [ -s "$work/no-em.out" ] && fail "package.sh without emscripten went on: $(cat "$work/no-em.out")"
  [ "$(stat -c %Y "$deb" "$rpm" "$tgz" "$zip")" = "$before" ] || fail "package.sh without emscripten touched the packages"
else
  echo "SKIPPED: emscripten is missing here already (package.sh --no-web above)"
fi
# web.sh's tree option refuses what is not a folder's name, with one line and status 64.
for args in '--tree' "--tree ''"; do
  eval "set -- $args"
  "$ROOT/web.sh" "$@" >/dev/null 2>"$work/web-args.err"
  status=$?
  if [ "$status" -ne 64 ] || [ "$(wc -l <"$work/web-args.err")" -ne 1 ]; then
    fail "web.sh $args: status $status, $(wc -l <"$work/web-args.err") lines"
  fi
done
echo "web.sh --tree without a folder: status 64 and one line"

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

section "rpm -qip"
rpm -qip "$rpm" || fail "rpm -qip cannot read $(basename "$rpm")"
rpm_tag() { rpm -qp --qf "%{$1}" "$rpm" 2>/dev/null; }
rpm_arch=$(rpm_tag ARCH)
[ "$(basename "$rpm")" = "zephorandule-$version-1.$rpm_arch.rpm" ] || fail "the .rpm is named $(basename "$rpm")"
rpm_is() {
  local got
  got=$(rpm_tag "$1")
  [ "$got" = "$2" ] || fail "the .rpm's $1 is '$got', not '$2'"
}
rpm_is NAME zephorandule
rpm_is VERSION "$version"
rpm_is RELEASE 1
rpm_is PACKAGER "$(dpkg-deb -f "$deb" Maintainer)"
rpm_is URL "$(dpkg-deb -f "$deb" Homepage)"
[ "$(rpm_tag DESCRIPTION | wc -l)" -ge 3 ] || fail "the .rpm's description is not the whole text"
[ -z "$(rpm_tag PREFIXES | sed 's/(none)//')" ] || fail "the .rpm is relocatable: $(rpm_tag PREFIXES)"
# Its changelog is the .deb's: the top entry's version, maintainer, day and text.
zcat "$root/usr/share/doc/zephorandule/changelog.gz" >"$work/deb-changelog"
deb_top="$(dpkg-parsechangelog -l "$work/deb-changelog" -S Maintainer) - $version-1"
[ "$(rpm_tag CHANGELOGNAME)" = "$deb_top" ] || fail "the .rpm's changelog starts with '$(rpm_tag CHANGELOGNAME)', not '$deb_top'"
deb_day=$(date -u -d "$(dpkg-parsechangelog -l "$work/deb-changelog" -S Date)" +%F)
rpm_day=$(date -u -d "@$(rpm_tag CHANGELOGTIME)" +%F)
[ "$rpm_day" = "$deb_day" ] || fail "the .rpm's changelog entry is of $rpm_day, the .deb's of $deb_day"
words() { sed 's/^ *[-*] //; s/^ *//' | tr -s ' \n' '  ' | sed 's/ *$//'; }
deb_text=$(dpkg-parsechangelog -l "$work/deb-changelog" -S Changes | sed -n '/^ *\* /,$p' | sed 's/^ \.$//' | words)
rpm_text=$(rpm_tag CHANGELOGTEXT | words)
[ "$rpm_text" = "$deb_text" ] || fail "the .rpm's changelog text differs from the .deb's: '$rpm_text' / '$deb_text'"

section "the .rpm's dependencies"
# rpmbuild's find-requires reads them from the binary: every library the game links is required
# by its soname, so is the SDL it loads by name when a window opens, and nothing else.
rpm -qp --requires "$rpm" | sort -u >"$work/rpm-requires"
mkdir -p "$work/rpm-root"
(cd "$work/rpm-root" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio cannot unpack $(basename "$rpm")"
rpm_exe="$work/rpm-root/usr/bin/zephorandule"
if [ ! -f "$rpm_exe" ]; then
  fail "the .rpm has no usr/bin/zephorandule"
else
  bits=""
  file -bL "$rpm_exe" | grep -q '^ELF 64-bit' && bits="(64bit)"
  readelf -d "$rpm_exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u >"$work/rpm-needed"
  [ -s "$work/rpm-needed" ] || fail "the .rpm's game links no library (readelf found no NEEDED)"
  strings -a "$rpm_exe" | grep -E '^libSDL2-2\.0\.so\.[0-9]+$' >>"$work/rpm-needed" ||
    fail "the .rpm's game names no SDL library to load"
  sort -u -o "$work/rpm-needed" "$work/rpm-needed"
  while read -r soname; do
    if grep -Fxq "$soname()$bits" "$work/rpm-requires"; then
      echo "$soname: required as $soname()$bits"
    else
      fail "the .rpm does not require $soname()$bits, which the game links or loads"
    fi
  done <"$work/rpm-needed"
  while read -r req; do
    case $req in
      rpmlib\(*\)* | rtld\(*\)) ;;  # rpm's own features of the package format and the loader
      *.so*\(*\)*)
        grep -Fxq "${req%%(*}" "$work/rpm-needed" || fail "the .rpm requires $req, which the game neither links nor loads" ;;
      *) fail "the .rpm requires '$req', which is not read from the binary" ;;
    esac
  done <"$work/rpm-requires"
fi
rpm_libs=$(sed -n 's/^\([^(]*\.so[^(]*\)().*/\1/p' "$work/rpm-requires" | sort -u | tr '\n' ' ' | sed 's/ $//')

section "rpmlint"
rpmlint -c "$ROOT/packaging/rpmlint.toml" "$rpm" >"$work/rpmlint.out" 2>&1
rpmlint_status=$?
cat "$work/rpmlint.out"
[ "$rpmlint_status" -eq 0 ] || fail "rpmlint exited with $rpmlint_status"
grep -q ': E: ' "$work/rpmlint.out" && fail "rpmlint reports errors"
grep -Eq '^ *1 packages and 0 specfiles checked' "$work/rpmlint.out" || fail "rpmlint did not check the package"
while read -r tag; do
  kept=no
  for k in "${RPMLINT_KEPT[@]}"; do [ "${k%%:*}" = "$tag" ] && kept=yes && echo "kept: $k"; done
  [ "$kept" = yes ] || fail "rpmlint warning $tag is not among the kept ones"
done < <(sed -n 's/^[^ ]*: W: \([^ ]*\).*/\1/p' "$work/rpmlint.out" | sort -u)

section "the .rpm's contents"
# The same files as the .deb, byte for byte, with the same modes, but for the game's folder: the
# RPM families keep games in /usr/bin. Of the folders it owns only its own (the standard ones
# belong to the system's filesystem package).
rpm_place() { sed 's|^usr/games/zephorandule$|usr/bin/zephorandule|'; }
(cd "$work/rpm-root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/rpm-files"
rpm_place <"$work/deb-files" | sort | diff -u - "$work/rpm-files" ||
  fail "the .rpm's files differ from the .deb's (with the game in usr/bin)"
while read -r f; do
  r=$(printf '%s\n' "$f" | rpm_place)
  [ -f "$work/rpm-root/$r" ] || continue
  cmp -s "$root/$f" "$work/rpm-root/$r" || fail "$f differs between the .deb and the .rpm"
  [ "$(stat -c %a "$root/$f")" = "$(stat -c %a "$work/rpm-root/$r")" ] ||
    fail "$r has mode $(stat -c %a "$work/rpm-root/$r") in the .rpm, $(stat -c %a "$root/$f") in the .deb"
done <"$work/deb-files"
rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm" >"$work/rpm-list"
owned_dirs=$(sed -n 's|^d[^ ]* [^ ]* ||p' "$work/rpm-list" | tr '\n' ' ' | sed 's/ $//')
[ "$owned_dirs" = "/usr/share/doc/zephorandule" ] || fail "the .rpm owns the folders '$owned_dirs', not only /usr/share/doc/zephorandule"
grep -v ' root:root /' "$work/rpm-list" && fail "files of the .rpm above are not root's"
echo "$(wc -l <"$work/rpm-files") files, the .deb's byte for byte and mode for mode (the game in usr/bin); folders owned: $owned_dirs"
got=$("$rpm_exe" --version 2>&1)
echo "extracted with rpm2cpio | cpio: $got"
[ "$got" = "zephorandule $version" ] || fail "the .rpm's --version printed '$got', the package is $version"

section "the .rpm installed into a root of its own"
# rpm itself installs it (without its libraries, which this root lacks), verifies every file
# against the package's digests and modes, and removes it without leaving a file behind.
if [ "$(id -u)" -eq 0 ]; then
  rpm_root="$work/rpm-install"
  rpm_in_root() { rpm --root "$rpm_root" --dbpath /var/lib/rpm "$@" 2> >(grep -v 'Alien\|know what you are doing' >&2); }
  mkdir -p "$rpm_root"
  if rpm_in_root --initdb && rpm_in_root -i --nodeps "$rpm"; then
    rpm_in_root -q zephorandule || fail "rpm -q does not find the installed package"
    rpm_in_root -V --nodeps zephorandule || fail "rpm -V finds installed files that differ from the package"
    installed=$( (cd "$rpm_root" && find usr -type f) | sort | tr '\n' ' ')
    echo "installed: $installed"
    rpm_in_root -e --nodeps zephorandule || fail "rpm -e cannot remove the package"
    left=$( (cd "$rpm_root" && find usr -type f -o -type l) | sort | tr '\n' ' ')
    if [ -z "$left" ]; then echo "removed: no file left"; else fail "rpm -e left files behind: $left"; fi
  else
    fail "rpm -i cannot install the .rpm into $rpm_root"
  fi
else
  echo "SKIPPED: installing the .rpm into a root of its own needs root"
fi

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

section "the web page's .zip"
if [ "$web" = yes ]; then
  zip_name="zephorandule-web-$version"
  [ "$(basename "$zip")" = "$zip_name.zip" ] || fail "the .zip is named $(basename "$zip")"
  site="$ROOT/build/package/web/site"
  # Its members: plain files below one folder named like the .zip, none outside it, none a link.
  "$PYTHON" - "$zip" "$work/zip-root" >"$work/zip-members" <<'EOP' || fail "the .zip cannot be read"
import stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    damaged = z.testzip()
    if damaged:
        raise SystemExit("damaged member " + damaged)
    for i in z.infolist():
        kind = "link" if stat.S_ISLNK(i.external_attr >> 16) else "dir" if i.is_dir() else "file"
        print(kind, i.filename)
    z.extractall(sys.argv[2])
EOP
  cat "$work/zip-members"
  grep -v "^file $zip_name/[^/]" "$work/zip-members" | grep -v "^dir $zip_name/" &&
    fail "the members above are not plain files below $zip_name/"
  grep -E '(^| |/)\.\.(/|$)' "$work/zip-members" && fail "the members above climb out of the folder"
  # Whatever files the site folder holds, the .zip holds, byte for byte.
  sed -n "s|^file $zip_name/||p" "$work/zip-members" | sort >"$work/zip-files"
  (cd "$site" && find . -type f) | sed 's|^\./||' | sort >"$work/site-files"
  diff -u "$work/site-files" "$work/zip-files" || fail "the .zip's files differ from build/package/web/site's"
  page="$work/zip-root/$zip_name"
  while read -r f; do
    [ -f "$page/$f" ] || continue  # missing: the list above says so
    cmp -s "$site/$f" "$page/$f" || fail "$f differs between the .zip and the site folder"
  done <"$work/site-files"
  for f in index.html zephorandule.js zephorandule.wasm; do
    [ -s "$page/$f" ] || fail "the .zip has no $f"
  done
  [ "$(head -c 4 "$page/zephorandule.wasm" | od -An -tx1 | tr -d ' \n')" = 0061736d ] ||
    fail "zephorandule.wasm is not WebAssembly"
  # Every file the page's own files name is in the .zip, named relative to the page (so that the
  # folder can be served below any path). The emscripten glue is not read for names; the launcher
  # menu.html is not the page's: it is asked for beside it, and "File not found" answers its absence.
  "$PYTHON" - "$page" <<'EOP' || fail "the page names files the .zip does not hold"
import os, re, sys
page = sys.argv[1]
ref = re.compile(r"""["'(=]\s*([A-Za-z0-9_./-]+\.(?:html|m?js|wasm|json|webmanifest|png|svg|ico|css|txt|webp|jpg))(?=[?#"')\s>])""")
missing = []
names = {}
for dirpath, _, files in os.walk(page):
    for f in files:
        path = os.path.join(dirpath, f)
        rel = os.path.relpath(path, page)
        if rel == "zephorandule.js" or not re.search(r"\.(html|m?js|json|webmanifest|css)$", f):
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            for name in ref.findall(text.read()):
                names.setdefault(name, set()).add(rel)
for name, where in sorted(names.items()):
    target = os.path.normpath(os.path.join(page, name.lstrip("./") if name.startswith("./") else name))
    if name.startswith("/"):
        missing.append("%s (in %s) is named from the host's root" % (name, ", ".join(sorted(where))))
    elif os.path.basename(name) == "menu.html":
        print("%s: the launcher beside the page (in %s), not the page's own" % (name, ", ".join(sorted(where))))
    elif os.path.isfile(target):
        print("%s: named in %s, present" % (name, ", ".join(sorted(where))))
    else:
        missing.append("%s (in %s) is not in the .zip" % (name, ", ".join(sorted(where))))
for m in missing:
    print("FAIL: " + m)
if "zephorandule.js" not in names:
    missing.append("index.html does not load zephorandule.js")
    print("FAIL: index.html does not load zephorandule.js")
raise SystemExit(1 if missing else 0)
EOP
  wasm_named_in=$(grep -l 'zephorandule\.wasm' "$page/index.html" "$page/zephorandule.js" | xargs -r -n 1 basename | tr '\n' ' ')
  if [ -n "$wasm_named_in" ]; then echo "zephorandule.wasm: named in $wasm_named_in"; else
    fail "neither index.html nor zephorandule.js names zephorandule.wasm"
  fi

  # Served from the unpacked .zip, the page runs in Chromium: its canvas shows the game's colours
  # (a few tries a second apart, so that no blink phase hides the title).
  if command -v chromium >/dev/null 2>&1 && command -v node >/dev/null 2>&1; then
    node "$ROOT/tools/serve-web.js" 0 "$page" >"$work/serve.out" 2>&1 &
    echo $! >"$work/serve.pid"
    url=""
    for _ in $(seq 50); do
      url=$(sed -n 's/^serving //p' "$work/serve.out")
      [ -n "$url" ] && break
      sleep 0.1
    done
    [ -n "$url" ] || fail "the unpacked .zip could not be served: $(cat "$work/serve.out")"
    shown=no
    for wait_ms in 3000 4000 5000; do
      [ -n "$url" ] || break
      rm -f "$work/page.png"
      timeout 60 chromium --headless=new --no-sandbox --disable-gpu --user-data-dir="$work/chromium" \
        --window-size=640,480 --timeout="$wait_ms" --screenshot="$work/page.png" "$url" >>"$work/chromium.log" 2>&1
      [ -s "$work/page.png" ] || continue
      # A pixel whose red, green and blue differ is the game's: the page itself is black and grey.
      coloured=$(convert "$work/page.png" -unique-colors txt:- |
                 sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p' | awk '$1 != $2 || $2 != $3' | wc -l)
      if [ "$coloured" -gt 0 ]; then
        echo "Chromium plays the unpacked .zip from $url: $coloured colours of the game after $wait_ms ms"
        shown=yes
        break
      fi
    done
    [ "$shown" = yes ] || fail "the page served from the unpacked .zip shows no picture in Chromium (log: $(tail -n 3 "$work/chromium.log"))"
    kill "$(cat "$work/serve.pid")" 2>/dev/null
    : >"$work/serve.pid"
  else
    echo "SKIPPED: the page served from the .zip in Chromium: chromium or node is missing"
  fi
else
  echo "SKIPPED: no .zip (emscripten is missing)"
fi

# The figures the README points to, measured from the packages themselves.
kb() { echo $(( ($(stat -c %s "$1") + 500) / 1000 )); }
figures="$(basename "$deb"): $(kb "$deb") KB, $(dpkg-deb -f "$deb" Installed-Size) KiB installed; Depends: $depends"
figures+="; $(basename "$rpm"): $(kb "$rpm") KB, $(( ($(rpm_tag SIZE) + 1023) / 1024 )) KiB installed; Requires: $rpm_libs"
if [ "$web" = yes ]; then
  figures+="; $(basename "$zip"): $(kb "$zip") KB, $(wc -l <"$work/zip-files") files, $( (cd "$site" && xargs stat -c %s <"$work/site-files") | awk '{ s += $1 } END { print int((s + 1023) / 1024) }') KiB unpacked"
fi
echo "figures: $figures"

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
  echo "PASS: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$rpm") ($(stat -c %s "$rpm") bytes), $(basename "$tgz") ($(stat -c %s "$tgz") bytes)${zip:+, $(basename "$zip") ($(stat -c %s "$zip") bytes)}"
  exit 0
fi
echo "$failures check(s) failed"
exit 1
