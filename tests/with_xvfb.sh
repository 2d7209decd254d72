#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so windowed tests running in parallel never
# see each other's windows. Usage: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 5>"$fifo" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 number < "$fifo"
export DISPLAY=:$number
"$@"
