#!/usr/bin/env bash
# The standalone program against a JACK server, as a musician without a DAW runs it:
#   jack_program_test.sh PROGRAM NOTE_CLIENT
# Starts a JACK server of its own on the dummy driver and the program on a virtual
# display, checks the program's ports and its editor window, then lets NOTE_CLIENT
# play a key into it and listen to the outputs. Exit status: 0 passed, 1 failed.
set -u

program=$1
client=$2
name="Trevola Ostinaro"

# The program shows its editor: it needs a display, a virtual one here.
if [ -z "${TREVOLA_VIRTUAL_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "FAIL no xvfb-run: run scripts/setup"; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env TREVOLA_VIRTUAL_DISPLAY=1 "$0" "$@"
fi

for tool in jackd jack_wait jack_lsp xwininfo; do
    command -v $tool >/dev/null || { echo "FAIL no $tool: run scripts/setup (jackd2, x11-utils)"; exit 1; }
done
[ -x "$program" ] || { echo "FAIL no program at $program: build the TrevolaOstinaro-jack target"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-jack.XXXXXX")
server_pid= program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

# A server of this test's own, so that nothing else on the machine is touched.
export JACK_DEFAULT_SERVER=trevola-test-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
server_pid=$!
if ! jack_wait -w -t 10 >"$work/wait.log" 2>&1; then
    echo "FAIL the JACK server did not start; its output:"
    sed 's/^/     /' "$work/jackd.log"
    exit 1
fi

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
ports=
for _ in $(seq 100); do
    ports=$(jack_lsp "$name" 2>/dev/null | sort | tr '\n' ' ')
    [ "$ports" = "$name:audio_out_1 $name:audio_out_2 $name:events-in $name:midi-out " ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$ports" = "$name:audio_out_1 $name:audio_out_2 $name:events-in $name:midi-out " ]; then
    ok "the program registered its ports: $ports"
else
    fail "the program registered the ports [$ports]; its output:"
    sed 's/^/     /' "$work/program.log"
    exit 1
fi

windows=
for _ in $(seq 50); do
    windows=$(xwininfo -root -tree 2>/dev/null | grep -c "\"$name\"")
    [ "$windows" -ge 1 ] && break
    sleep 0.1
done
if [ "$windows" -ge 1 ]; then ok "the program shows its editor in a window named \"$name\""
else fail "no window named \"$name\" on the display"; fi

"$client" "$name"
[ $? -eq 0 ] || failures=$((failures + 1))

kill -0 "$program_pid" 2>/dev/null && ok "the program still runs" || fail "the program stopped; its output: $(cat "$work/program.log")"
echo "== $failures failures"
[ $failures -eq 0 ]
