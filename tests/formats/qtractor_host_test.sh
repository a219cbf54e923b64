#!/usr/bin/env bash
# The installed plug-in in Qtractor, a second real host for CLAP and LV2, on a virtual
# display and against a JACK server of the test's own:
#   qtractor_host_test.sh PREFIX ARTIFACTS DRIVER EXAMPLES
# For each format, a session of the test's own puts the plug-in (from PREFIX/lib/clap
# or PREFIX/lib/lv2) on a MIDI track; the test opens the track's plug-in menu as a
# user would, and checks that the CLAP editor opens at the editor's size and that the
# LV2 plug-in shows its controls. Into the CLAP editor, DRIVER (standalone_driver)
# drops the melody and the drums of EXAMPLES; the test generates, chooses the first
# proposal and drags it out of the lower lane onto Qtractor's tracks, where it must
# become a track. Pictures of what Qtractor showed go to ARTIFACTS.
# Qtractor's MIDI engine needs the ALSA sequencer; where there is none, Qtractor says
# so in a dialog, which the test closes, and plays on with its audio engine alone.
# Exit status: 0 passed, 1 failed.
set -u

prefix=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL no folder $1"; exit 1; }
artifacts=$2 driver=${3:-} examples=${4:-}
[ -x "$driver" ] && [ -f "$examples/melody.mid" ] && [ -f "$examples/drums.wav" ] ||
    { echo "FAIL usage: qtractor_host_test.sh PREFIX ARTIFACTS DRIVER EXAMPLES"; exit 1; }
title="Trevola Ostinaro - Ostinaro — Qtractor"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { # check CONDITION-STATUS TEXT
    if [ "$1" -eq 0 ]; then echo "ok   $2"; else fail "$2"; fi
}

for tool in qtractor Xvfb xdotool xwininfo xwd jackd jack_wait; do
    command -v $tool >/dev/null || { echo "FAIL no $tool: run scripts/setup (qtractor, xvfb, xdotool, x11-apps, jackd2)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-qtractor.XXXXXX")
mkdir -p "$artifacts" "$work/home"
display_pid= server_pid= qtractor_pid=
stop_qtractor() {
    # Asked to quit, Qtractor would ask about saving the session: it is stopped outright.
    [ -n "$qtractor_pid" ] && kill -KILL "$qtractor_pid" 2>/dev/null && wait "$qtractor_pid" 2>/dev/null
    qtractor_pid=
}
cleanup() {
    stop_qtractor
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null && wait "$display_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display, a JACK server and a home folder of the test's own: Qtractor starts with
# its default settings and layout, and finds the plug-ins only where PREFIX has them.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL Xvfb did not start"; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work
# No desktop portal: GUARDAR .MID opens the editor's own box, which the test can press.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus
# The melody and drums are loaded from copies, beside which an export lands.
mkdir -p "$work/files"
cp "$examples/melody.mid" "$examples/drums.wav" "$work/files/"
export LV2_PATH=$prefix/lib/lv2 CLAP_PATH=$prefix/lib/clap
export JACK_DEFAULT_SERVER=trevola-qtractor-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
server_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "FAIL the JACK server did not start"; exit 1; }

window() { # window NAME: the id of the top-level window whose name ends so, if shown
    xwininfo -root -children 2>/dev/null | grep -F "$1\": (" | awk '{ print $1; exit }'
}
wait_window() { # wait_window NAME SECONDS
    local id
    for _ in $(seq $(($2 * 10))); do
        id=$(window "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
picture() { # picture WINDOW NAME: the window as ARTIFACTS/NAME.png (or .xwd without netpbm)
    if command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null; then
        xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$artifacts/$2.png" 2>/dev/null
    else
        xwd -id "$1" -silent >"$artifacts/$2.xwd"
    fi
}

session() { # session FORMAT FILENAME: a session with one MIDI track holding the plug-in
    cat <<EOF
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="ostinaro-$1">
 <properties>
  <directory>$work</directory>
  <sample-rate>48000</sample-rate>
  <tempo>100</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <tracks>
  <track name="Ostinaro" type="midi">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <midi-omni>true</midi-omni>
    <midi-channel>0</midi-channel>
   </properties>
   <plugins>
    <plugin type="$1">
     <filename>$2</filename>
     <index>0</index>
     <label>Trevola Ostinaro</label>
     <activated>true</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
}

open_session() { # open_session FORMAT FILENAME: Qtractor up with the session; prints its window
    local file=$work/ostinaro-$1.qtr main dialog
    session "$1" "$2" >"$file"
    qtractor "$file" >"$work/qtractor-$1.log" 2>&1 &
    qtractor_pid=$!
    for _ in $(seq 300); do
        main=$(window "ostinaro-$1.qtr — Qtractor")
        [ -n "$main" ] && { echo "$main"; return 0; }
        dialog=$(window "Error — Qtractor")
        if [ -n "$dialog" ]; then
            eval "$(xdotool getwindowgeometry --shell "$dialog")"
            picture "$dialog" "qtractor-${1,,}-engine-message"
            # Its one button, OK, in the lower right corner.
            xdotool mousemove --window "$dialog" $((WIDTH - 46)) $((HEIGHT - 24)) click 1
            sleep 0.5
        fi
        sleep 0.1
    done
    return 1
}

plugin_menu() { # plugin_menu MAIN ITEMS-FROM-THE-END: chooses an entry of the track's plug-in menu
    # The track's plug-in list, right of its name in the default layout; its menu ends
    # with "Properties...", "Edit", "Import...", "Export...".
    xdotool mousemove --window "$1" 180 179 click 3
    sleep 0.5
    for _ in $(seq "$2"); do xdotool key Up; done
    xdotool key Return
}

drag_out() { # drag_out MAIN EDITOR: a proposal dragged out of the CLAP editor onto the tracks
    local main=$1 editor=$2 sx sy tx ty i done=
    # No window manager here: the editor opened over the tracks and is moved aside.
    xdotool windowmove "$editor" 430 400
    sleep 0.5
    "$driver" "$title" "$work/files/melody.mid" "$work/files/drums.wav" --into-editor ||
        { fail "the melody and the drums could not be dropped onto the CLAP editor"; return; }
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    at() { echo $(($1 * WIDTH / 1080)) $(($2 * HEIGHT / 780)); }  # the editor's design units
    xdotool mousemove --window "$editor" $(at 940 124) click 1  # GENERAR 3 PROPUESTAS
    sleep 2
    xdotool mousemove --window "$editor" $(at 415 625) click 1  # 1 / CERCANA
    sleep 1
    read -r sx sy <<<"$(at 540 545)"  # the lower lane
    sx=$((X + sx)) sy=$((Y + sy))
    # Onto the empty area below the session's one track.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    tx=$((X + 250)) ty=$((Y + 300))
    xdotool mousemove $sx $sy
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for i in $(seq 20); do
        xdotool mousemove $((sx + (tx - sx) * i / 20)) $((sy + (ty - sy) * i / 20))
        sleep 0.1
    done
    sleep 0.5
    xdotool mouseup 1
    # Qtractor asks for the dragged file while the pointer moves and again at the drop,
    # each time waiting for it in the thread that also runs the editor: an answer that
    # needed the editor's callbacks came only after Qt gave up (five seconds), and the
    # drop made nothing. Dropped, the file stays in the drag cache, and the new track
    # marks the session modified.
    for _ in $(seq 100); do
        if [ -n "$(window "ostinaro-CLAP.qtr [modified] — Qtractor")" ] &&
            compgen -G "$HOME/.cache/trevola-ostinaro/*/melody-1-cercana.mid" >/dev/null; then
            done=1
            break
        fi
        sleep 0.1
    done
    sleep 0.5
    picture "$main" qtractor-clap-drag-out
    [ -n "$done" ]
    check $? "the first proposal dragged out of the CLAP editor onto the tracks becomes a track, its file kept in the drag cache"
}

export_chosen() { # export_chosen EDITOR: GUARDAR .MID of the proposal chosen in drag_out
    local editor=$1 dragged
    # Qtractor's engine is down: the editor's choice of 1 / CERCANA never reaches the
    # plug-in through the host, which passes it on only with an audio block. The file
    # saved under the proposal's name must still hold that proposal: the one dragged.
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    at() { echo $(($1 * WIDTH / 1080)) $(($2 * HEIGHT / 780)); }
    xdotool mousemove --window "$editor" $(at 700 674) click 1  # GUARDAR .MID
    sleep 1
    xdotool mousemove --window "$editor" $(at 625 474) click 1  # the box's GUARDAR: its proposed name
    for _ in $(seq 50); do [ -s "$work/files/1-cercana.mid" ] && break; sleep 0.1; done
    picture "$editor" qtractor-clap-exported
    dragged=$(compgen -G "$HOME/.cache/trevola-ostinaro/*/melody-1-cercana.mid" | head -n 1)
    [ -s "$work/files/1-cercana.mid" ] && [ -n "$dragged" ] && cmp -s "$work/files/1-cercana.mid" "$dragged" &&
        ! cmp -s "$work/files/1-cercana.mid" "$work/files/melody.mid"
    check $? "GUARDAR .MID saves 1-cercana.mid with the proposal dragged out under that name, with the engine down"
}

# CLAP: the plug-in's own editor.
if main=$(open_session CLAP "$prefix/lib/clap/TrevolaOstinaro.clap"); then
    echo "ok   Qtractor opens a session with the CLAP plug-in on a MIDI track"
    picture "$main" qtractor-clap-session
    plugin_menu "$main" 3
    if editor=$(wait_window "$title" 10); then
        sleep 1
        picture "$editor" qtractor-clap-editor
        eval "$(xdotool getwindowgeometry --shell "$editor")"
        [ "$WIDTH" -ge 840 ] && [ "$HEIGHT" -ge 607 ]
        check $? "Edit opens the plug-in's editor in a window of ${WIDTH}x${HEIGHT}"
        drag_out "$main" "$editor"
        export_chosen "$editor"
    else
        fail "Edit opened no editor window"
    fi
else
    fail "Qtractor did not open the CLAP session; its output: $(cat "$work/qtractor-CLAP.log")"
fi
stop_qtractor

# LV2: the plug-in's controls. Qtractor opens an LV2 editor only for a running
# instance of the plug-in, which it makes only once its MIDI engine runs.
if main=$(open_session LV2 https://trevola.example/plugins/ostinaro); then
    echo "ok   Qtractor opens a session with the LV2 plug-in on a MIDI track"
    picture "$main" qtractor-lv2-session
    plugin_menu "$main" 4
    if form=$(wait_window "$title" 10); then
        sleep 1
        picture "$form" qtractor-lv2-controls
        echo "ok   Properties shows the LV2 plug-in's controls"
    else
        fail "Properties opened no window"
    fi
else
    fail "Qtractor did not open the LV2 session; its output: $(cat "$work/qtractor-LV2.log")"
fi
stop_qtractor

echo "pictures in $artifacts"
echo "== $failures failures"
[ $failures -eq 0 ]
