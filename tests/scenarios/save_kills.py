#!/usr/bin/env python3
"""A real game is killed at random moments while it pauses (and so saves) over and over; each restart
must find the crate and shelf files from one and the same pause, never the crate of one pause beside
the shelf of another, and never older than the last pause that had finished.

Every pause writes generation g into one crate (its x position) and one shelf (its goods count); the
generation on disk is the largest such value in each file, and the two must agree.

The same kills while the shop is being played: play_kills.py.

usage: save_kills.py PETSHOP_BINARY [ROUNDS]   (ROUNDS, else $PETSHOP_KILL_ROUNDS, else 25)
"""
import os
import random
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shop_play import BOOT, FIRST_START, Game  # noqa: E402

BASE = 1000          # generations start here, above any count or coordinate the game has of its own
CRATES = 20          # records enough that a burst is more than a couple of lines
BLOCK = 400          # pauses sent in one go; the kill lands somewhere among them

def ask(game, line):
    return game.ask(line)


def generation_on_disk(crates, shelves):
    crate = max([r["_position"]["x"] for r in (crates or {}).values()] + [-1])
    shelf = max([r["totalItems"] for r in (shelves or {}).values()] + [-1])
    return crate, shelf


def in_flight(data):
    names = []
    for folder in (data, data + " "):
        if os.path.isdir(folder):
            names += [n for n in os.listdir(folder) if ".staged-" in n or n.startswith("save-commit-") or ".tmp-" in n]
    return names


def main():
    petshop = sys.argv[1]
    rounds = int(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("PETSHOP_KILL_ROUNDS", "25"))
    rng = random.Random(20240611)
    tmp = tempfile.mkdtemp(prefix="petshop-kills-")
    data = os.path.join(tmp, "data")
    try:
        game = Game(petshop, data)
        for line in FIRST_START + BOOT:
            ask(game, line)
        for n in range(CRATES - 1):
            ask(game, 'call CrateSpawner.RaiseSpawnCrate "Dog_Food"')
            ask(game, "frames 3")
        ask(game, "frames 30")
        ask(game, "set CrateInteractable#0.gameObject.position [%d, 1, 0]" % BASE)
        ask(game, "set ShelfInteractable[gameObject.active=true].totalItems %d" % BASE)
        ask(game, "pause")
        ask(game, "quit")
        game.finish()

        acked, sent = BASE, BASE   # the last pause known finished; the last one sent
        mid_write = newer = 0
        previous = BASE
        inconsistent = []
        for round_no in range(1, rounds + 1):
            game = Game(petshop, data)
            # Read the set while the loading screen shows: the shop's restore later brings the
            # off-world crate back inside and rewrites its record.
            crate, shelf = generation_on_disk(ask(game, "get save:CrateData"), ask(game, "get save:ShelfData"))
            for line in BOOT:
                ask(game, line)
            if crate != shelf or not acked <= crate <= sent:
                inconsistent.append((round_no, crate, shelf, acked, sent))
            newer += crate > previous
            previous = crate
            acked = sent = max(crate, shelf, acked)
            if len(ask(game, "get save:CrateData")) < CRATES:
                raise SystemExit(f"FAIL: round {round_no}: fewer than {CRATES} crate records")
            # The restore brought the off-world crate inside and rewrote its record: one whole
            # generation is saved before the kill can fall.
            sent += 1
            for line in ["set CrateInteractable#0.gameObject.position [%d, 1, 0]" % sent,
                         "set ShelfInteractable[gameObject.active=true].totalItems %d" % sent, "pause", "resume"]:
                ask(game, line)
            acked = sent

            lines = []
            for g in range(sent + 1, sent + 1 + BLOCK):
                lines += ["set CrateInteractable#0.gameObject.position [%d, 1, 0]" % g,
                          "set ShelfInteractable[gameObject.active=true].totalItems %d" % g, "pause", "resume"]
            game.proc.stdin.write("\n".join(lines) + "\n")
            game.proc.stdin.flush()
            time.sleep(rng.uniform(0.0, 0.25))
            game.proc.send_signal(signal.SIGKILL)
            game.proc.wait()
            mid_write += bool(in_flight(data))
            replies = game.proc.stdout.read().split("\n")
            game.finish()
            done = sum(1 for r in replies if r.startswith("ok"))
            # Four replies per generation; the third is its pause.
            acked = sent + (done + 1) // 4
            sent = sent + BLOCK
            if done >= len(lines):
                raise SystemExit(f"FAIL: round {round_no}: the game finished the block before the kill")

        print(f"{rounds} rounds, {mid_write} killed mid-write, {newer} with a newer set, "
              f"{len(inconsistent)} inconsistent")
        for round_no, crate, shelf, low, high in inconsistent:
            print(f"FAIL: round {round_no}: crate generation {crate}, shelf generation {shelf}, "
                  f"expected one generation in {low}..{high}", file=sys.stderr)
        if inconsistent:
            return 1
        if mid_write == 0:
            print("FAIL: no kill landed while a save was being written", file=sys.stderr)
            return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
