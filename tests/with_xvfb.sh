#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so windowed tests running in parallel never
# see each other's windows, nor anyone else's. The server picks a display number that is free
# and names it once it accepts connections; if it does not come up, the command does not run.
# Usage: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: a server that resets whenever its last client leaves refuses whoever connects
# meanwhile, as the tests' programs come and go.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 5>"$fifo" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$fifo"' EXIT
number=
read -r -t 20 number < "$fifo" || true
if ! [[ "$number" =~ ^[0-9]+$ ]] || ! kill -0 "$xvfb_pid" 2>/dev/null || ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
  echo "with_xvfb.sh: the virtual X server did not start; nothing was run on a display" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
