#!/bin/sh
# Bad automation input: each case must get exactly one reply, "error ..." naming the problem, and
# the driver must stop with exit status 1 rather than hang or carry on.
#   usage: bad_input.sh PETSHOP_BINARY
set -u
petshop=${1:?usage: bad_input.sh PETSHOP_BINARY}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/petshop-bad-input-XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0

# check NAME EXPECTED_REPLY_START [SCRIPT_FILE]: the input is in $tmp/in; without SCRIPT_FILE it is
# fed on standard input.
check() {
    name=$1
    want=$2
    script=${3:--}
    if [ "$script" = - ]; then
        timeout 120 "$petshop" --headless --script - <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    else
        timeout 120 "$petshop" --headless --script "$script" </dev/null >"$tmp/out" 2>"$tmp/err"
    fi
    rc=$?
    lines=$(wc -l <"$tmp/out" | tr -d ' ')
    reply=$(head -n 1 "$tmp/out")
    problem=""
    [ "$rc" -eq 1 ] || problem="exit status $rc, expected 1"
    [ "$lines" -eq 1 ] || problem="$problem${problem:+; }$lines reply lines, expected 1"
    case $reply in
        "$want"*) ;;
        *) problem="$problem${problem:+; }reply does not start with '$want'" ;;
    esac
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "FAIL $name: $problem" >&2
        echo "--- replies ---" >&2
        cat "$tmp/out" >&2
        echo "--- last of the log ---" >&2
        tail -n 20 "$tmp/err" >&2
    else
        echo "ok   $name: $reply"
    fi
}

printf 'dance\n' >"$tmp/in"
check "unknown command" "error unknown command 'dance'"

printf 'get Foo[\n' >"$tmp/in"
check "malformed selector" "error malformed selector 'Foo[': missing ']'"

printf 'wait\n' >"$tmp/in"
check "missing argument" "error wait: missing argument"

printf 'wait -1\n' >"$tmp/in"
check "negative time" "error wait: negative time"

printf 'wait nan\n' >"$tmp/in"
check "not a number" "error wait: not a number"

printf 'wait 1e9\n' >"$tmp/in"
check "more than a day" "error wait: 1e9 s is more than a day of game time"

printf 'get MyHelper.IsShopOpen [' >"$tmp/in"
check "ends mid-line (standard input)" "error script ends mid-line: unbalanced '['"
cp "$tmp/in" "$tmp/midline.pss"
check "ends mid-line (file)" "error script ends mid-line: unbalanced '['" "$tmp/midline.pss"

printf '\211PNG\r\n\032\n\000\000\000\rIHDR\377\376\n' >"$tmp/in"
check "binary input" "error binary input"

if [ "$failures" -ne 0 ]; then
    echo "$failures bad-input case(s) failed" >&2
    exit 1
fi
exit 0
