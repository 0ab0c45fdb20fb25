#!/bin/sh
# Bad save records: a restart restores what is sound and skips the rest, and says so in the log.
#   usage: bad_saves.sh PETSHOP_BINARY
set -u
petshop=${1:?usage: bad_saves.sh PETSHOP_BINARY}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/petshop-bad-saves-XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT INT TERM
data=$tmp/data

run() {
    if ! timeout 120 "$petshop" --headless --data-dir "$data" --keep-data --script "$1" >"$tmp/out" 2>"$tmp/err"; then
        echo "FAIL: $1" >&2
        grep -v '^ok' "$tmp/out" >&2
        tail -n 20 "$tmp/err" >&2
        exit 1
    fi
}

cat >"$tmp/first.pss" <<'PSS'
set pref:IsTutorialComplete 1
set pref:TutorialStep 22
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
pause
resume
PSS
run "$tmp/first.pss"

# Hand-damaged records next to the sound ones.
python3 - "$data" <<'PY' || exit 2
import json, sys, os
d = sys.argv[1]
def edit(name, fn):
    p = os.path.join(d, name)
    doc = json.load(open(p)) if os.path.exists(p) else {"format": "petshop-save", "version": 1, "entries": []}
    fn(doc["entries"])
    json.dump(doc, open(p, "w"))
pos = {"x": 1.0, "y": 0.0, "z": 1.0}
def crates(e):
    e.append({"key": "CRATE_7", "type": "CrateData", "value": {"crateID": 7, "totalItems": -3, "_position": pos, "_itemType": 7}})
    e.append({"key": "CRATE_8", "type": "CrateData", "value": {"crateID": 8, "totalItems": 4, "_position": pos, "_itemType": 99}})
    e.append({"key": "CRATE_9", "type": "CrateData", "value": {"crateID": 9, "totalItems": 50, "_position": pos, "_itemType": 22}})
def pool(e):
    for x in e:
        if x["key"] == "CRATEPOOL_": x["value"] = 4
def shelves(e):
    for x in e:
        if x["key"] == "SHELF_Cat_1": x["value"]["totalItems"] = 50
    e.append({"key": "SHELF_Cat_9", "type": "ShelfData", "value": {"shelfID": 9, "totalItems": 2, "_position": pos,
              "_rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "_itemType": 77}})
def boxes(e):
    e.append({"key": "5", "type": "ShelfBoxData", "value": {"_itemType": 99, "uniqueID": 5}})
    e.append({"key": "6", "type": "ShelfBoxData", "value": {"_itemType": 14, "uniqueID": 6}})
edit("CrateData", crates)
edit("CratePool", pool)
edit("ShelfData", shelves)
edit("ShelfBox", boxes)
PY

cat >"$tmp/second.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
# The unknown product is skipped; the negative count restores an empty crate; 50 fills 12 slots.
expect count:CrateInteractable == 3
expect CrateInteractable[crateID=1].items.length == 8
expect CrateInteractable[crateID=7].items.length == 0
expect CrateInteractable[crateID=9].items.length == 12
expect CrateInteractable[crateID=9]._itemType == "Dog_Food"
# A shelf told of 50 goods is full at its 8 slots; the shelf of an unknown type is not built.
expect count:ShelfInteractable[gameObject.active=true] == 2
expect ShelfInteractable[_itemType=Cat][gameObject.active=true].totalItems == 8
expect ShelfInteractable[_itemType=Cat][gameObject.active=true].itemList.length == 8
# Only the sound shelf box comes back.
expect count:ShelfBoxInteractable == 1
expect ShelfBoxInteractable.uniqueID == 6
expect ShelfBoxInteractable._itemType == "Cat_Rope"
# Restored crates drop from a unit up; they land before the save at the end.
wait 3
PSS
run "$tmp/second.pss"
for key in CRATE_8 SHELF_Cat_9; do
    if ! grep -q "$key" "$tmp/err"; then
        echo "FAIL: the skipped record $key is not named in the log" >&2
        exit 1
    fi
done

edit() {
    python3 - "$data" "$@" <<'PY' || exit 2
import json, sys, os
d, what = sys.argv[1], sys.argv[2]
def doc(name):
    p = os.path.join(d, name)
    return p, json.load(open(p))
def entry(entries, key):
    return next(x for x in entries if x["key"] == key)
if what == "pool0":
    p, j = doc("CratePool")
    entry(j["entries"], "CRATEPOOL_")["value"] = 0
    json.dump(j, open(p, "w"))
    open(os.path.join(d, "ShelfPool"), "w").write("{ not a save file")
elif what == "offworld":
    p, j = doc("CrateData")
    entry(j["entries"], "CRATE_9")["value"]["_position"]["x"] = 1e30
    json.dump(j, open(p, "w"))
    p, j = doc("ShelfData")
    entry(j["entries"], "SHELF_Cat_1")["value"]["_position"]["z"] = -1e30
    json.dump(j, open(p, "w"))
    clock = {"day": 2147483647, "minutes": 2147483647, "seconds": 12, "timeCounter": 600}
    json.dump({"format": "petshop-save", "version": 1,
               "entries": [{"key": "DayTimeKey", "type": "DayTime", "value": clock}]},
              open(os.path.join(d, "DayTime"), "w"))
PY
}
logged() {
    if ! grep -q "$1" "$tmp/err"; then
        echo "FAIL: the log does not say \"$1\"" >&2
        exit 1
    fi
}

# The records are what the player has: a crate count of 0 or a shelf count set aside as damaged
# still brings back every sound record, and the counts are rewritten to match.
edit pool0
cat >"$tmp/third.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect count:CrateInteractable == 3
expect save:CratePool/CRATEPOOL_ == 3
expect count:ShelfInteractable[gameObject.active=true] == 2
expect save:ShelfPool/SHELFPOOL_ == 2
expect ShelfSpawner.shelfPoolCounter == 2
wait 3
PSS
run "$tmp/third.pss"
logged "stock: the stored crate count is 0 but 3 crates were restored; storing 3"
logged "stock: the stored shelf count is missing but 2 shelves were restored; storing 2"

# Ids at their largest: the next delivery is refused rather than wrapping to a negative id, and the
# next start still shows the shop.
cat >"$tmp/fourth.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
set pref:CrateUniqueID 2147483647
set pref:ShelfboxUniqueID 2147483647
call CrateSpawner.RaiseSpawnCrate "Cat_Food"
call ShelfSpawner.RaiseSpawnShelfBox "Cat_Rope"
frames 5
expect count:CrateInteractable == 3
expect count:ShelfBoxInteractable == 1
expect pref:CrateUniqueID == 2147483647
expect pref:ShelfboxUniqueID == 2147483647
expect save:CratePool/CRATEPOOL_ == 3
wait 3
pause
resume
quit
#-- restart
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect count:CrateInteractable == 3
expect count:ShelfBoxInteractable == 1
wait 3
PSS
run "$tmp/fourth.pss"
logged "stock: crate ids are used up at 2147483647; the Cat_Food crate is not delivered"
logged "stock: shelf box ids are used up at 2147483647; the Cat_Rope shelf box is not delivered"

# Preferences lost over a kept shop: the saved shop comes back, with no second starter crate or
# starter shelves, and new ids count on from the saved ones.
rm -f "$data"/prefs.db*
cat >"$tmp/fifth.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect pref:IsFirstCrate == 1
expect pref:IsFirstShelf == 1
expect count:CrateInteractable == 3
expect save:CratePool/CRATEPOOL_ == 3
expect count:ShelfInteractable[gameObject.active=true] == 2
expect save:ShelfPool/SHELFPOOL_ == 2
expect pref:CrateUniqueID == 9
expect pref:ShelfboxUniqueID == 6
call CrateSpawner.RaiseSpawnCrate "Cat_Food"
frames 5
expect count:CrateInteractable == 4
expect CrateInteractable[crateID=10]._itemType == "Cat_Food"
wait 3
PSS
run "$tmp/fifth.pss"
logged "boot: the preferences know of no game but save files remain"

# Off-world positions and clock fields: a crate far outside the shop comes back at the delivery
# point, a shelf outside it comes back in its box, and the clock is brought into its range.
edit offworld
cat >"$tmp/sixth.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect count:CrateInteractable == 4
expect save:CrateData/CRATE_9._position.x ~= 4.6
expect CrateInteractable[crateID=9].gameObject.position.0 > 4.3
expect CrateInteractable[crateID=9].gameObject.position.0 < 4.9
expect count:ShelfInteractable[gameObject.active=true] == 1
expect ShelfInteractable[gameObject.active=true]._itemType == "Cat_Food"
expect count:ShelfBoxInteractable == 2
expect ShelfBoxInteractable#1._itemType == "Cat"
expect save:ShelfPool/SHELFPOOL_ == 1
expect DataHandler._dayTime.day == 999999
expect DataHandler._dayTime.minutes == 23
expect DataHandler._dayTime.seconds == 12
PSS
run "$tmp/sixth.pss"
logged 'stock: crate "CRATE_9" was saved outside the shop'
if grep -q 'crate "CRATE_[17]" was saved outside' "$tmp/err"; then
    echo "FAIL: a crate inside the shop was moved" >&2
    exit 1
fi
logged 'stock: shelf "SHELF_Cat_1" was saved outside the shop'
logged '"day" was 2147483647, outside 0 to 999999; clamped to 999999'
# The shelf's record went with it into the box: the next start does not return it twice.
cat >"$tmp/seventh.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect count:ShelfBoxInteractable == 2
expect count:ShelfInteractable[gameObject.active=true] == 1
PSS
run "$tmp/seventh.pss"
echo "ok   bad save records"
