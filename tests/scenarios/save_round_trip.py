#!/usr/bin/env python3
"""Save, quit and load at random moments of a played game leave every saved object as it was.

Each round plays the shop for a random stretch, takes the saved state (SaveState.Canonical:
every save file as a save now would write it, every preference, the level records and price tables)
just before `quit`, starts again on the same data, lets the start settle and takes it again. The two
are compared field by field and every difference is listed with its path.

Two things move by design and are allowed for: a crate is restored one unit above where it lay and
drops back upright (its rotation is not kept), so a crate lying still on the floor is compared
within a settling tolerance, and one that was carried, falling or lying on another crate at the quit
only by id, count and type; and a delivery still under way finishes at the
next start, so the quit waits until the bought goods have all arrived.

usage: save_round_trip.py PETSHOP_BINARY [ROUNDS]   ($PETSHOP_ROUND_TRIPS, else ROUNDS, else 12)
"""
import math
import os
import random
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shop_play  # noqa: E402

SETTLE = 0.25   # how far a crate that drops back into place (upright) may come to rest from where it lay
FLOAT = 1e-6    # relative: a float read back from a save file is the float written


def diff(before, after, path, out):
    if isinstance(before, dict) and isinstance(after, dict):
        for key in before.keys() | after.keys():
            if key not in after:
                out.append(f"{path}/{key}: {before[key]!r} is gone")
            elif key not in before:
                out.append(f"{path}/{key}: {after[key]!r} is new")
            else:
                diff(before[key], after[key], f"{path}/{key}", out)
    elif isinstance(before, list) and isinstance(after, list) and len(before) == len(after):
        for i, (b, a) in enumerate(zip(before, after)):
            diff(b, a, f"{path}/{i}", out)
    elif isinstance(before, float) or isinstance(after, float):
        if not (isinstance(before, (int, float)) and isinstance(after, (int, float))
                and math.isclose(before, after, rel_tol=FLOAT, abs_tol=FLOAT)):
            out.append(f"{path}: {before!r} -> {after!r}")
    elif before != after or type(before) is not type(after):
        out.append(f"{path}: {before!r} -> {after!r}")


def crate_places(records):
    return {key: tuple(round(r["_position"][a], 2) for a in "xyz") for key, r in records.items()}


def compare_crates(before, after, moving, out):
    """Crate records: everything exact but the position (see above)."""
    before, after = dict(before or {}), dict(after or {})
    for key in sorted(before.keys() | after.keys()):
        b, a = before.get(key), after.get(key)
        if b is None or a is None:
            out.append(f"files/CrateData/{key}: {b!r} -> {a!r}")
            continue
        b, a = dict(b), dict(a)
        pb, pa = b.pop("_position"), a.pop("_position")
        diff(b, a, f"files/CrateData/{key}", out)
        if key in moving or abs(pb["y"]) > SETTLE:
            continue  # carried, falling, or on top of another crate (the pile is rebuilt upright)
        for axis in "xyz":
            if abs(pb[axis] - pa[axis]) > SETTLE:
                out.append(f"files/CrateData/{key}/_position/{axis}: {pb[axis]!r} -> {pa[axis]!r} "
                           f"(lay still at the quit; the crates before: {crate_places(before)}, "
                           f"after: {crate_places(after)})")


def moving_crates(game):
    """Keys of the crates carried or still moving: their record's position is not where they will lie."""
    first = game.state()["files"]["CrateData"] or {}
    game.ask("frames 3")
    second = game.state()
    held = game.ask("get MyHelper.stackItem")
    moving = set()
    for key, record in (second["files"]["CrateData"] or {}).items():
        p = record["_position"]
        q = first.get(key, record)["_position"]
        if any(abs(p[a] - q[a]) > 1e-4 for a in "xyz"):
            moving.add(key)
        if held and all(abs(p[a] - v) < 1e-3 for a, v in zip("xyz", held["position"])):
            moving.add(key)
    return second, moving


def wait_for_deliveries(game):
    for _ in range(40):
        if not (game.state()["files"]["PendingDelivery"] or {}):
            return
        game.ask("frames 15")
    raise SystemExit("FAIL: a delivery did not finish in 10 s")


def main():
    petshop = sys.argv[1]
    rounds = int(os.environ.get("PETSHOP_ROUND_TRIPS") or (sys.argv[2] if len(sys.argv) > 2 else "12"))
    rng = random.Random(int(os.environ.get("PETSHOP_ROUND_TRIP_SEED", "4711")))
    tmp = tempfile.mkdtemp(prefix="petshop-round-trip-")
    data = os.path.join(tmp, "data")
    failures = []
    started = time.monotonic()
    try:
        first = True
        for round_no in range(1, rounds + 1):
            # Played through the driver even with the bot at hand: the state is taken just before the quit.
            game = shop_play.Game(petshop, data, seed=round_no)
            player = shop_play.Player(game, rng, pause_chance=0.3)
            player.start(first)
            first = False
            for _ in range(rng.randint(1, 8)):
                player.step()
            wait_for_deliveries(game)
            before, moving = moving_crates(game)
            game.ask("quit")
            game.finish()

            game = shop_play.Game(petshop, data, seed=round_no)
            shop_play.boot(game)
            game.ask("wait 3")  # restored crates drop back into place
            after = game.state()
            game.ask("quit")
            game.finish()

            differences = []
            compare_crates(before["files"].pop("CrateData"), after["files"].pop("CrateData"), moving, differences)
            diff(before, after, "", differences)
            damage = game.damage()
            if damage:
                differences.append(f"the start reported damage: {damage[:3]}")
            if differences:
                failures.append((round_no, differences))

        print(f"{rounds} round trips in {time.monotonic() - started:.0f} s, {len(failures)} with differences")
        for round_no, differences in failures:
            print(f"FAIL: round {round_no}: {len(differences)} fields differ after the load:", file=sys.stderr)
            for line in sorted(differences)[:40]:
                print("  " + line, file=sys.stderr)
        return 1 if failures else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
