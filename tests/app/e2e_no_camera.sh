#!/usr/bin/env bash
# The real program with no camera attached (the simulated driver reports no device):
# window, console, port 10000, a second instance with the port taken, ESC.
# Usage: e2e_no_camera.sh PROGRAM DATA_DIR FAKE_DRIVER_DIR   (run under with_xvfb.sh)
set -euo pipefail
program=$1 data=$2 fake=$3
. "$(dirname "$0")/e2e_common.sh"

require_free_port 10000
work=$(fresh_workdir "$data")
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
export LD_LIBRARY_PATH=$fake
unset FAKE_FREENECT_SCENARIO

"$program" >first.out 2>first.err &
pids+=($!); first=$!
wait_for 15 bash -c '[ -n "$(window_of_size 830x750)" ]' || { cat first.out first.err; fail "no 830x750 window"; }
first_win=$(window_of_size 830x750)

wait_for 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/10000' || fail "port 10000 accepts no connection"
for f in data/Tavik.kml data/refresh.kml data/preferences.txt; do
  grep -qxF "succed to read File - $f - " first.err || { cat first.err; fail "no read message for $f"; }
done
expected_echo=$'0::nearLimit : 230\n1::farLimit : 70\n2::sensitivity : 80\n3::cameraTilt : 0\n4::maxAltitude : 8000\n5::speedFactor : 30\n6::altitudeGainDivisor : 1500000\n7::tiltAltitudeScale : 5000'
grep -E '^[0-9]+::' first.out | diff <(echo "$expected_echo") - || fail "settings echo differs"
grep -qxF "OF_ERROR: ofxDepthCamera: Did not find a device" first.out || { cat first.out; fail "no missing-device error"; }

# A second instance cannot bind the port: it starts, shows its window and says nothing more.
"$program" >second.out 2>second.err &
pids+=($!); second=$!
wait_for 15 bash -c '[ -n "$(window_of_size 830x750 '"$first_win"')" ]' || fail "second instance shows no window"
second_win=$(window_of_size 830x750 "$first_win")
sleep 1
kill -0 "$second" || fail "second instance ended by itself"
diff <(sort first.err) <(sort second.err) || fail "second instance wrote other error lines"
diff first.out second.out || fail "second instance wrote other output"

press_key "$second_win" Escape
wait_status "$second"; [ "$status" = 0 ] || fail "second instance did not end with status 0 on ESC"
press_key "$first_win" Escape
wait_status "$first"; [ "$status" = 0 ] || fail "first instance did not end with status 0 on ESC"
if (exec 3<>/dev/tcp/127.0.0.1/10000) 2>/dev/null; then fail "port 10000 still open after ESC"; fi
echo "end-to-end without a camera: passed"
