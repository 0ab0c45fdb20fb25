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
PSS
run "$tmp/second.pss"
for key in CRATE_8 SHELF_Cat_9; do
    if ! grep -q "$key" "$tmp/err"; then
        echo "FAIL: the skipped record $key is not named in the log" >&2
        exit 1
    fi
done

# A crate count of 0 restores no crate, whatever records are left.
python3 - "$data" <<'PY' || exit 2
import json, sys, os
p = os.path.join(sys.argv[1], "CratePool")
doc = json.load(open(p))
for x in doc["entries"]:
    if x["key"] == "CRATEPOOL_": x["value"] = 0
json.dump(doc, open(p, "w"))
PY
cat >"$tmp/third.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
expect count:CrateInteractable == 0
expect count:save:CrateData > 0
PSS
run "$tmp/third.pss"
echo "ok   bad save records"
