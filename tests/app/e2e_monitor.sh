#!/usr/bin/env bash
# The real program's monitor window with the simulated camera delivering a scene with no body
# in the depth band: screenshots read at known pixels, keys that change what the next one
# shows, and closing and reopening the camera.
# Usage: e2e_monitor.sh PROGRAM DATA_DIR FAKE_DRIVER_DIR   (run under with_xvfb.sh)
set -euo pipefail
program=$1 data=$2 fake=$3
. "$(dirname "$0")/e2e_common.sh"

readonly width=830 height=750
readonly grey="100 100 100" black="0 0 0" white="255 255 255" green="20 210 5"
# The scene: every depth reading past the conversion's limit, so nearest (white, or black once
# inverted) and outside the band; uniform colour frames.
readonly video="200 40 90"

require_free_port 10000
work=$(fresh_workdir "$data")
pid=
cleanup() { if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
printf 'devices 1\ndepth 1500\nvideo %s\n' "$video" > scene.txt
export LD_LIBRARY_PATH=$fake FAKE_FREENECT_SCENARIO=$work/scene.txt

# Screenshots hold the part of the window that lies on the screen, raw RGB, 3 bytes a pixel,
# rows from the top; the helpers below take window coordinates. Without a window manager the
# window lies at (-1, -1), its first column and row off the screen; every place read here
# lies on it.
readonly screen_width=1280 screen_height=1024
shot() {
  import -window root -crop "${shot_width}x$shot_height+$shot_x+$shot_y" -depth 8 "rgb:$1"
  [ "$(stat -c %s "$1")" = $((shot_width * shot_height * 3)) ] || fail "screenshot $1 has not the window's size"
}
pixel() { od -An -tu1 -j $(((($3 - cut_y) * shot_width + $2 - cut_x) * 3)) -N3 "$1" | xargs; }
expect_pixel() {
  local got; got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel ($2, $3) is ($got), not ($4)"
}
# Window rows $2 to $3, as bytes.
rows_bytes() { dd if="$1" bs=$((shot_width * 3)) skip=$(($2 - cut_y)) count=$(($3 - $2 + 1)) status=none; }
# How many bytes of rows $2 to $3 are not among the octal byte values $4 (tr's notation).
count_other_bytes() { rows_bytes "$1" "$2" "$3" | tr -d "$4" | wc -c; }
# Text line k (1 to 7): the rows that are its own, 9 above its baseline to 1 below; the
# baselines lie 640 + 0, 13, 27, 40, 54, 68, 81.
baselines=(0 640 653 667 680 694 708 721)
line_sum() { rows_bytes "$1" $((baselines[$2] - 9)) $((baselines[$2] + 1)) | md5sum | cut -c1-32; }
# Takes screenshots into $1 until line $2 differs from $3; at most 10 s.
await_line_change() {
  for _ in $(seq 50); do
    shot "$1"
    [ "$(line_sum "$1" "$2")" != "$3" ] && return 0
    sleep 0.2
  done
  fail "line $2 did not change"
}
expect_lines_kept() {
  local before=$1 after=$2; shift 2
  for k in "$@"; do [ "$(line_sum "$before" "$k")" = "$(line_sum "$after" "$k")" ] || fail "line $k changed"; done
}
alive() { kill -0 "$pid" 2>/dev/null || { cat out.txt err.txt; fail "the program ended: $1"; }; }

"$program" >out.txt 2>err.txt &
pid=$!
wait_for 15 bash -c '[ -n "$(window_of_size '"${width}x$height"')" ]' || { cat out.txt err.txt; fail "no ${width}x$height window"; }
win=$(window_of_size "${width}x$height")
win_x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ { print $NF }')
win_y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ { print $NF }')
cut_x=$((win_x < 0 ? -win_x : 0)) cut_y=$((win_y < 0 ? -win_y : 0))
shot_x=$((win_x + cut_x)) shot_y=$((win_y + cut_y))
shot_width=$((width - cut_x)) shot_height=$((height - cut_y))
[ $cut_x -le 1 ] && [ $cut_y -le 1 ] && [ $((win_x + width)) -le $screen_width ] &&
  [ $((win_y + height)) -le $screen_height ] || fail "the window lies off the screen at ($win_x, $win_y)"

# The first screenshot once the first colour frame is shown.
for _ in $(seq 75); do
  shot first.rgb
  [ "$(pixel first.rgb 620 160)" = "$video" ] && break
  sleep 0.2
done

# Background between and around the panels.
for p in "5 5" "415 160" "415 465" "825 5" "210 315" "620 315" "5 745" "825 745" "100 620"; do
  expect_pixel first.rgb $p "$grey" background
done
# The four panels at their places, edges included.
for p in "10 10" "409 309" "50 50" "400 300"; do expect_pixel first.rgb $p "$black" "movement panel"; done
for p in "420 10" "819 309" "620 160"; do expect_pixel first.rgb $p "$video" "colour panel"; done
for p in "10 320" "409 619" "200 470"; do expect_pixel first.rgb $p "$black" "mask panel"; done
for p in "420 320" "819 619" "620 470"; do expect_pixel first.rgb $p "$white" "depth panel"; done
for p in "9 10" "410 309" "820 10" "419 319" "410 619" "820 619"; do expect_pixel first.rgb $p "$grey" "outside the panels"; done
# No body, no motion: the dot at the movement panel's centre, the outline of radius 0 in it.
for p in "210 160" "203 160" "216 160" "210 153" "210 167"; do expect_pixel first.rgb $p "$green" dot; done
for p in "222 160" "198 160" "210 148" "210 172"; do expect_pixel first.rgb $p "$black" "around the dot"; done
# White text only from the rows of the first line down: its cell reaches 11 rows above 640.
[ "$(count_other_bytes first.rgb 620 628 '\144')" = 0 ] || fail "something other than background above the text"
[ "$(count_other_bytes first.rgb 629 722 '\144\377')" = 0 ] || fail "the text rows hold other colours than white on grey"
[ "$(count_other_bytes first.rgb 629 642 '\144')" -gt 0 ] || fail "no text on the first line"
row639=$(od -An -tu1 -v -j $((((639 - cut_y) * shot_width + 20 - cut_x) * 3)) -N24 first.rgb | xargs)
case " $row639 " in *" 255 "*) ;; *) fail "the first character does not stand on the baseline 640 at x 20" ;; esac

# + raises the near limit: of the lines that hold still, only line 5 changes.
press_key "$win" plus
await_line_change plus.rgb 5 "$(line_sum first.rgb 5)"
expect_lines_kept first.rgb plus.rgb 2 3 6 7
# The up arrow: only line 7.
press_key "$win" Up
await_line_change up.rgb 7 "$(line_sum plus.rgb 7)"
expect_lines_kept plus.rgb up.rgb 2 3 5 6

# A held key repeats: 4 held down for 1.2 s raises the sensitivity (line 2) once per repeat
# of the X server (after 660 ms, then 25 a second: a dozen steps). A window that ignores
# repeats lets through the press and, at the release, at most one repeat: then two presses of
# 1 bring the line back to the value before, or one below it, both shown first.
press_key "$win" 1
await_line_change below.rgb 2 "$(line_sum up.rgb 2)"
press_key "$win" 4
await_line_change back.rgb 2 "$(line_sum below.rgb 2)"
[ "$(line_sum back.rgb 2)" = "$(line_sum up.rgb 2)" ] || fail "4 did not take back the step of 1"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool keydown 4
sleep 1.2
xdotool keyup 4
sleep 0.3
await_line_change held.rgb 2 "$(line_sum up.rgb 2)"
press_key "$win" 1
await_line_change once.rgb 2 "$(line_sum held.rgb 2)"
press_key "$win" 1
await_line_change twice.rgb 2 "$(line_sum once.rgb 2)"
for reference in up.rgb below.rgb; do
  [ "$(line_sum twice.rgb 2)" != "$(line_sum "$reference" 2)" ] ||
    fail "4 held for 1.2 s raised the sensitivity by two steps at most: the key did not repeat"
done
expect_lines_kept up.rgb twice.rgb 3 5 6 7

# c closes the camera: w then has no frame to invert, and the depth panel stays as it was.
# 4 changes line 2, which shows that the keys before it have been handled.
press_key "$win" c
press_key "$win" w
press_key "$win" 4
await_line_change closed.rgb 2 "$(line_sum twice.rgb 2)"
alive "after c"
for n in 1 2 3 4 5; do
  shot "closed$n.rgb"
  expect_pixel "closed$n.rgb" 620 470 "$white" "depth panel with the camera closed"
  sleep 0.1
done
# o reopens it: new frames arrive, converted near-black.
press_key "$win" o
for _ in $(seq 75); do
  shot open.rgb
  [ "$(pixel open.rgb 620 470)" = "$black" ] && break
  sleep 0.2
done
expect_pixel open.rgb 620 470 "$black" "depth panel after reopening, inverted"
expect_pixel open.rgb 620 160 "$video" "colour panel after reopening"
expect_pixel open.rgb 210 160 "$green" "dot after reopening"
alive "after o"

press_key "$win" Escape
wait_status "$pid"; pid=
[ "$status" = 0 ] || { cat out.txt err.txt; fail "no status 0 on ESC"; }
echo "end-to-end monitor: passed"
