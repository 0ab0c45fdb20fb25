#!/usr/bin/env python3
"""A real game is killed (SIGKILL) at random moments while it is being played: crates carried and
stocked, goods and shelves ordered and placed, customers in the shop, days ending. After every kill
the next start on the same data must
  - open every save file and the preference store without reporting damage, and hold no record it
    has to throw away;
  - find a save set at least as new as the last one the killed game reported on disk ("save: saved
    the game; the clock on file reads ...");
  - find one whole set: when its clock is that of a pause the harness watched, its shop level is that
    pause's, and its shelves include that pause's;
  - own as many shelves (placed, boxed or still to be delivered) as at the last save, plus at most
    those bought since: none lost, none doubled;
  - hand out no crate, shelf or box id twice (the id counters are at least the highest saved id).

usage: play_kills.py PETSHOP_BINARY [ROUNDS]   ($PETSHOP_KILL_ROUNDS, else ROUNDS, else 50)
"""
import os
import random
import shutil
import signal
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shop_play  # noqa: E402


def shelves_owned(state):
    files = state["files"]
    pending = [code for code in (files["PendingDelivery"] or {}).values() if code // 1000 == 1]
    return len(files["ShelfData"] or {}) + len(files["ShelfBox"] or {}) + len(pending)


def highest(records, field):
    return max([r[field] for r in (records or {}).values()] + [0])


class Watched(shop_play.Player):
    """The player, also noting what each pause is about to save and every shelf it buys, in order."""

    def __init__(self, game, rng):
        super().__init__(game, rng)
        self.events = []  # ("pause", state taken in the frame of its save) or ("buy", None)

    def maybe_pause(self):
        if self.rng.random() < self.pause_chance:
            self.events.append(("pause", self.game.state()))
            self.game.ask("pause")
            self.game.ask("resume")

    def shelf(self):
        if not self.game.ask("count ShelfBoxInteractable") and not self.carrying():
            self.events.append(("buy", None))  # noted before the order: a kill may land in its middle
        super().shelf()

    def known(self, saves, disk, previous_clock):
        """What the killed run leaves known to the next start. The n-th save the game reported is the
        n-th pause (nothing else saves while it plays)."""
        pauses = [i for i, (kind, _) in enumerate(self.events) if kind == "pause"]
        if saves:
            base = pauses[len(saves) - 1]
            state = self.events[base][1]
            if shop_play.clock_key(state["files"]["DayTime"]["DayTimeKey"]) != saves[-1]:
                raise SystemExit(f"FAIL: the save reported at {saves[-1]} is not the pause watched "
                                 f"at {shop_play.clock_key(state['files']['DayTime']['DayTimeKey'])}")
            candidates = [self.events[i][1] for i in pauses[len(saves) - 1:len(saves) + 1]]
            owned, clock = shelves_owned(state), saves[-1]
        else:
            base = -1
            candidates = [self.events[i][1] for i in pauses[:1]]
            owned, clock = shelves_owned(disk), previous_clock
        bought = sum(1 for kind, _ in self.events[base + 1:] if kind == "buy")
        return {"clock": clock, "candidates": candidates, "owned": owned, "bought": bought}


def check_start(round_no, disk, last, problems):
    """`disk`: the state at the loading screen, before this start changed anything; `last`: what
    the killed run left known (see Watched.known)."""
    files = disk["files"]
    clock = shop_play.clock_key(files["DayTime"] and files["DayTime"].get("DayTimeKey"))
    if clock < last["clock"]:
        problems.append(f"round {round_no}: the saved clock {clock} is older than the last save reported, "
                        f"{last['clock']}")
    same = [s for s in last["candidates"] if shop_play.clock_key(s["files"]["DayTime"]["DayTimeKey"]) == clock]
    if same:
        whole = [s for s in same
                 if s["files"]["ShopLevel"] == files["ShopLevel"]
                 and set(s["files"]["ShelfData"] or {}) <= set(files["ShelfData"] or {})]
        if not whole:
            problems.append(f"round {round_no}: the set with clock {clock} is not the one its pause saved: "
                            f"shop level {files['ShopLevel']} against {same[-1]['files']['ShopLevel']}, shelves "
                            f"{sorted(files['ShelfData'] or {})} against {sorted(same[-1]['files']['ShelfData'] or {})}")
    elif last["candidates"] and clock != last["clock"]:
        problems.append(f"round {round_no}: the saved clock {clock} is neither the last save's nor the next pause's")
    owned = shelves_owned(disk)
    if last["owned"] is not None and not last["owned"] <= owned <= last["owned"] + last["bought"]:
        problems.append(f"round {round_no}: {owned} shelves owned on disk (placed, boxed or to be delivered); "
                        f"the last save had {last['owned']} and {last['bought']} were bought since")
    prefs = disk["prefs"]
    for counter, name, field in [("CrateUniqueID", "CrateData", "crateID"), ("ShelfUniqueID", "ShelfData", "shelfID"),
                                 ("ShelfboxUniqueID", "ShelfBox", "uniqueID")]:
        top = highest(files[name], field)
        if prefs.get(counter, 0) < top:
            problems.append(f"round {round_no}: the id counter {counter} is {prefs.get(counter, 0)}, "
                            f"below the saved id {top} in {name}")


def main():
    petshop = sys.argv[1]
    rounds = int(os.environ.get("PETSHOP_KILL_ROUNDS") or (sys.argv[2] if len(sys.argv) > 2 else "50"))
    rng = random.Random(int(os.environ.get("PETSHOP_KILL_SEED", "20241224")))
    tmp = tempfile.mkdtemp(prefix="petshop-play-kills-")
    data = os.path.join(tmp, "data")
    problems = []
    saves_seen = kills_mid_write = 0
    started = time.monotonic()
    try:
        game = shop_play.Game(petshop, data)
        Watched(game, rng).start(first=True)
        game.ask("pause")
        game.ask("quit")
        game.finish()
        last = {"clock": game.saves[-1] if game.saves else (0, 0.0), "candidates": [], "owned": None, "bought": 0}

        for round_no in range(1, rounds + 1):
            # A start of its own reads what the killed run left, at the loading screen, and quits.
            reader = shop_play.Game(petshop, data, seed=round_no)
            disk = reader.state()
            reader.ask("quit")
            reader.finish()
            check_start(round_no, disk, last, problems)
            damage = reader.damage()
            if damage:
                problems.append(f"round {round_no}: the start reported damage: {damage[:3]}")

            game = shop_play.Game(petshop, data, seed=round_no, play=True)
            player = Watched(game, rng)
            errors = []
            booted = threading.Event()

            def play():
                try:
                    player.start()
                    booted.set()
                    while True:
                        player.step()
                except shop_play.Stopped:
                    pass
                except SystemExit as failure:
                    errors.append(str(failure))

            driver = threading.Thread(target=play, daemon=True)
            driver.start()
            if rng.random() < 0.15:
                time.sleep(rng.uniform(0.0, 1.5))  # now and then in the start itself
            else:
                booted.wait(60)
                time.sleep(rng.uniform(0.0, 3.0))
            if game.proc.poll() is None:  # anywhere: in play, in a save, in the start
                game.proc.send_signal(signal.SIGKILL)
            game.proc.wait()
            driver.join()
            game.finish()
            if errors:
                raise SystemExit(errors[0])
            mid_write = [n for n in os.listdir(data) if ".staged-" in n or n.startswith("save-commit-") or ".tmp-" in n]
            kills_mid_write += bool(mid_write)
            damage = game.damage()
            if damage:
                problems.append(f"round {round_no}: the start reported damage: {damage[:3]}")
            aside = [n for n in os.listdir(data) if ".corrupt-" in n]
            if aside:
                problems.append(f"round {round_no}: files were set aside: {aside}")
                break
            saves_seen += len(game.saves)
            last = player.known(game.saves, disk, last["clock"])
            if round_no % 50 == 0:
                print(f"round {round_no}: {time.monotonic() - started:.0f} s, {saves_seen} saves reported, "
                      f"{kills_mid_write} kills mid-write, {len(problems)} problems", flush=True)

        print(f"{rounds} rounds in {time.monotonic() - started:.0f} s, {saves_seen} saves reported, "
              f"{kills_mid_write} kills mid-write, {len(problems)} problems")
        for problem in problems:
            print("FAIL: " + problem, file=sys.stderr)
        return 1 if problems else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
