#!/usr/bin/env bash
# The standalone program on a desktop without a JACK server, as most desktops are:
#   native_audio_test.sh PROGRAM DRIVER EXAMPLES ARTIFACTS
# First with a PulseAudio server of the test's own on a null sink: the program opens its
# window and plays into the sink; DRIVER drops the EXAMPLES melody and drums onto the
# window and presses ESCUCHAR, and the sink's monitor, silent before, is not silent
# after. Then with no sound at all (no JACK, no PulseAudio, no ALSA device): the window
# opens all the same, stays open, and its status line says why nothing is heard.
# Screenshots of both windows land in ARTIFACTS. Exit status: 0 passed, 1 failed.
set -u

program=$1
driver=$2
examples=$3
artifacts=$4
name="Trevola Ostinaro"
silence_note="Sin audio: no hay servidor JACK ni salida de sonido"

if [ -z "${TREVOLA_VIRTUAL_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "FAIL no xvfb-run: run scripts/setup"; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env TREVOLA_VIRTUAL_DISPLAY=1 "$0" "$@"
fi

for tool in pulseaudio pactl parec sox xwininfo xwd xwdtopnm pnmtopng; do
    command -v $tool >/dev/null ||
        { echo "FAIL no $tool: run scripts/setup (pulseaudio, pulseaudio-utils, sox, x11-apps, netpbm)"; exit 1; }
done
[ -x "$program" ] || { echo "FAIL no program at $program: build the TrevolaOstinaro-jack target"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-native.XXXXXX")
mkdir -p "$artifacts"
pulse_pid= program_pid= recorder_pid=
stop() {  # stop PID: ends one process of this test and waits for it
    [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
    return 0
}
cleanup() {
    stop "$recorder_pid"; stop "$program_pid"; stop "$pulse_pid"
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

# Nothing of the machine's own sound is reached: no JACK server answers to this name,
# and the desktop's servers are looked for in folders of the test (ALSA's default
# device is PulseAudio's plug-in, which the pulseaudio package brings).
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER=trevola-none-$$ JACK_NO_START_SERVER=1
export PIPEWIRE_REMOTE="$work/run/no-pipewire"

window_up() {  # window_up PID: waits for the program's window while the program lives
    for _ in $(seq 150); do
        [ "$(xwininfo -root -tree 2>/dev/null | grep -c "\"$name\"")" -ge 1 ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

screenshot() {  # screenshot FILE.png: the program's window as the musician sees it
    xwd -silent -name "$name" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null
}

# The peak amplitude (0 to 1) of a raw recording of the sink's monitor.
peak() {
    sox -t raw -r 48000 -e signed-integer -b 16 -c 2 "$1" -n stat 2>&1 |
        awk '/^Maximum amplitude/ { print $3 }'
}
record() {  # record FILE SECONDS: the sink's monitor
    parec -d trevola_sink.monitor --raw --format=s16le --rate=48000 --channels=2 >"$1" 2>/dev/null &
    recorder_pid=$!
    sleep "$2"
    stop "$recorder_pid"; recorder_pid=
}

echo "== a PulseAudio server with a null sink, no JACK server"
# A server of the test's own, started as whoever runs the test (root included: it
# warns and runs), with no modules but the sink and its socket.
cat >"$work/pulse.pa" <<EOF
load-module module-null-sink sink_name=trevola_sink rate=48000
load-module module-native-protocol-unix socket=$work/run/pulse-native auth-anonymous=1
set-default-sink trevola_sink
EOF
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disallow-exit \
    --log-target=stderr -F "$work/pulse.pa" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$work/run/pulse-native"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if ! pactl info >/dev/null 2>&1; then
    echo "FAIL the PulseAudio server did not start; its output:"
    sed 's/^/     /' "$work/pulse.log"
    exit 1
fi

"$program" >"$work/pulse-program.log" 2>&1 &
program_pid=$!
if window_up "$program_pid"; then ok "the program opened its window without a JACK server"
else
    fail "no window; the program's output:"
    sed 's/^/     /' "$work/pulse-program.log"
    exit 1
fi
sleep 1
screenshot "$artifacts/pulseaudio-window.png"
streams=$(pactl list short sink-inputs | grep -c .)
[ "$streams" -ge 1 ] && ok "the program plays into the PulseAudio sink ($streams stream)" ||
    fail "no stream of the program in the PulseAudio sink"
# Through ALSA's PulseAudio plug-in (the path with MIDI) or else SDL: said, not judged.
pactl list sink-inputs | sed -n 's/^[[:space:]]*application.name = /     stream of /p'

record "$work/before.raw" 1
before=$(peak "$work/before.raw")
if "$driver" "$name" "$examples/melody.mid" "$examples/drums.wav"; then
    sleep 0.5
    record "$work/preview.raw" 3
    preview=$(peak "$work/preview.raw")
    cp "$work/preview.raw" "$artifacts/pulseaudio-preview.raw"
    echo "     sink monitor peak: ${before:-none} before ESCUCHAR, ${preview:-none} while it plays"
    if awk -v b="${before:-1}" 'BEGIN { exit !(b < 0.001) }'; then ok "the sink is silent before ESCUCHAR"
    else fail "the sink is not silent before ESCUCHAR (peak ${before:-none})"; fi
    if awk -v p="${preview:-0}" 'BEGIN { exit !(p > 0.01) }'; then ok "the preview reaches the PulseAudio sink"
    else fail "the preview did not reach the PulseAudio sink (peak ${preview:-none})"; fi
else
    fail "could not drive the program's window"
fi
screenshot "$artifacts/pulseaudio-playing.png"
kill -0 "$program_pid" 2>/dev/null && ok "the program still runs" ||
    fail "the program stopped; its output: $(cat "$work/pulse-program.log")"
stop "$program_pid"; program_pid=
stop "$pulse_pid"; pulse_pid=

echo "== no sound at all: no JACK server, no PulseAudio, no ALSA device"
export PULSE_SERVER="unix:$work/run/no-pulse"
# and ALSA knows no device at all
echo "# no devices" >"$work/alsa.conf"
export ALSA_CONFIG_PATH="$work/alsa.conf"
"$program" >"$work/silent-program.log" 2>&1 &
program_pid=$!
if window_up "$program_pid"; then ok "the program opened its window with no sound to play to"
else
    fail "no window; the program's output:"
    sed 's/^/     /' "$work/silent-program.log"
    exit 1
fi
sleep 2
screenshot "$artifacts/no-sound-window.png"
kill -0 "$program_pid" 2>/dev/null && ok "the window stays open" ||
    fail "the program stopped; its output: $(cat "$work/silent-program.log")"
grep -q "$silence_note" "$work/silent-program.log" && ok "it says on its console why nothing is heard" ||
    fail "nothing on the console says why nothing is heard"
# The status line is the one part of the window that tells the two starts apart: its
# rows (design units 705 to 730 of 780) differ from the first start's, the rest does not.
status_rows() {  # status_rows FILE.png FIRST LAST: a hash of those rows of the window
    pngtopnm "$1" 2>/dev/null | pnmcut -top "$2" -bottom "$3" 2>/dev/null | md5sum | cut -d' ' -f1
}
height=$(pngtopnm "$artifacts/no-sound-window.png" 2>/dev/null | pnmfile 2>/dev/null | awk '{ print $6 }')
if [ -n "$height" ] && [ "$height" -gt 0 ]; then
    top=$((705 * height / 780)) bottom=$((730 * height / 780))
    if [ "$(status_rows "$artifacts/no-sound-window.png" "$top" "$bottom")" != \
         "$(status_rows "$artifacts/pulseaudio-window.png" "$top" "$bottom")" ] &&
       [ "$(status_rows "$artifacts/no-sound-window.png" 0 $((top - 1)))" = \
         "$(status_rows "$artifacts/pulseaudio-window.png" 0 $((top - 1)))" ]; then
        ok "its status line, and only that, differs from a start with sound"
    else
        fail "the status line does not tell the silent start apart (see $artifacts)"
    fi
else
    fail "no screenshot of the silent window"
fi

echo "== $failures failures"
[ $failures -eq 0 ]
