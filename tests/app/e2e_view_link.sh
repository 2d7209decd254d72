#!/usr/bin/env bash
# The globe viewer's road: the real program with the simulated camera streaming, asked over
# HTTP on port 10000 as the viewer asks it: the start file, the view polled at the viewer's
# refresh interval, each answer read with a real XML parser, and a preset jump.
# Usage: e2e_view_link.sh PROGRAM DATA_DIR FAKE_DRIVER_DIR KML_PROBE   (run under with_xvfb.sh)
set -euo pipefail
program=$1 data=$2 fake=$3 probe=$4
. "$(dirname "$0")/e2e_common.sh"

require_free_port 10000
work=$(fresh_workdir "$data")
pid=
cleanup() {
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export LD_LIBRARY_PATH=$fake

# Starts the program on a scenario of the simulated camera and waits until it serves.
start_program() {
  export FAKE_FREENECT_SCENARIO=$work/$1
  "$program" >program.out 2>program.err &
  pid=$!
  wait_for 15 bash -c '[ -n "$(window_of_size 830x750)" ]' || { cat program.out program.err; fail "no 830x750 window"; }
  window=$(window_of_size 830x750)
  wait_for 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/10000' || fail "port 10000 accepts no connection"
}

# ESC ends the program with status 0 and closes the port.
stop_program() {
  press_key "$window" Escape
  wait_status "$pid"; [ "$status" = 0 ] || fail "the program did not end with status 0 on ESC"
  pid=
  if (exec 3<>/dev/tcp/127.0.0.1/10000) 2>/dev/null; then fail "port 10000 still open after ESC"; fi
}

# GET PATH into FILE; fails unless the status is 200.
fetch() {
  local code
  code=$(curl -sS --max-time 10 -o "$2" -w '%{http_code}' "http://127.0.0.1:10000$1") || fail "GET $1: no answer"
  [ "$code" = 200 ] || fail "GET $1: status $code"
}

# Trace lines so far on the program's standard output: longitude:latitude:altitude.
trace_count() { grep -cE '^-?[0-9]+\.[0-9]{6}:-?[0-9]+\.[0-9]{6}:-?[0-9]+\.[0-9]{6}$' program.out || true; }

# One view: its six numbers (longitude latitude altitude heading tilt roll), after checking
# that the answer is a KML 2.2 document with finite numbers and that its trace line is out
# already, though standard output goes to a file.
view_now() {
  local before
  before=$(trace_count)
  fetch /refresh.kml view.kml
  "$probe" view view.kml || { cat view.kml; fail "the view is not a KML 2.2 camera with finite numbers"; }
  [ "$(trace_count)" = $((before + 1)) ] || fail "no trace line written at once for the view request"
}

# COUNT views, one every 0.1 s as the start file asks, appended to FILE.
poll_views() {
  local i
  for i in $(seq "$1"); do view_now >>"$2"; sleep 0.1; done
}

# How many different longitude-latitude pairs, and the highest altitude, in a file of views.
distinct_positions() { awk '{ print $1, $2 }' "$1" | sort -u | wc -l; }
highest_altitude() { awk 'NR == 1 || $3 > m { m = $3 } END { print m }' "$1"; }

# True when the view's longitude and latitude lie within a thousandth of a degree of LON LAT.
near_place() { awk -v x="$2" -v y="$3" '{ dx = $1 - x; dy = $2 - y; exit !(dx * dx < 1e-6 && dy * dy < 1e-6) }' <<<"$1"; }

# A camera that streams an empty room: a far wall behind the depth band, nobody in it.
cat >empty-room.txt <<'EOF'
devices 1
depth 1000
video 40 80 120
EOF
start_program empty-room.txt
grep -q "Did not find a device" program.out && fail "the simulated camera was not found"

# The start file, byte for byte, a network link to the view on our port.
fetch /mirdel.kml start.kml
cmp -s start.kml data/Tavik.kml || fail "/mirdel.kml is not the start file byte for byte"
href=$("$probe" start start.kml) || fail "the start file is not a KML 2.2 network link"
[ "$href" = "http://localhost:10000/refresh.kml" ] || fail "the start file links to $href"

# Polled for a few seconds: every answer a document with finite numbers; nobody moves, so the
# traveller stays where it is.
poll_views 20 still.txt
[ "$(wc -l <still.txt)" = 20 ] || fail "not every view was read"
[ "$(distinct_positions still.txt)" = 1 ] || { cat still.txt; fail "the traveller moved with nobody in the band"; }
first=$(head -n 1 still.txt)
near_place "$first" 2.148600 42.904202 || fail "the traveller does not start at home: $first"
awk -v m="$(highest_altitude still.txt)" 'BEGIN { exit !(m <= 7) }' || fail "the traveller rose with nobody in the band"

# A preset request moves the served view at once.
for preset in "tokyo 139.817474 35.632790" "saopaulo -46.758240 -23.523890" "newyork -74.042610 40.690147" \
              "brenac 2.148600 42.904202"; do
  read -r name lon lat <<<"$preset"
  fetch "/$name.kml" answer.txt
  [ "$(cat answer.txt)" = ok ] || fail "/$name.kml answered $(cat answer.txt)"
  seen=$(view_now)
  near_place "$seen" "$lon" "$lat" || fail "after /$name.kml the view shows $seen"
done

stop_program

# A body in the band: a trunk standing still low in the image and an arm above it moving up
# and down, with a high speed factor so the steps show in six decimals. Polled for a few
# seconds, the traveller rises and travels, and every answer stays a document of finite numbers.
write_body_scene body.txt
printf '%s\n' nearLimit=230 farLimit=70 sensitivity=80 cameraTilt=0 maxAltitude=8000 speedFactor=2000 \
  >data/preferences.txt
start_program body.txt
poll_views 30 moving.txt
[ "$(wc -l <moving.txt)" = 30 ] || fail "not every view was read"
awk -v m="$(highest_altitude moving.txt)" 'BEGIN { exit !(m > 7) }' ||
  { cat moving.txt; fail "the traveller did not rise above 7 m with a body moving in the band"; }
[ "$(distinct_positions moving.txt)" -gt 1 ] ||
  { cat moving.txt; fail "the traveller did not travel with a body moving in the band"; }
stop_program
echo "end-to-end view link: passed"
