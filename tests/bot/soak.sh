#!/bin/sh
# The bot plays whole days from a new shop and checks at every day end that every unit bought is in
# a crate, on a shelf, with a customer or sold, that the cash is the start plus the takings minus
# everything paid to the cent, and that objects, handlers and memory do not pile up from day to day.
#
# usage: soak.sh PETSHOP [DAYS]
# PETSHOP_SOAK_DAYS overrides DAYS (default 3; 100 for the long run). PETSHOP_SOAK_PETSHOP names
# another build of the game to play (an optimised one plays a day in seconds instead of a minute).
# It plays at 20 frames a second: a third of the frames of a 60 Hz run for the same game time.
set -eu
petshop="${PETSHOP_SOAK_PETSHOP:-$1}"
days="${PETSHOP_SOAK_DAYS:-${2:-3}}"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$petshop" --headless --bot --bot-tutorial-done --bot-audit --days "$days" --seed 3 --fps 20 --data-dir "$data" \
    --bot-log "$data/days.csv"
test "$(wc -l < "$data/days.csv")" -eq $((days + 1))
