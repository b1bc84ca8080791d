#!/usr/bin/env bash
# Command-line checks of recording and replaying and of the window's options: --help names
# every option; wrong command lines (and malformed option values) give status 64; a demo that cannot be read 66; a damaged demo, and one that no longer
# fits the program, one line naming the file and the line, status 65; a good replay prints its
# hashes and writes its pictures.
# Usage: demo_command_test.sh ZEPHORANDULE DEMOS_DIR WORK_DIR
set -u
exe=$1
demos=$2
work=$3/demo-command-test
rm -rf "$work" && mkdir -p "$work"
# The program's settings live here, never in the player's own folders.
export XDG_CONFIG_HOME="$work/config"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
good="$demos/whole_board.demo"
[ -f "$good" ] || { echo "FAIL: no $good"; exit 1; }

# --- --help names every option, --version the version ---
help=$("$exe" --help)
for option in --record --replay --headless --at --frames --convert --help --version --fullscreen --windowed \
              --scale --scaling --crt --no-crt --capture --no-capture --keyboard-pointer \
              --no-keyboard-pointer --gamepad-speed --gamepad-dead-zone; do
  grep -q -- "$option" <<<"$help" || fail "--help does not name $option"
done
for status in 0 1 2 64 65 66 73 74; do
  sed -n '/^Exit status/,$p' <<<"$help" | grep -Eq "\\b$status\\b" || fail "--help does not list exit status $status"
done
[[ $("$exe" --version) =~ ^zephorandule\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says '$("$exe" --version)'"

# --- wrong command lines: status 64, one line on stderr ---
bad_lines=(
  "--record"
  "--replay"
  "--headless"
  "--at 1"
  "--frames $work/f"
  "--convert $work/c.demo"
  "--replay $good --convert $work/c.demo"
  "--replay $good --headless --convert"
  "--replay $good --headless --convert $work/c.demo --convert $work/d.demo"
  "--replay $good --headless --force"
  "--record a.demo --headless"
  "--record a.demo --replay b.demo"
  "--replay a.demo --replay b.demo"
  "--replay $good --at 1"
  "--replay $good --frames $work/f"
  "--replay $good --headless --at"
  "--replay $good --headless --at x"
  "--replay $good --headless --at -1"
  "--replay $good --headless --at 1,,2"
  "--replay $good --headless --at 1e400"
  "--help --fullscreen"
  "--bogus"
  "extra"
  "--scale"
  "--scale 0"
  "--scale 17"
  "--scale 2.5"
  "--scale +2"
  "--scale x"
  "--scale 2 --scale 3"
  "--scaling"
  "--scaling blurry"
  "--scaling Sharp"
  "--scaling fit --scaling sharp"
  "--crt --no-crt"
  "--crt --crt"
  "--fullscreen --windowed"
  "--capture --no-capture"
  "--keyboard-pointer --no-keyboard-pointer"
  "--keyboard-pointer --keyboard-pointer"
  "--replay $good --headless --keyboard-pointer"
  "--gamepad-speed"
  "--gamepad-speed 99"
  "--gamepad-speed 4001"
  "--gamepad-speed 800.5"
  "--gamepad-speed fast"
  "--gamepad-speed 800 --gamepad-speed 900"
  "--gamepad-dead-zone"
  "--gamepad-dead-zone 91"
  "--gamepad-dead-zone -1"
  "--gamepad-dead-zone 20%"
  "--replay $good --headless --gamepad-dead-zone 10"
  "--replay $good --headless --crt"
  "--replay $good --headless --scale 2"
  "--replay $good --headless --fullscreen"
  "--crt=yes"
  "--replay $good --headless --headless"
  "--replay $good --headless --frames $work/f --frames $work/g"
  "--replay $good --headless --at 0x10"
  "--replay $good --headless --at 1e2"
  "--replay $good --headless --at +5"
  "--replay $good --headless --at .5"
  "--replay $good --headless --at 5."
  "--force"
  "--replay $good --force"
  "--record a.demo --force --force"
)
for line in "${bad_lines[@]}"; do
  read -ra args <<<"$line"
  err=$("$exe" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 64 ] || fail "'$line' gave status $status, not 64"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "'$line' said more than one line: $err"
done
[ -e "$work/f" ] && fail "a wrong command line made the frames folder"
# Values with blanks cannot go through the list above.
for value in ' 5' '5 ' '1, 2'; do
  err=$("$exe" --replay "$good" --headless --at "$value" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 64 ] || fail "--at '$value' gave status $status, not 64"
done
# Echoed values: control characters escaped, long values cut, still one line.
esc=$'\e'
err=$("$exe" "--bogus${esc}[31m" 2>&1 >/dev/null)
[[ $err == *"$esc"* ]] && fail "an argument's escape character reached the terminal: $err"
[[ $err == *'\x1B[31m'* ]] || fail "the escaped argument is not shown: $err"
long=$(head -c 100000 /dev/zero | tr '\0' x)
err=$("$exe" --scale "$long" 2>&1 >/dev/null)
[ "${#err}" -lt 300 ] || fail "a 100 KB value echoed in ${#err} characters"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "a 100 KB value said more than one line"

# --- a demo that cannot be read: status 66, one line, at once ---
# Pipes and devices are refused (they could hang the replay or never end), a read error is
# one, and a file beyond the caps (64 MB, 2,000,000 lines) is refused before it is parsed.
mkfifo "$work/fifo.demo"
truncate -s 65M "$work/huge.demo"
{ head -2 "$good"; head -c 2000001 /dev/zero | tr '\0' '\n'; } >"$work/lines.demo"
unreadable=("$work/missing.demo" "$work" /dev/zero /dev/urandom "$work/fifo.demo" /proc/self/mem
            "$work/huge.demo" "$work/lines.demo")
for path in "${unreadable[@]}" pipe; do
  if [ "$path" = pipe ]; then
    err=$(head -c 100000000 /dev/zero | timeout 20 "$exe" --replay /dev/stdin --headless 2>&1 >/dev/null)
    status=$?
    path=/dev/stdin
  else
    err=$(timeout 20 "$exe" --replay "$path" --headless 2>&1 >/dev/null)
    status=$?
  fi
  if [ "$status" -ne 66 ] || [[ $err != *"cannot read the demo $path"* ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
    fail "replaying $path: status $status, '$err'"
  else
    echo "ok: $path: $err"
  fi
done
rm -f "$work/huge.demo" "$work/lines.demo"

# --- damaged demos: one line "zephorandule: FILE:LINE: why", status 65 ---
lines=$(wc -l <"$good")
# Each: a name, how the file is made from the good demo, the line the message must name.
damage() {
  case $1 in
    garbage) sed '10s/.*/w@it 1 2 3/' "$good" ;;
    version) sed '1s/.*/zephorandule-demo 7/' "$good" ;;
    backwards) sed '20s/^wait [0-9.]*/wait 0.000001/' "$good" ;;
    binary) printf '\x89PNG\r\n\x1a\n\0\0\0' ;;
    empty) : ;;
  esac
}
expect_line() {
  case $1 in
    garbage) echo 10 ;;
    version | binary | empty) echo 1 ;;
    backwards) echo 20 ;;
  esac
}
for kind in garbage version backwards binary empty; do
  f="$work/$kind.demo"
  damage "$kind" >"$f"
  err=$("$exe" --replay "$f" --headless 2>&1 >"$work/$kind.out")
  status=$?
  [ "$status" -eq 65 ] || fail "$kind: status $status, not 65"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$kind: more than one line: $err"
  [[ $err == "zephorandule: $f:$(expect_line "$kind"): "* ]] || fail "$kind: '$err' does not name line $(expect_line "$kind")"
  [ -s "$work/$kind.out" ] && fail "$kind: printed hashes: $(cat "$work/$kind.out")"
  echo "ok: $kind: $err"
done
sed -n 20p "$good" | grep -q '^wait ' || fail "line 20 of $good is not a wait line: the 'backwards' case tests nothing"

# --- a demo cut by a full disk in the middle of a line: valid up to its last whole line ---
cut="$work/cut.demo"
whole_lines=$((lines * 2 / 3))
head -n "$whole_lines" "$good" >"$work/cut-whole.demo"
{ cat "$work/cut-whole.demo"; sed -n "$((whole_lines + 1))p" "$good" | head -c 4; } >"$cut"
out=$("$exe" --replay "$cut" --headless 2>"$work/cut.err")
status=$?
want=$("$exe" --replay "$work/cut-whole.demo" --headless 2>/dev/null)
if [ "$status" -ne 0 ] || [ -z "$out" ] || [ "$out" != "$want" ]; then
  fail "a demo cut mid-line: status $status, '$out' (the whole lines give '$want'): $(cat "$work/cut.err")"
else
  echo "ok: a demo cut mid-line replays as its whole lines: $out"
fi

# --- a demo that no longer fits the program: the first clock read another time of day ---
f="$work/edited.demo"
clock_line=$(grep -n '^clock' "$good" | sed -n 2p | cut -d: -f1)
sed "${clock_line}s/.*/clock 12345.5/" "$good" >"$f"
err=$("$exe" --replay "$f" --headless 2>&1 >/dev/null)
status=$?
[ "$status" -eq 65 ] || fail "edited: status $status, not 65"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "edited: more than one line: $err"
diverged_re="^zephorandule: $f:([0-9]+): the replay diverged: .*, but the demo has '.*'\$"
if ! [[ $err =~ $diverged_re ]] || [ "${BASH_REMATCH[1]}" -le "$clock_line" ]; then
  fail "edited: '$err' does not name a line after $clock_line"
fi
echo "ok: edited: $err"

# --- a good replay: its hashes on stdout, its pictures in the folder ---
out=$("$exe" --replay "$good" --headless --at 2.5 --at 5,1 --frames "$work/frames" 2>"$work/good.err")
status=$?
[ "$status" -eq 0 ] || fail "the good demo: status $status: $(cat "$work/good.err")"
labels=$(awk '{ print ($1 == "at") ? $1 " " $2 : $1 }' <<<"$out" | paste -sd' ' -)
if [ "$labels" != "at 1.000000 at 2.500000 at 5.000000 final" ] ||
   [ "$(grep -cE ' [0-9a-f]{16}$' <<<"$out")" -ne 4 ]; then
  fail "the good demo printed: $out"
fi
for png in at-1.000000.png at-2.500000.png at-5.000000.png final.png; do
  [ -s "$work/frames/$png" ] || fail "no $png written"
done
again=$("$exe" --replay "$good" --headless --at 1,2.5,5 2>/dev/null)
[ "$again" = "$out" ] || fail "a second replay printed other hashes: $again"

# --- pictures that cannot be written: one line, status 73, nothing partial left ---
touch "$work/a-file"
for dir in /proc/no-such-folder "$work/a-file" "$work/a-file/below"; do
  err=$("$exe" --replay "$good" --headless --frames "$dir" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 73 ] || [[ $err != *"cannot make the folder"* ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
    fail "an unwritable frames folder $dir: status $status, '$err'"
  fi
done
# A file size limit (a full disk as a process meets it): EFBIG, not SIGXFSZ.
mkdir -p "$work/limited"
err=$(ulimit -f 4 && "$exe" --replay "$good" --headless --at 1,2 --frames "$work/limited" 2>&1 >/dev/null)
status=$?
# Pictures written before the failure are whole; the one that failed is gone, no temporary file left.
failed_png=$(sed -n 's|.*/limited/\([^:]*\): .*|\1|p' <<<"$err")
left=$(find "$work/limited" -mindepth 1 ! -regex '.*/\(at-[0-9.]*\|final\)\.png')
if [ "$status" -ne 73 ] || [ "$(wc -l <<<"$err")" -ne 1 ] || [[ $err != *"File too large"* ]] ||
   [ -z "$failed_png" ] || [ -e "$work/limited/$failed_png" ] || [ -n "$left" ]; then
  fail "frames over a file size limit: status $status, '$err', left: $left"
else
  echo "ok: frames over a file size limit: $err"
fi
# A planted link where a picture goes is replaced, never followed.
mkdir -p "$work/planted"
echo "not a picture" >"$work/victim"
ln -s "$work/victim" "$work/planted/final.png"
"$exe" --replay "$good" --headless --frames "$work/planted" >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "frames over a planted link: status $status"
[ "$(cat "$work/victim")" = "not a picture" ] || fail "the planted link's target was written"
[ -L "$work/planted/final.png" ] && fail "final.png is still the planted link"
[ "$(ls -A "$work/planted")" = final.png ] || fail "frames over a planted link left: $(ls -A "$work/planted")"

# --- hashes that cannot be written to standard output: one line, status 74 ---
err=$("$exe" --replay "$good" --headless --at 1 2>&1 >/dev/full)
status=$?
if [ "$status" -ne 74 ] || [[ $err != *"cannot write to standard output"* ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
  fail "hashes into a full device: status $status, '$err'"
fi

# --- a recording never destroys an existing file by surprise (refused before any window) ---
cp "$good" "$work/keep.demo"
ln -sf "$work/victim" "$work/link.demo"
for target in "$work/keep.demo" "$work/link.demo"; do
  err=$("$exe" --record "$target" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 73 ] || [[ $err != *"--force replaces it"* ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
    fail "recording over $target: status $status, '$err'"
  fi
done
cmp -s "$good" "$work/keep.demo" || fail "recording over an existing demo changed it"
[ "$(cat "$work/victim")" = "not a picture" ] || fail "recording through a link wrote its target"

# --- recording without a display: no window, status 2, no demo written ---
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$exe" --record "$work/nowindow.demo" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] || fail "recording without a display: status $status: $err"
[ -e "$work/nowindow.demo" ] && fail "recording without a display wrote a demo"

# --- window options without a display: status 2, and no settings written for no window ---
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$exe" --scale 2 --crt --scaling fit 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] || fail "window options without a display: status $status: $err"
[ -e "$XDG_CONFIG_HOME/zephorandule/settings.ini" ] && fail "a run without a window wrote settings"

# --- a replay needs no temporary folder: with TMPDIR where nothing can be made, the same hashes ---
plain=$("$exe" --replay "$good" --headless 2>/dev/null)
no_tmp=$(TMPDIR="$work/no-such-folder/tmp" "$exe" --replay "$good" --headless 2>"$work/no_tmp.err")
status=$?
if [ "$status" -ne 0 ] || [ "$no_tmp" != "$plain" ]; then
  fail "a replay with an unusable TMPDIR: status $status, $(cat "$work/no_tmp.err")"
fi

# --- format versions: an old demo converted replays the same pictures; a v2 frame line checked ---
v2="$demos/whole_board_v2.demo"
[ -f "$v2" ] || fail "no $v2"
conv="$work/converted.demo"
"$exe" --replay "$good" --headless --convert "$conv" >/dev/null 2>"$work/convert.err" ||
  fail "converting $good: $(cat "$work/convert.err")"
[ "$(head -n 1 "$conv")" = "zephorandule-demo 2" ] || fail "the converted demo is not version 2"
cmp -s "$conv" "$v2" || fail "converting $good gives other lines than $v2: $(diff "$v2" "$conv" | head -5)"
diff <(tail -n +2 "$good" | grep -v '^frame ') <(tail -n +2 "$conv" | grep -v '^frame ') >/dev/null ||
  fail "the converted demo has other entries than $good beside its frame lines"
[ "$(grep -c '^frame ' "$conv")" -eq "$(grep -c '^frame ' "$good")" ] || fail "frame lines lost in conversion"
# The same pictures, whichever version's file is replayed.
moments=$(grep '^wait ' "$good" | awk 'NR % 25 == 0 { print $2 }' | paste -sd, -)
"$exe" --replay "$good" --headless --at "$moments" --frames "$work/frames-v1" >/dev/null 2>&1 || fail "frames of $good"
"$exe" --replay "$conv" --headless --at "$moments" --frames "$work/frames-v2" >/dev/null 2>&1 || fail "frames of $conv"
pictures=("$work"/frames-v2/*.png)
[ "${#pictures[@]}" -ge 2 ] || fail "no pictures written of $conv"
diff -r "$work/frames-v1" "$work/frames-v2" >/dev/null || fail "the converted demo shows other pictures"
# An existing file is kept unless --force; a demo that diverges is never converted.
cp "$good" "$work/keep-conv.demo"
err=$("$exe" --replay "$good" --headless --convert "$work/keep-conv.demo" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 73 ] || [[ $err != *"--force replaces it"* ]] || [ "$(wc -l <<<"$err")" -ne 1 ]; then
  fail "converting over an existing file: status $status, '$err'"
fi
cmp -s "$good" "$work/keep-conv.demo" || fail "converting over an existing file changed it"
if ! "$exe" --replay "$good" --headless --convert "$work/keep-conv.demo" --force >/dev/null 2>&1 ||
  ! cmp -s "$v2" "$work/keep-conv.demo"; then
  fail "--convert --force did not replace the file"
fi
frame_line=$(grep -n '^frame ' "$good" | sed -n 3p | cut -d: -f1)
sed "${frame_line}s/^frame .*/frame 0123456789abcdef/" "$good" >"$work/bad-frame-v1.demo"
err=$("$exe" --replay "$work/bad-frame-v1.demo" --headless --convert "$work/never.demo" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 65 ] || [[ $err != *":$frame_line: the replay diverged"* ]]; then
  fail "converting a diverging demo: status $status, '$err'"
fi
[ -e "$work/never.demo" ] && fail "a diverging demo was converted"
leftovers=("$work"/never.demo.*)
[ -e "${leftovers[0]}" ] && fail "a temporary file was left beside never.demo"
# A version 2 frame line that does not match fails at its line.
v2_frame=$(grep -n '^frame ' "$v2" | sed -n 5p | cut -d: -f1)
sed "${v2_frame}s/^frame .*/frame 0123456789abcdef/" "$v2" >"$work/bad-frame-v2.demo"
err=$("$exe" --replay "$work/bad-frame-v2.demo" --headless 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 65 ] ||
  [[ $err != *":$v2_frame: the replay diverged: the picture as the program waits hashes to "* ]]; then
  fail "a v2 demo with a wrong frame line: status $status, '$err'"
fi
# Version 3, and a damaged first line: one line naming line 1, status 65.
for first in "zephorandule-demo 3" "zephorandule-demo" "zephorandule-demo 2x"; do
  { echo "$first"; tail -n +2 "$v2"; } >"$work/first-line.demo"
  err=$("$exe" --replay "$work/first-line.demo" --headless 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 65 ] || [ "$(wc -l <<<"$err")" -ne 1 ] ||
    [[ $err != "zephorandule: $work/first-line.demo:1: "* ]]; then
    fail "first line '$first': status $status, '$err'"
  fi
  if [ "$first" = "zephorandule-demo 3" ] && [[ $err != *"format version 3; this program reads versions 1 to 2" ]]; then
    fail "version 3 says '$err'"
  fi
done

[ "$failed" -eq 0 ] && echo "demo command line: all checks passed"
exit "$failed"
