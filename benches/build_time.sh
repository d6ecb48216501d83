#!/usr/bin/env bash
# What boxspring adds to a user's clean build: a clean dev-profile build of
# this crate against one of the smallest attribute crate there is (it returns
# its input), on the same machine in the same run, with two build jobs.
#
#   benches/build_time.sh [ROUNDS]    (default 3; the best round of each counts)
#
# JOBS overrides the number of build jobs (default 2). Where `taskset` exists
# the builds are also pinned to that many cores, so a large machine does not
# flatter the numbers.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
jobs=${JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/echo/src"
cat >"$work/echo/Cargo.toml" <<'EOF'
[package]
name = "echo_attribute"
version = "0.0.0"
edition = "2021"

[lib]
proc-macro = true

[workspace]
EOF
cat >"$work/echo/src/lib.rs" <<'EOF'
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn echo(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
EOF

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge "$jobs" ]; then
  pin=(taskset -c "0-$((jobs - 1))")
fi

# Prints the seconds one clean build of the crate at $1 takes.
clean_build() {
  local target="$work/target"
  rm -rf "$target"
  local start=$EPOCHREALTIME
  # Not incremental: that is how cargo builds a dependency.
  CARGO_BUILD_JOBS=$jobs CARGO_TARGET_DIR=$target CARGO_INCREMENTAL=0 "${pin[@]}" \
    cargo build --offline --quiet --manifest-path "$1/Cargo.toml"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

best_ours=
best_echo=
for ((round = 1; round <= rounds; round++)); do
  ours=$(clean_build "$root")
  echo_=$(clean_build "$work/echo")
  echo "round $round: boxspring ${ours}s, echo attribute ${echo_}s"
  best_ours=$(awk -v a="$ours" -v b="${best_ours:-$ours}" 'BEGIN { print (a < b ? a : b) }')
  best_echo=$(awk -v a="$echo_" -v b="${best_echo:-$echo_}" 'BEGIN { print (a < b ? a : b) }')
done

echo "jobs: $jobs${pin:+ (pinned)}"
echo "boxspring clean build: ${best_ours}s"
echo "echo attribute clean build: ${best_echo}s"
awk -v a="$best_ours" -v b="$best_echo" 'BEGIN { printf "ratio: %.2fx (target: at most 7x)\n", a / b }'
