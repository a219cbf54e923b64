#!/usr/bin/env bash
# The installed LV2 plug-in in jalv, Debian's own minimal LV2 host, against a JACK
# server of the test's own (the dummy driver):
#   jalv_host_test.sh LV2_DIR NOTE_CLIENT OSTINARO EXAMPLES_DIR MIDI_LISTENER
# jalv must show one control per input control port of the bundle, apply each of the
# three presets (which set `mode` alone), sound a note played by NOTE_CLIENT, and, in a
# second run, restore a saved state (the melody as a notes text and the drums' path)
# so that the plug-in rebuilds its proposals: its `status` output reaches 3; then, with
# `play` on, the melody's notes leave on the plug-in's MIDI output, where MIDI_LISTENER
# hears them in the melody's order, each let go once `play` is off.
# Exit status: 0 passed, 1 failed.
set -u

# Absolute paths: LV2_PATH and the saved drums' path must be.
lv2_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL no folder $1"; exit 1; }
client=$2
ostinaro=$3
examples=$(cd "$4" 2>/dev/null && pwd) || { echo "FAIL no folder $4"; exit 1; }
listener=$5
uri=https://trevola.example/plugins/ostinaro
name="Trevola Ostinaro"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { # check CONDITION-STATUS TEXT
    if [ "$1" -eq 0 ]; then echo "ok   $2"; else fail "$2"; fi
}

for tool in jalv jackd jack_wait jack_lsp lv2info; do
    command -v $tool >/dev/null || { echo "FAIL no $tool: run scripts/setup (jalv, jackd2, lilv-utils)"; exit 1; }
done
[ -d "$lv2_dir/TrevolaOstinaro.lv2" ] || { echo "FAIL no installed bundle in $lv2_dir: run the package test first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-jalv.XXXXXX")
server_pid= jalv_pid=
stop_jalv() {
    if [ -n "$jalv_pid" ]; then
        exec 3>&-
        for _ in $(seq 30); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
        kill "$jalv_pid" 2>/dev/null
        wait "$jalv_pid" 2>/dev/null
        jalv_pid=
    fi
}
cleanup() {
    stop_jalv
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export LV2_PATH=$lv2_dir
export JACK_DEFAULT_SERVER=trevola-jalv-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
server_pid=$!
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
    echo "FAIL the JACK server did not start; its output:"
    sed 's/^/     /' "$work/jackd.log"
    exit 1
fi

# jalv reads its commands from a pipe; each command's answer is what it prints next.
start_jalv() { # start_jalv ARGS...: jalv with the plug-in, up once its ports are there
    mkfifo "$work/in"
    # Line-buffered: its answers reach the file as it prints them.
    stdbuf -oL jalv "$@" "$uri" <"$work/in" >"$work/out" 2>"$work/err" &
    jalv_pid=$!
    exec 3>"$work/in"
    rm -f "$work/in"
    for _ in $(seq 100); do
        [ "$(jack_lsp "$name" 2>/dev/null | grep -c lv2_audio_out)" -eq 2 ] && return 0
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "FAIL jalv did not start the plug-in; its output:"
    sed 's/^/     /' "$work/out" "$work/err"
    return 1
}
ask() { # ask COMMAND LINES: prints the LINES-line answer to COMMAND ("> " prompts removed)
    local before
    before=$(wc -l <"$work/out")
    echo "$1" >&3
    for _ in $(seq 30); do
        [ $(($(wc -l <"$work/out") - before)) -ge "$2" ] && break
        sleep 0.1
    done
    sleep 0.1
    tail -n +$((before + 1)) "$work/out" | sed 's/^\(> \)*//' | head -n "$2"
}

# The bundle's input control ports, as lilv describes them: the controls jalv must show.
# and its output control ports, which jalv's `monitors` shows.
lv2info "$uri" | awk '
    function flush() { if (control) print (input ? "in" : "out"), symbol; control = input = 0 }
    /^\tPort [0-9]+:/ { flush() } END { flush() }
    /^\t\t(Type:)? .*lv2core#ControlPort$/ { control = 1 } /^\t\t(Type:)? .*lv2core#InputPort$/ { input = 1 }
    /^\t\tSymbol:/ { symbol = $2 }' >"$work/ports"
sed -n 's/^in //p' "$work/ports" | sort >"$work/expected_controls"
controls=$(wc -l <"$work/expected_controls")
monitors=$(grep -c '^out ' "$work/ports")

start_jalv || exit 1
ask controls "$controls" >"$work/controls"
sed 's/ = .*//' "$work/controls" | sort | diff "$work/expected_controls" - >/dev/null
check $? "jalv shows the $controls input controls of the bundle"
ask presets 3 >"$work/presets"
# From the last mode back, so that each preset changes `mode`.
for pair in Sincopar=2 Responder=1 Seguir=0; do
    label=${pair%=*} mode=${pair#*=}
    preset=$(sed -n "s/^\([^ ]*\) ($label)\$/\1/p" "$work/presets")
    [ -n "$preset" ] || { fail "jalv lists no preset \"$label\": $(tr '\n' ' ' <"$work/presets")"; continue; }
    echo "preset $preset" >&3
    sleep 0.3
    ask controls "$controls" >"$work/after"
    shown=$(sed -n 's/^mode = //p' "$work/after")
    others=$(grep -v '^mode = ' "$work/after" | diff - <(grep -v '^mode = ' "$work/controls") >/dev/null && echo same)
    [ "${shown%%.*}" = "$mode" ] && [ "$others" = same ]
    check $? "preset \"$label\" sets mode to $mode and leaves the other controls: mode = $shown"
done

"$client" "$name" lv2_events_in lv2_audio_out_1 lv2_audio_out_2 >"$work/note.log" 2>&1
check $? "a note from a JACK MIDI client sounds through jalv"
sed 's/^/     /' "$work/note.log"
stop_jalv

# A saved state as lilv stores the plug-in's: the melody as a notes text and the drums'
# path, as plain strings under the framework's keys, and the tempo control.
mkdir "$work/state"
notes=$("$ostinaro" notes "$examples/melody.mid")
cat >"$work/state/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	lv2:port [
		lv2:symbol "tempo" ;
		pset:value 120.0
	] ;
	state:state [
		<urn:distrho:notes> """$notes
""" ;
		<urn:distrho:drums> "$examples/drums.wav"
	] .
EOF
start_jalv -l "$work/state" || exit 1
status=
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ]; do
    status=$(ask monitors "$monitors" | sed -n 's/^status = //p')
    [ "${status%%.*}" = 3 ] && break
    sleep 0.2
done
[ "${status%%.*}" = 3 ]
check $? "jalv restores the saved state: melody and drums back, proposals rebuilt (status = $status)"
tempo=$(ask controls "$controls" | sed -n 's/^tempo = //p')
[ "${tempo%%.*}" = 120 ]
check $? "the saved tempo is back: $tempo"

# The preview's notes on the MIDI output: 2.5 s of the melody at 120 BPM, then stopped.
"$listener" "$name" lv2_events_out 4 >"$work/heard" 2>"$work/listener.err" &
listener_pid=$!
sleep 0.5
echo "set play 1" >&3
sleep 2.5
echo "set play 0" >&3
wait "$listener_pid"
check $? "a JACK MIDI client listens to jalv's MIDI output$(sed 's/^/: /' "$work/listener.err")"
heard=$(awk '$1 == "on" { printf "%s ", $2 }' "$work/heard")
melody=$(printf '%s\n' "$notes" | awk 'NR > 1 { printf "%s ", $3 }')
ons=$(grep -c '^on ' "$work/heard")
[ "$ons" -ge 4 ] && [ "${melody#"$heard"}" != "$melody" ]
check $? "the melody's notes leave on the MIDI output in its order: heard [$heard], the melody [${melody:0:40}...]"
held=$(awk '$1 == "on" { n[$2 " " $3]++ } $1 == "off" && n[$2 " " $3] > 0 { n[$2 " " $3]-- }
    END { for (k in n) s += n[k]; print s + 0 }' "$work/heard")
[ "$held" -eq 0 ]
check $? "every note that went out was let go once \`play\` was off ($held held)"
stop_jalv
grep -i 'error\|assert' "$work/err" | sed 's/^/     jalv: /'

echo "== $failures failures"
[ $failures -eq 0 ]
