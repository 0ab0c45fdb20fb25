#!/bin/sh
# The bot plays whole days from a new shop and checks at every day end that every unit bought is in
# a crate, on a shelf, with a customer or sold, that the cash is the start plus the takings minus
# everything paid to the cent, and that objects, handlers and memory do not pile up from day to day.
# PETSHOP_SOAK_DAYS sets the number of days (default 3; 100 for the long run). It plays at 20 frames
# a second to keep a debug run short.
set -eu
petshop="$1"
days="${PETSHOP_SOAK_DAYS:-${2:-3}}"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$petshop" --headless --bot --bot-tutorial-done --bot-audit --days "$days" --seed 7 --fps 20 --data-dir "$data" \
    --bot-log "$data/days.csv"
test "$(wc -l < "$data/days.csv")" -eq $((days + 1))
