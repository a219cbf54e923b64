#!/usr/bin/env bash
# The built plug-in in a real host: Debian's Ardour 7, headless.
#   ardour_host_test.sh BUNDLE HOST_PROBE ARTIFACT_DIR [FORMAT [OSTINARO]]
# FORMAT is vst3 (the default) or lv2; OSTINARO, the command-line tool, builds the
# proposals the reopened project must show. Scans a VST3 bundle with Ardour's own scanner
# (Ardour finds LV2 bundles through lilv when it starts), then runs two Lua sessions in ardour7-lua
# on the "None (Dummy)" audio backend: the first checks what the host shows of the
# plug-in, plays keys into it, captures a phrase, plays it back once and saves; the
# second opens the saved session and plays the melody again; the third opens it with a
# drum loop and a locked note put into the project and checks that its proposals come
# back current, the ones the tool builds. host_probe measures the recordings. They stay in ARTIFACT_DIR as stereo WAV files for a person to listen to.
# Exit status: 0 passed, 1 failed, 77 skipped (Ardour cannot be installed here).
set -u

bundle=$1
probe=$2
artifacts=$3
format=${4:-vst3}
ostinaro=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
started=$(date +%s)

# Ardour: installed by scripts/setup.
. "$here/ardour_home.sh"
ardour_require
[ -d "$bundle" ] || { echo "FAIL no $format bundle at $bundle: build the TrevolaOstinaro-$format target"; exit 1; }
[ -x "$probe" ] || { echo "FAIL no host_probe at $probe"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$artifacts"
mkdir -p "$artifacts"

ardour_home "$work" "$bundle" "$format"

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

# 1. Ardour's scanner: what it writes into its cache is what the DAW lists.
if [ "$format" = vst3 ]; then
echo "== scan: $scanner"
LD_LIBRARY_PATH=$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    timeout 60 "$scanner" -f -v "$installed" >"$artifacts/scan.log" 2>&1
scan_status=$?
info=$(grep -o '<VST3Info [^>]*>' "$artifacts/scan.log" | head -n 1)
if [ $scan_status -ne 0 ] || [ -z "$info" ]; then
    fail "the scanner (exit status $scan_status) reported no plug-in; its output:"
    sed 's/^/     /' "$artifacts/scan.log"
else
    attr() { printf '%s\n' "$info" | sed -n "s/.* $1=\"\\([^\"]*\\)\".*/\\1/p"; }
    # The version is declared once, in the project's CMakeLists.txt.
    version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
    for pair in name="Trevola Ostinaro" vendor=Trevola category="Instrument|Synth" version="$version" \
        n_inputs=0 n_aux_inputs=0 n_outputs=2 n_aux_outputs=0 n_midi_inputs=1 n_midi_outputs=1; do
        key=${pair%%=*} want=${pair#*=} got=$(attr "$key")
        if [ "$got" = "$want" ]; then ok "scan: $key=\"$got\""; else fail "scan: $key=\"$got\", expected \"$want\""; fi
    done
    ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "scan: the scanner wrote no cache file"
fi
fi

# value KEY from a results file
value() { sed -n "s/^value $2 //p" "$1" | tail -n 1; }

# Runs one Lua session; its findings are in the results file, its output in a log.
session() {
    local script=$1 results=$2 log=$3
    echo "== $script"
    : >"$results"
    timeout 180 "$lua_bin" "$here/$script" "$work/session" Ostinaro "$results" "$here" "$format" >"$log" 2>&1
    local status=$?
    grep -v '^value ' "$results" | sed 's/^note /NOTE /' 
    if ! grep -q '^done ' "$results"; then
        fail "$script did not run to its end (ardour7-lua exit status $status$([ $status -eq 124 ] && echo ', timed out')); the last lines of its log:"
        tail -n 25 "$log" | sed 's/^/     /'
    fi
    failures=$((failures + $(grep -c '^FAIL ' "$results")))
}

probe() {
    "$probe" "$@"
    [ $? -eq 0 ] || failures=$((failures + 1))
}

# When the host showed `play` switch off, the pass ended when it should have. A host
# that cannot show the plug-in's own changes gives no such reading (the session notes it).
pass_of() {
    local between
    between=$(value "$1" "$2_pass")
    if [ -n "$between" ]; then
        probe pass "$artifacts/captured-notes.txt" --tempo "$3" --between "$between"
    elif [ "$format" = vst3 ]; then
        fail "$2: the host never showed \`play\` switch off"
    fi
}

# A take's two files as one stereo file to listen to.
keep() {
    local files
    read -r -a files <<<"$(value "$1" "take_$2")"
    [ ${#files[@]} -eq 2 ] && "$probe" join "${files[0]}" "${files[1]}" "$artifacts/$3"
}

# 2.-3. Keys, capture, first playback, save.
first=$artifacts/session-first.results
session session_first.lua "$first" "$artifacts/session-first.log"
project=$work/session/Ostinaro.ardour
tempo=$(value "$first" tempo)
read -r -a keys_take <<<"$(value "$first" take_keys)"
read -r -a play1 <<<"$(value "$first" take_play1)"
if [ ${#keys_take[@]} -eq 2 ]; then
    echo "== keys"
    probe keys "${keys_take[@]}" --hz "$(value "$first" keys_hz)" --outpeak "$(value "$first" keys_outpeak)"
fi
if [ -f "$project" ]; then
    cp "$project" "$artifacts/first-session.ardour"
    if "$probe" state "$project" notes >"$artifacts/captured-notes.txt"; then
        echo "== capture (the melody the plug-in left in the saved project)"
        probe capture "$artifacts/captured-notes.txt" --pitches "$(value "$first" phrase_pitches)" \
            --on "$(value "$first" phrase_on)" --off "$(value "$first" phrase_off)" --tempo "${tempo:-0}"
    else
        fail "the saved project holds no \"notes\" state of the plug-in"
    fi
    echo "     status the plug-in saved: $("$probe" state "$project" info)"
fi
if [ ${#play1[@]} -eq 2 ] && [ -s "$artifacts/captured-notes.txt" ]; then
    echo "== first playback"
    pass_of "$first" play1 "${tempo:-0}"
    probe melody "${play1[@]}" --notes "$artifacts/captured-notes.txt" --tempo "${tempo:-0}"
fi

# 4. The session again: the melody comes back from the project and plays the same.
# Meanwhile the project's drum file has been moved away: the project names one that
# is no longer there (the host keeps only the path), and the plug-in says so. (The
# probe edits a VST3 project only.)
moved=$work/moved/beat.wav
if [ -f "$project" ]; then
    if [ "$format" != vst3 ]; then
        :
    elif "$probe" put-state "$project" drums "$moved"; then
        cp "$project" "$artifacts/first-session-drums-moved.ardour"
    else
        fail "could not name a moved drum file in the saved project"
    fi
    second=$artifacts/session-reopened.results
    session session_reopened.lua "$second" "$artifacts/session-reopened.log"
    info=$("$probe" state "$project" info)
    echo "     status after reopening: $info"
    expected="Proyecto recuperado sin drums: No se pudo abrir el WAV. Localiza el archivo de nuevo."
    if [ "$format" != vst3 ]; then
        :
    elif [ "${info%"$expected"}" != "$info" ]; then
        ok "after reopening without its drum file the plug-in says why, as the melody comes back"
    else
        fail "after reopening without its drum file the plug-in says: $info"
    fi
    if [ "$format" != vst3 ]; then
        :
    elif [ "$("$probe" state "$project" drums)" = "$moved" ]; then
        ok "the drum file's path is saved again as it was, for when the file comes back"
    else
        fail "the drum file's path saved again is \"$("$probe" state "$project" drums)\", not \"$moved\""
    fi
    if "$probe" state "$project" notes | cmp -s - "$artifacts/captured-notes.txt"; then
        ok "the melody saved again after reopening is the captured one"
    else
        fail "the melody saved again after reopening differs from the captured one:"
        "$probe" state "$project" notes | sed 's/^/     /'
    fi
    read -r -a play2 <<<"$(value "$second" take_play2)"
    if [ ${#play2[@]} -eq 2 ] && [ ${#play1[@]} -eq 2 ]; then
        echo "== playback after reopening"
        pass_of "$second" play2 "$(value "$second" tempo)"
        probe melody "${play2[@]}" --notes "$artifacts/captured-notes.txt" --tempo "$(value "$second" tempo)"
        probe same "${play1[@]}" "${play2[@]}" --notes "$artifacts/captured-notes.txt" \
            --tempo "$(value "$second" tempo)"
    fi
    cp "$project" "$artifacts/reopened-session.ardour"
    keep "$second" play2 playback-reopened.wav
fi

# 5. The project with a drum loop and a locked note, as a musician saves one whose
# proposals are current: reopened, they come back current (not pending) and they are
# the proposals the command-line tool builds from the same melody, drums, lock and
# settings. The host hands an LV2 plug-in its settings only with its first audio
# cycles, after the states.
if [ -f "$project" ] && [ -n "$ostinaro" ]; then
    drums_file=$work/drums/beat.wav
    mkdir -p "$work/drums"
    cp "$here/../../examples/drums.wav" "$drums_file"
    # And two hits corrected by hand: the strong one at 0.599 s taken away, one added
    # at 0.45 s; the proposals follow them, and the project keeps them.
    edits="-0.599000 +0.450000 "
    printf '%s' "$edits" >"$work/hit-edits.txt"
    if "$probe" put-state "$project" drums "$drums_file" && "$probe" put-state "$project" locks "1 " &&
        "$probe" put-state "$project" hitedits "$edits"; then
        third=$artifacts/session-proposals.results
        session session_proposals.lua "$third" "$artifacts/session-proposals.log"
        cp "$project" "$artifacts/proposals-session.ardour"
        "$probe" state "$project" notes >"$work/reopened-notes.txt"
        "$probe" state "$project" view >"$artifacts/reopened-view.txt"
        shown=$(value "$third" shown)
        read -r -a settings <<<"$(value "$third" settings)"
        params=()
        for setting in "${settings[@]}"; do params+=(--param "$setting"); done
        if [ "$("$probe" state "$project" hitedits)" = "$edits" ]; then
            ok "the project saved again keeps its hit edits [$edits]"
        else
            fail "the project saved again holds the hit edits [$("$probe" state "$project" hitedits)], not [$edits]"
        fi
        if [ -n "$shown" ] && "$ostinaro" propose --notes "$work/reopened-notes.txt" --drums "$drums_file" \
            --locks "1" --hit-edits "$work/hit-edits.txt" "${params[@]}" 2>"$artifacts/propose.log" \
            | awk -v k="$shown" '/^SLOT /{f = ($2 == k); next} f' >"$artifacts/expected-proposal.txt" \
            && [ -s "$artifacts/expected-proposal.txt" ]; then
            awk 'f; /^VIEW$/{f = 1}' "$artifacts/reopened-view.txt" >"$artifacts/reopened-proposal.txt"
            if cmp -s "$artifacts/reopened-proposal.txt" "$artifacts/expected-proposal.txt"; then
                ok "the reopened project shows proposal $shown as the tool builds it from the saved settings and hit edits"
            else
                fail "the reopened project shows another proposal $shown than the tool builds (left: shown, right: built):"
                diff "$artifacts/reopened-proposal.txt" "$artifacts/expected-proposal.txt" | head -n 20 | sed 's/^/     /'
            fi
            if grep -q '^LOCKS 1 1 $' "$artifacts/reopened-view.txt"; then
                ok "the reopened project keeps its locked note"
            else
                fail "the reopened project's locks: $(grep '^LOCKS' "$artifacts/reopened-view.txt")"
            fi
        else
            fail "no proposal to compare: the session gave none, or the tool failed:"
            sed 's/^/     /' "$artifacts/propose.log"
        fi
    else
        fail "could not put a drum loop and a lock into the saved project"
    fi
fi

# 6. In the song: the host's own synth after the plug-in plays the proposal shown, with
# SEGUIR DAW and SOLO MIDI on, from bar 1 at the session's tempo and then at another
# one. The notes found in each recording must fall on that proposal's note starts, as
# the tool builds it at that tempo, within one of the host's blocks.
if [ -f "$project" ] && [ -n "$ostinaro" ] && [ -n "${shown:-}" ]; then
    synth=$(dpkg -L ardour-lv2-plugins 2>/dev/null | grep '/reasonablesynth\.lv2$' | head -n 1)
    if [ -z "$synth" ]; then
        fail "the host's bundled synth is not installed (package ardour-lv2-plugins): run scripts/setup"
    else
        # The synth is found only beside the LV2 core description, whatever our format.
        mkdir -p "$HOME/.lv2"
        [ -e "$HOME/.lv2/reasonablesynth.lv2" ] || ln -s "$synth" "$HOME/.lv2/"
        [ -n "$core" ] && [ ! -e "$HOME/.lv2/$(basename "$core")" ] && ln -s "$core" "$HOME/.lv2/"
        fourth=$artifacts/session-in-song.results
        session session_in_song.lua "$fourth" "$artifacts/session-in-song.log"
        block=$(value "$fourth" block)
        within=$(awk -v b="${block:-0}" 'BEGIN { printf "%.6f", b / 48000 }')
        song_params=()
        for setting in "${settings[@]}"; do
            case $setting in tempo=*) ;; *) song_params+=(--param "$setting") ;; esac
        done
        for take in song120 song90; do
            read -r -a files <<<"$(value "$fourth" "take_$take")"
            bpm=$(value "$fourth" "bpm_$take")
            start=$(value "$fourth" "start_$take")
            if [ ${#files[@]} -ne 2 ] || [ -z "$bpm" ]; then
                fail "$take: the session recorded nothing"
                continue
            fi
            "$probe" join "${files[0]}" "${files[1]}" "$artifacts/$take.wav"
            "$ostinaro" propose --notes "$work/reopened-notes.txt" --drums "$drums_file" --locks "1" \
                --hit-edits "$work/hit-edits.txt" "${song_params[@]}" --param "tempo=$bpm" 2>>"$artifacts/propose.log" \
                | awk -v k="$shown" '/^SLOT /{f = ($2 == k); if (f) print $3 >"/dev/stderr"; next} f' \
                >"$artifacts/$take-proposal.txt" 2>"$work/$take-beats"
            "$ostinaro" hits "$artifacts/$take.wav" --detector grabacion >"$artifacts/$take-hits.txt" 2>/dev/null
            echo "== $take: the song plays proposal $shown on the host's synth at $bpm BPM"
            probe follows "$artifacts/$take-hits.txt" --notes "$artifacts/$take-proposal.txt" --tempo "$bpm" \
                --phrase "$(cat "$work/$take-beats")" --start "$start" --within "$within"
        done
    fi
fi

# 7. What a person can listen to.
keep "$first" keys keys.wav
keep "$first" capture capture.wav
keep "$first" play1 playback-first.wav
echo "== artifacts in $artifacts:"
ls "$artifacts" | sed 's/^/     /'
echo "== $failures failures, $(($(date +%s) - started)) s"
[ $failures -eq 0 ]
