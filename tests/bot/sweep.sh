#!/bin/bash
# Plays the bot from a new shop with many seeds, at 20 and at 30 frames a second, and prints one line
# a run: its closing totals, or what it was stuck on. A run that stops names a fault of the game or
# of the bot; replay it alone with PETSHOP_BOT_TRACE=1 to see why.
#
# usage: sweep.sh PETSHOP DAYS SEED...     (PETSHOP_SWEEP_JOBS runs at once, default 4)
set -u
petshop=$1 days=$2
shift 2
run() {
    local seed=$1 fps=$2 data out rc
    data=$(mktemp -d)
    out=$(timeout 900 "$petshop" --headless --bot --bot-tutorial-done --bot-audit --days "$days" --seed "$seed" \
          --fps "$fps" --data-dir "$data" 2>&1)
    rc=$?
    rm -rf "$data"
    printf 'seed %s fps %s rc %s | %s | %s\n' "$seed" "$fps" "$rc" "$(grep '^ all' <<<"$out" | tail -1)" \
        "$(grep -E '^bot: (stuck|the day|nothing|the game was closed)' <<<"$out" | head -1)"
}
export -f run
export petshop days
for seed in "$@"; do printf '%s 20\n%s 30\n' "$seed" "$seed"; done |
    xargs -P "${PETSHOP_SWEEP_JOBS:-4}" -n 2 bash -c 'run "$0" "$1"' | sort -n -k2 -k4
