# Helpers for driving the real program under a private X server. Sourced by the e2e scripts.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until a command succeeds, checking every 0.1 s for at most $1 seconds.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Top-level windows of the X server: "id WxH" per line.
top_windows() {
  xwininfo -root -children | awk '/^ +0x/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, s, "+"); print $1, s[1] } }'
}

# The id of a top-level window of the given size that is not in the list $2.
window_of_size() {
  local size=$1 known=${2:-}
  top_windows | while read -r id geometry; do
    [ "$geometry" = "$size" ] || continue
    case " $known " in *" $id "*) continue ;; esac
    echo "$id"; break
  done
}

# Copies the project's data folder into a fresh working directory and echoes its path.
fresh_workdir() {
  local dir
  dir=$(mktemp -d /tmp/globe-e2e-XXXXXX)
  cp -r "$1" "$dir/data"
  echo "$dir"
}

export -f top_windows window_of_size

press_key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key "$2"
}

# Waits (at most 10 s) for a child process to end and sets $status to its exit status, or to
# "killed" when it had to be killed. Not for command substitution: only the parent can wait.
wait_status() {
  local pid=$1
  status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; wait "$pid" 2>/dev/null || true; status=killed; return; fi
  wait "$pid" || status=$?
}

# Stops the script with a plain message when another program already holds the port: one that
# answers on loopback, or one listening on any other address, which the program's bind on every
# IPv4 address would run into as well.
require_free_port() {
  if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null || [ -n "$(ss -Hltn "sport = :$1")" ]; then
    fail "port $1 is already taken by another program; this test needs it free: stop that program and run it again"
  fi
}

# Writes a scene file for the simulated camera: a body in the band, its trunk standing still low
# in the image and an arm above it moving up and down (raw 850 lies inside the default band).
write_body_scene() {
  cat >"$1" <<'SCENE'
devices 1
depth 2047
rect 260 300 120 180 850
rect 290 0 60 80 850
move 0 16
SCENE
}
