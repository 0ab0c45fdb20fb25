"""Shared by the reliability tests: starting a real headless game on a data folder, talking to it over
the automation driver, and playing the shop (moving crates, stocking, ordering, customers, days) so
that a test can stop it at any moment.

The play is one place: `play_command` starts the played game and `Player` plays it through the
driver. To let the game's own bot play instead, set BOT_DAYS below (the bot's `--bot --days N
--seed S`): Player then only waits while the bot plays, and the kill test goes by what the game logs
as saved and what a separate start reads back.
"""
import json
import re
import subprocess
import threading
import time

BOOT = ["set SplashScreen.fillSpeed 100000", "until SceneInitializer.player.active == true 10", "frames 2"]
FIRST_START = ["set pref:IsTutorialComplete 1", "set pref:TutorialStep 22"]

# The game says this once a save set is on disk, with the clock that set holds.
SAVED = re.compile(r"save: saved the game; the clock on file reads day (\d+) at ([0-9.eE+-]+) minutes")
# What a start must never report: a save file or the preference store it could not read, a record
# it had to throw away.
DAMAGE = re.compile(r"unreadable|corrupt|moved it aside|lacks a string key|is unusable|skipping|not a valid",
                    re.IGNORECASE)

BOT_DAYS = None  # a number of days: the game's bot plays instead of Player


def play_command(petshop, data, seed, play=False):
    if play and BOT_DAYS:
        return [petshop, "--headless", "--bot", "--days", str(BOT_DAYS), "--seed", str(seed), "--data-dir", data]
    return [petshop, "--headless", "--data-dir", data, "--seed", str(seed), "--script", "-"]


class Stopped(Exception):
    """The game went away (killed, or it quit) while a command was waiting for its reply."""


class Game:
    """One game process. Its log is read on a thread, so that save lines are seen as they happen."""

    def __init__(self, petshop, data, seed=1, play=False):
        self.proc = subprocess.Popen(play_command(petshop, data, seed, play), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        self.log = []
        self.saves = []  # (day, clock) of every save set the game reported on disk, in order
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        for line in self.proc.stderr:
            self.log.append(line.rstrip("\n"))
            m = SAVED.search(line)
            if m:
                self.saves.append((int(m.group(1)), float(m.group(2))))

    def ask(self, line):
        """Sends one command; its JSON value, or None. A `fail` or `error` reply ends the test."""
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            raise Stopped(line)
        try:
            reply = self.proc.stdout.readline()
        except (OSError, ValueError):
            raise Stopped(line)
        if not reply:
            raise Stopped(line)
        reply = reply.strip()
        if not reply.startswith("ok"):
            raise SystemExit(f"FAIL: '{line}' answered '{reply}'\n" + "\n".join(self.log[-30:]))
        return json.loads(reply[3:]) if len(reply) > 3 else None

    def state(self):
        """Every saved object's fields as a save now would write them (see SaveState)."""
        return self.ask("call SaveState.Canonical")

    def finish(self):
        """Waits for the process to end and for its log to be read to the end."""
        self.proc.wait()
        self.reader.join()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except OSError:
                pass

    def damage(self):
        return [line for line in self.log if DAMAGE.search(line)]


def boot(game, first=False):
    for line in (FIRST_START if first else []) + BOOT:
        game.ask(line)


def clock_key(day_time):
    return (day_time["day"], day_time["timeCounter"]) if day_time else (0, 0.0)


class Player:
    """Plays the shop by the driver's inputs, as the scenario scripts do: each step is one of a
    player's errands, chosen at random, with pauses (saves) at random moments between them."""

    MAX_SHELVES = 6  # placed ones on top of the two the shop starts with; the floor has room for these

    def __init__(self, game, rng, pause_chance=0.5):
        self.game = game
        self.rng = rng
        self.pause_chance = pause_chance

    def start(self, first=False):
        if BOT_DAYS:
            return
        boot(self.game, first)
        g = self.game
        g.ask("frames 10")
        # A dialog in front of the shop takes the inputs: answer the consent question, close the advert.
        if g.ask("get GDPRScript.formShowing"):
            g.ask("click Button[gameObject.name=Decline Button]")
        g.ask("set DayManager.timerSpeed 900")
        g.ask("wait 1.2")
        self.close_advert()
        self.open_shop()

    def close_advert(self):
        g = self.game
        if g.ask("get AdPresenter.showing"):
            g.ask("wait 3.2")
            if g.ask("count Button[gameObject.name=Close Button][gameObject.active=true]"):
                g.ask("click Button[gameObject.name=Close Button][gameObject.active=true]")

    def open_shop(self):
        g = self.game
        if g.ask("get MyHelper.IsShopOpen") or g.ask("get DayManager.dayOver"):
            return
        g.ask("teleport -1.2 0 -2.6")
        g.ask("aim ShopSignInteractable.gameObject")
        g.ask("frames 2")
        g.ask("key tap E")
        g.ask("frames 2")

    def maybe_pause(self):
        if self.rng.random() < self.pause_chance:
            self.game.ask("pause")
            self.game.ask("resume")

    def step(self):
        if BOT_DAYS:
            return time.sleep(0.5)
        errand = self.rng.choice([self.order, self.stock, self.stock, self.serve, self.shelf, self.idle])
        self.close_advert()
        errand()
        self.next_day()
        self.maybe_pause()

    def idle(self):
        self.game.ask("wait %.2f" % self.rng.uniform(0.1, 1.5))

    def order(self):
        g = self.game
        if g.ask("get pref:Cash") < 150 or g.ask("count CrateInteractable") > 4:
            return self.idle()
        g.ask("call UIManager.ToggleStorePanel true")
        g.ask("call StoreHandler.ProductButtonClick")
        g.ask("frames 1")
        for _ in range(self.rng.randint(1, 2)):
            g.ask("click StoreItem[_type=Cat_Food][_interactableType=Crate].button_add")
        g.ask("click Button[gameObject.name=Buy Button]")
        g.ask("key tap Cancel")
        g.ask("frames 20")

    def carrying(self):
        return self.game.ask("get MyHelper.stackItem") is not None

    def stock(self):
        g = self.game
        if self.carrying():
            self.put_down()
        crates = g.ask("find CrateInteractable[_itemType=Cat_Food]")
        if not crates:
            return self.idle()
        g.ask("teleport 4.6 0 2.4")
        g.ask("aim CrateInteractable[_itemType=Cat_Food].gameObject")
        g.ask("frames 2")
        g.ask("key tap E")
        g.ask("frames 20")
        if not self.carrying():
            return
        if g.ask("get MyHelper.currCrateInteractable") is None:  # picked up something else in the way
            return self.put_down()
        g.ask("key tap Open")
        g.ask("teleport -5.3 0 3.25")
        g.ask("aim ShelfInteractable[_itemType=Cat_Food][gameObject.active=true].gameObject")
        g.ask("frames 2")
        g.ask("key press E")
        g.ask("wait %.2f" % self.rng.uniform(0.2, 1.6))
        g.ask("key release E")
        crate = g.ask("get MyHelper.currCrateInteractable")
        if crate is not None and g.ask("get MyHelper.currCrateInteractable.items.length") == 0:
            g.ask("teleport 5.6 0 1.7")
            g.ask("aim TrashBinInteractable.gameObject")
            g.ask("frames 2")
            g.ask("key tap E")
            g.ask("wait 2")
        else:
            self.put_down()

    def put_down(self):
        # In the open floor between the shelves, not into one of them.
        g = self.game
        g.ask("teleport -3.5 0 %.2f" % self.rng.uniform(0.5, 2.0))
        g.ask("look %d 30" % self.rng.randint(0, 359))
        g.ask("key tap D")
        g.ask("frames 30")

    def serve(self):
        # Customers come while the shop is open and take goods off the shelves; the till's count
        # stands in for the checkout.
        g = self.game
        self.open_shop()
        g.ask("wait %.2f" % self.rng.uniform(0.5, 3.0))
        if g.ask("count Customer[IsOutOfEvent=true]"):
            g.ask("call ShopLevelManager.RaiseUpdateShopLevel")
        g.ask("key tap Cancel")
        g.ask("frames 2")

    def shelf(self):
        g = self.game
        if self.carrying() or g.ask("count ShelfInteractable[gameObject.active=true]") >= 2 + self.MAX_SHELVES:
            return self.idle()
        if not g.ask("count ShelfBoxInteractable"):
            if g.ask("get pref:Cash") < 150:
                return self.idle()
            g.ask("call UIManager.ToggleStorePanel true")
            g.ask("call StoreHandler.FurnitureButtonClick")
            g.ask("frames 1")
            g.ask("click StoreItem[_type=Cat_Food][_interactableType=Shelf].button_add")
            g.ask("click Button[gameObject.name=Buy Button]")
            g.ask("key tap Cancel")
            g.ask("frames 30")
            if not g.ask("count ShelfBoxInteractable"):
                return
        g.ask("teleport 2.7 0 2.6")
        g.ask("aim ShelfBoxInteractable.gameObject")
        g.ask("frames 2")
        g.ask("key tap E")
        g.ask("frames 20")
        if not self.carrying():
            return
        placed = g.ask("count ShelfInteractable[gameObject.active=true]")
        g.ask("teleport %.2f 0 %.2f" % (self.rng.uniform(0.0, 2.0), self.rng.uniform(-1.5, 1.0)))
        g.ask("look %d 20" % self.rng.choice([0, 90, 180, 270]))
        g.ask("key tap Open")
        g.ask("frames 5")
        g.ask("key tap Place")
        g.ask("frames 5")
        if g.ask("count ShelfInteractable[gameObject.active=true]") == placed:
            # No room where the ghost stood: put the box back down for another try.
            g.ask("key tap Cancel")
            g.ask("frames 5")
            if self.carrying():
                self.put_down()

    def next_day(self):
        g = self.game
        if not g.ask("get DayManager.dayOver"):
            return
        if g.ask("get DayManager.endDayBtn.active"):
            g.ask("click DayManager.endDayBtn")
            g.ask("frames 1")
        if g.ask("count Button[gameObject.name=Next Day Button][gameObject.active=true]"):
            g.ask("click Button[gameObject.name=Next Day Button]")
            g.ask("frames 2")
            self.close_advert()
            self.open_shop()
