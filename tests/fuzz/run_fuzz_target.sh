#!/usr/bin/env bash
# One fuzz target's run as a test: every input of its corpus first, the regression cases among
# them, then new inputs for the given seconds. New inputs go to a scratch folder, so the corpus
# in the tree changes only by hand; an input that fails is kept beside the test's output.
# Usage: run_fuzz_target.sh TARGET CORPUS_DIR SECONDS
set -euo pipefail
target=$1 corpus=$2 seconds=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$PWD/$(basename "$target")-")
dict="$(dirname "$corpus")/../$(basename "$target").dict"
[ -f "$dict" ] && options+=(-dict="$dict")
[ -d "$corpus" ] || { echo "no corpus folder $corpus" >&2; exit 1; }
"$target" "${options[@]}" "$scratch" "$corpus"
