#!/bin/sh
# A data folder that cannot be written: the saved game is played (preferences and crates as saved),
# a pause writes nothing and breaks nothing, and the log says once that progress will not be kept.
#   usage: readonly_data.sh PETSHOP_BINARY
set -u
petshop=${1:?usage: readonly_data.sh PETSHOP_BINARY}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/petshop-readonly-XXXXXX") || exit 2
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT INT TERM
chmod 755 "$tmp"
data=$tmp/data

# Permissions do not bind root: run the read-only start as nobody then.
as_reader=""
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "SKIP: root without setpriv"; exit 0; }
    as_reader="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi

cat >"$tmp/first.pss" <<'PSS'
set pref:IsTutorialComplete 1
set pref:TutorialStep 22
set pref:Cash 812.5
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 5
call CrateSpawner.RaiseSpawnCrate "Dog_Food"
frames 30
pause
resume
expect count:save:CrateData == 2
PSS
cat >"$tmp/second.pss" <<'PSS'
set SplashScreen.fillSpeed 100000
until SceneInitializer.player.active == true 5
frames 2
expect pref:IsTutorialComplete == 1
expect pref:Cash == 812.5
expect count:CrateInteractable == 2
expect CrateInteractable[crateID=2]._itemType == "Dog_Food"
set pref:Cash 1.5
expect pref:Cash == 1.5
pause
resume
expect count:save:CrateData == 2
quit
PSS

if ! timeout 120 "$petshop" --headless --data-dir "$data" --script "$tmp/first.pss" >"$tmp/out" 2>"$tmp/err"; then
    echo "FAIL: the first, writable run" >&2
    grep -v '^ok' "$tmp/out" >&2
    tail -n 20 "$tmp/err" >&2
    exit 1
fi
chmod -R a-w "$data"
before=$(ls -la "$data"; cat "$data"/*)

if ! timeout 120 $as_reader "$petshop" --headless --data-dir "$data" --script "$tmp/second.pss" >"$tmp/out" 2>"$tmp/err"; then
    echo "FAIL: the read-only run" >&2
    grep -v '^ok' "$tmp/out" >&2
    tail -n 20 "$tmp/err" >&2
    exit 1
fi
said=$(grep -c "progress will not be kept" "$tmp/err")
if [ "$said" != 1 ]; then
    echo "FAIL: the log says $said times that progress will not be kept, not once" >&2
    cat "$tmp/err" >&2
    exit 1
fi
if [ "$before" != "$(ls -la "$data"; cat "$data"/*)" ]; then
    echo "FAIL: the read-only folder changed" >&2
    exit 1
fi
echo "ok"
