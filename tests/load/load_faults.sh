#!/usr/bin/env bash
# The whole program under load and faults: the real program with the simulated camera
# delivering a moving scene, its view link driven by load_client over loopback. Prints its
# figures as "load: name value" lines. Phases:
#   1. 10 000 views at 8 kept-alive connections;   2. 200 connections at once;
#   3. clients that stall halfway;                  4. clients trickling bodies beside a viewer;
#   5. 1 100 connections from one address beside a viewer on another;
#   6. the camera closed and reopened 100 times;    7. a soak of frames and requests;
#   8. the camera vanishing mid-stream;             9. settings files with zero, negative and huge values.
# Usage: load_faults.sh PROGRAM DATA_DIR FAKE_DRIVER_DIR LOAD_CLIENT KML_PROBE   (under with_xvfb.sh)
# LOAD_SOAK_SECONDS sets the soak's length in seconds (default 60), e.g. 3600 for a maintainer's long soak.
set -euo pipefail
program=$1 data=$2 fake=$3 client=$4 probe=$5
. "$(dirname "$0")/../app/e2e_common.sh"
soak_seconds=${LOAD_SOAK_SECONDS:-60}
started=$SECONDS

require_free_port 10000
work=$(fresh_workdir "$data")
pid= steady_pid=
cleanup() {
  [ -z "$steady_pid" ] || kill "$steady_pid" 2>/dev/null || true
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# Far larger than what loopback sockets buffer, so a request for it stays in progress while
# its answer is not read: load_client holds places so. Sparse: it takes no room on disk.
truncate -s 64M data/held.bin
export LD_LIBRARY_PATH=$fake FAKE_FREENECT_REPORT=$work/report.txt

figure() { echo "load: $*"; }
# The client's "name value" lines as figures; its failure fails the script.
run_client() {
  "$client" data/refresh.kml "$@" >client.out || { cat client.out; fail "load_client $*"; }
  sed 's/^/load: /' client.out
}

# What the simulated camera reports (see fake_freenect.cpp), and what the kernel tells of the program.
reported() { awk -v n="$1" '$1 == n { print $2 }' report.txt 2>/dev/null; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
thread_count() { awk '/^Threads:/ { print $2 }' "/proc/$pid/status"; }
descriptor_count() { ls "/proc/$pid/fd" | wc -l; }
alive() { kill -0 "$pid" 2>/dev/null || { tail -n 20 program.out program.err; fail "the program ended: $1"; }; }

# Waits (at most $1 s) until the report's value $2 satisfies the awk test $3 on v, e.g. "v > 5".
await_report() {
  local tries=$(($1 * 100)) v
  for _ in $(seq "$tries"); do
    v=$(reported "$2"); [ -n "$v" ] && awk -v v="$v" "BEGIN { exit !($3) }" && return 0
    sleep 0.01
  done
  return 1
}

# Starts the program on a scenario file and waits until it serves and frames come.
start_program() {
  rm -f report.txt program.out
  export FAKE_FREENECT_SCENARIO=$work/$1
  # Appended to, so the soak can empty the file as it goes.
  "$program" >>program.out 2>program.err &
  pid=$!
  wait_for 15 bash -c '[ -n "$(window_of_size 830x750)" ]' || { cat program.out program.err; fail "no 830x750 window"; }
  window=$(window_of_size 830x750)
  wait_for 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/10000' || fail "port 10000 accepts no connection"
  await_report 10 depth_frames "v > 0" || fail "the simulated camera delivers no frame"
}

# ESC ends the program with status 0.
stop_program() {
  alive "before ESC"
  press_key "$window" Escape
  wait_status "$pid"; [ "$status" = 0 ] || fail "the program did not end with status 0 on ESC"
  pid=
}

# One view read as the globe viewer reads it: its six numbers, after checking it is a KML 2.2
# document whose numbers are finite.
view_now() {
  curl -sS --max-time 10 -o view.kml http://127.0.0.1:10000/refresh.kml || fail "GET /refresh.kml: no answer"
  "$probe" view view.kml || { cat view.kml; fail "the view is not a KML 2.2 camera with finite numbers"; }
}

# Every trace line on the program's standard output is three finite numbers.
check_trace_lines() {
  local bad number='-?[0-9]+\.[0-9]{6}'
  bad=$(grep -E '^[^ ]*:[^ ]*:[^ ]*$' program.out | grep -cvE "^$number:$number:$number\$" || true)
  [ "$bad" = 0 ] || fail "$bad trace lines are not three finite numbers: $1"
}

# Settings as the installation ships them, but for what is given as NAME=VALUE arguments, in
# their order; all=VALUE gives every setting that value.
readonly setting_names="nearLimit farLimit sensitivity cameraTilt maxAltitude speedFactor altitudeGainDivisor
  tiltAltitudeScale"
write_settings() {
  local -A value=([nearLimit]=230 [farLimit]=70 [sensitivity]=80 [cameraTilt]=0 [maxAltitude]=8000
                  [speedFactor]=30 [altitudeGainDivisor]=1500000 [tiltAltitudeScale]=5000)
  local pair name
  for pair in "$@"; do
    if [ "${pair%%=*}" = all ]; then
      for name in $setting_names; do value[$name]=${pair#*=}; done
    else
      value[${pair%%=*}]=${pair#*=}
    fi
  done
  : >data/preferences.txt
  for name in $setting_names; do echo "$name=${value[$name]}" >>data/preferences.txt; done
}

# The moving scene: a trunk standing in the band and an arm above it moving up and down.
write_body_scene moving.txt
write_settings speedFactor=2000
start_program moving.txt

# 1. 10 000 views at 8 kept-alive connections: all served, all of finite numbers.
run_client requests 10000 8
check_trace_lines "under load"

# 2. 200 connections at once, spread over four loopback addresses as one address may hold only
# 64: 200 or 503 only, and the next request admitted. Then again while requests in progress
# hold every place (all 503 at once), and once more after.
run_client burst 200
run_client burst 200 held
run_client burst 200

# 3. Clients that send half a request, or read nothing of their answer, and stall: the others
# are served meanwhile, and the stalled ones are closed after the server's timeout.
run_client stall
alive "after the stalled clients"

# 4. 20 clients that send a head announcing a body, then a byte of it every 2 s, and come back
# at once whenever dropped, while a viewer asks for the view every 100 ms on a fresh connection
# with 1 s of patience: at least 9 polls in 10 get it.
run_client trickle 20
alive "after the trickling clients"
check_trace_lines "beside the trickling clients"

# 5. 1 100 connections from 127.0.0.1, each sending a byte of its head every 3 s and coming back
# at once whenever dropped, while the viewer polls likewise from 127.0.0.2: at least 9 in 10.
run_client flood 1100
alive "after the flood from one address"

# 6. The camera closed and reopened 100 times by key while views are asked: frames again
# after every reopen, and nothing left behind.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
resident_before=$(resident_kib) threads_before=$(thread_count) descriptors_before=$(descriptor_count)
rm -f stop-steady
"$client" data/refresh.kml steady 600 2 5 stop-steady >steady.out &
steady_pid=$!
cycles_started=$SECONDS
for cycle in $(seq 100); do
  xdotool key c
  await_report 10 open_devices "v == 0" || fail "cycle $cycle: the camera did not close on c"
  frames=$(reported depth_frames)
  xdotool key o
  await_report 10 depth_frames "v > $frames" || fail "cycle $cycle: no frame after reopening on o"
done
figure "camera_cycles 100"
figure "camera_cycles_seconds $((SECONDS - cycles_started))"
touch stop-steady
wait "$steady_pid" || { cat steady.out; fail "views failed while the camera was closed and reopened"; }
steady_pid=
sed 's/^/load: /' steady.out
alive "after closing and reopening the camera"
[ "$(reported open_devices)" = 1 ] || fail "$(reported open_devices) devices open after the cycles, not 1"
[ "$(reported live_contexts)" = 1 ] || fail "$(reported live_contexts) driver contexts after the cycles, not 1"
resident_after=$(resident_kib) threads_after=$(thread_count) descriptors_after=$(descriptor_count)
figure "cycles_resident_kib_before $resident_before"
figure "cycles_resident_kib_after $resident_after"
figure "cycles_threads $threads_before $threads_after"
figure "cycles_descriptors $descriptors_before $descriptors_after"
[ "$threads_after" = "$threads_before" ] || fail "threads went from $threads_before to $threads_after over the cycles"
[ "$descriptors_after" -le $((descriptors_before + 2)) ] ||
  fail "descriptors went from $descriptors_before to $descriptors_after over the cycles"
# A worker's stack or a frame's buffers kept per cycle would be megabytes by now.
[ "$resident_after" -le $((resident_before + 4096)) ] ||
  fail "resident memory grew from $resident_before to $resident_after KiB over the cycles"

# 7. Soak: frames and views together; resident memory flat.
rm -f stop-steady
"$client" data/refresh.kml steady "$soak_seconds" 4 2 stop-steady >steady.out &
steady_pid=$!
sleep 2
soak_start=$(resident_kib) soak_highest=$soak_start
for _ in $(seq $(((soak_seconds - 2) / 2))); do
  sleep 2
  alive "during the soak"
  now=$(resident_kib); [ "$now" -le "$soak_highest" ] || soak_highest=$now
  # Checked and emptied as it goes, so a long soak does not fill the disk with trace lines.
  check_trace_lines "during the soak"
  : >program.out
done
wait "$steady_pid" || { cat steady.out; fail "views failed during the soak"; }
steady_pid=
soak_end=$(resident_kib)
sed 's/^/load: /' steady.out
figure "soak_seconds $soak_seconds"
figure "soak_resident_kib_start $soak_start"
figure "soak_resident_kib_end $soak_end"
figure "soak_resident_kib_highest $soak_highest"
figure "soak_depth_frames $(reported depth_frames)"
[ "$soak_end" -le $((soak_start + 2048)) ] || fail "resident memory grew from $soak_start to $soak_end KiB in the soak"
view_now >/dev/null
check_trace_lines "after the soak"
stop_program

# 8. The camera vanishing mid-stream, an arm moving up and sideways: the program runs on,
# tracking the last depth image, so the motion dies away and the altitude falls toward 7 m.
cat >vanishing.txt <<'EOF'
devices 1
depth 2047
rect 260 300 120 180 850
rect 290 0 60 80 850
move 6 16
vanish 90
EOF
start_program vanishing.txt
await_report 15 vanished "v == 1" || fail "the simulated camera did not vanish"
vanished_at=$(reported depth_frames)
sleep 0.5
: >falling.txt
at_rest=0
for _ in $(seq 150); do
  view_now >>falling.txt
  # At rest: the last ten views in one place with one heading, and no roll.
  if [ "$(wc -l <falling.txt)" -ge 10 ] &&
     [ "$(tail -n 10 falling.txt | awk '{ print $1, $2, $4 }' | sort -u | wc -l)" = 1 ] &&
     tail -n 1 falling.txt | awk '{ exit !($6 == 0) }'; then
    at_rest=1; break
  fi
  sleep 0.1
done
alive "after the camera vanished"
[ "$(reported depth_frames)" = "$vanished_at" ] || fail "frames came after the camera vanished"
figure "vanished_after_frames $vanished_at"
figure "vanished_views $(wc -l <falling.txt)"
figure "vanished_altitude_first $(head -n 1 falling.txt | awk '{ print $3 }')"
figure "vanished_altitude_last $(tail -n 1 falling.txt | awk '{ print $3 }')"
[ "$at_rest" = 1 ] || { tail falling.txt; fail "the traveller did not come to rest after the camera vanished"; }
awk 'NR > 1 && $3 > previous { exit 1 } { previous = $3 }' falling.txt ||
  { cat falling.txt; fail "the altitude rose after the camera vanished"; }
awk 'NR == 1 { first = $3 } END { exit !($3 < first && $3 >= 7) }' falling.txt ||
  { cat falling.txt; fail "the altitude did not fall toward 7 m after the camera vanished"; }
run_client requests 500 4
# Reopening finds no device; the program runs on and serves the last view.
press_key "$window" c
press_key "$window" o
wait_for 10 grep -q "Did not find a device" program.out || fail "reopening a vanished camera was not reported"
[ "$(reported open_devices)" = 0 ] || fail "the vanished camera's device was not given back on closing"
[ "$(view_now | awk '{ print $1, $2 }')" = "$(tail -n 1 falling.txt | awk '{ print $1, $2 }')" ] ||
  fail "the view moved after the camera vanished and was closed"
check_trace_lines "after the camera vanished"
stop_program

# 9. Settings with zero, negative and huge values, beside the moving scene: each run serves
# only finite numbers. The last two keep the body in the band so the travel runs with them.
settings_cases=(
  "zero|all=0"
  "negative|all=-1"
  "most negative|all=-2147483648"
  "largest|all=2147483647"
  "beyond int|all=99999999999 farLimit=-99999999999 cameraTilt=-99999999999 speedFactor=-99999999999"
  "fast and high|nearLimit=255 farLimit=0 sensitivity=0 cameraTilt=30 maxAltitude=2147483647 speedFactor=2147483647
     altitudeGainDivisor=1 tiltAltitudeScale=-1"
  "fast and below|nearLimit=255 farLimit=0 sensitivity=0 cameraTilt=-30 maxAltitude=-2147483648
     speedFactor=-2147483648 altitudeGainDivisor=-1 tiltAltitudeScale=1"
)
for case in "${settings_cases[@]}"; do
  name=${case%%|*}
  # shellcheck disable=SC2206 # split at blanks and line ends; the values hold no pattern characters
  pairs=(${case#*|})
  write_settings "${pairs[@]}"
  start_program moving.txt
  : >views.txt
  for _ in $(seq 15); do view_now >>views.txt; sleep 0.1; done
  run_client requests 300 4 >/dev/null
  check_trace_lines "with the $name settings"
  figure "settings_case $name: $(tail -n 1 views.txt)"
  stop_program
done

figure "script_seconds $((SECONDS - started))"
echo "load and faults: passed"
