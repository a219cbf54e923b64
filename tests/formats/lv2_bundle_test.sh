#!/usr/bin/env bash
# The LV2 bundle as an LV2 host reads it, through Debian's lilv-utils:
#   lv2_bundle_test.sh BUNDLE OSTINARO
# lv2ls must find the plug-in alone; lv2info must show the editor in the plug-in's own
# binary (which must export the editor's entry point), two audio outputs and no audio
# input, one MIDI input and one MIDI output (the preview's notes), and the three programs as presets that
# set `mode` and nothing else. Exit status: 0 passed, 1 failed.
set -u

bundle=$1
ostinaro=$2
uri=https://trevola.example/plugins/ostinaro
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { # check CONDITION-STATUS TEXT
    if [ "$1" -eq 0 ]; then echo "ok   $2"; else fail "$2"; fi
}

for tool in lv2ls lv2info nm; do
    command -v $tool >/dev/null || { echo "FAIL no $tool: run scripts/setup (lilv-utils, binutils)"; exit 1; }
done
[ -f "$bundle/manifest.ttl" ] || { echo "FAIL no LV2 bundle at $bundle: build the TrevolaOstinaro-lv2 target"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-lv2.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/lv2"
cp -r "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2

listed=$(lv2ls 2>"$work/ls.err")
[ "$listed" = "$uri" ]
check $? "lv2ls lists the plug-in alone: [$listed]"

lv2info "$uri" >"$work/info" 2>"$work/info.err" &&
    lv2info -p "$work/plugin.ttl" "$uri" >/dev/null 2>>"$work/info.err"
status=$?
[ $status -eq 0 ] && ! grep -qi 'error\|warn' "$work/info.err" "$work/ls.err"
check $? "lilv reads the bundle without complaint (lv2info exit status $status)"
sed 's/^/     /' "$work/ls.err" "$work/info.err"
[ $status -eq 0 ] || exit 1

# The editor: an X11 UI whose binary is the plug-in's own and exports lv2ui_descriptor.
plugin_binary=$(sed -n 's/^\tBinary: *file:\/\///p' "$work/info" | head -n 1)
ui_class=$(sed -n 's/^\t\t\tClass: *//p' "$work/info")
ui_binary=$(sed -n 's/^\t\t\tBinary: *file:\/\///p' "$work/info")
[ "$ui_class" = "http://lv2plug.in/ns/extensions/ui#X11UI" ]
check $? "one editor, of class [$ui_class]"
[ -n "$ui_binary" ] && [ "$ui_binary" = "$plugin_binary" ]
check $? "the editor lives in the plug-in's own binary [$(basename "$ui_binary")]"
nm -D --defined-only "$ui_binary" 2>/dev/null | grep -qw lv2ui_descriptor
check $? "the editor's binary exports lv2ui_descriptor"
nm -D --defined-only "$plugin_binary" 2>/dev/null | grep -qw lv2_descriptor
check $? "the plug-in's binary exports lv2_descriptor"

# Ports, one per line, from lilv's own description of the plug-in.
tr '\n\t' '  ' <"$work/plugin.ttl" | sed 's/\] , \[/\n/g' >"$work/ports"
count() { grep "$1" "$work/ports" | grep -c "$2"; }
audio_out=$(count 'lv2:AudioPort' 'lv2:OutputPort')
audio_in=$(count 'lv2:AudioPort' 'lv2:InputPort')
midi_in=$(count 'midi#MidiEvent' 'lv2:InputPort')
midi_out=$(count 'midi#MidiEvent' 'lv2:OutputPort')
[ "$audio_out" -eq 2 ] && [ "$audio_in" -eq 0 ]
check $? "$audio_out audio outputs and $audio_in audio inputs"
[ "$midi_in" -eq 1 ] && [ "$midi_out" -eq 1 ]
check $? "$midi_in MIDI input and $midi_out MIDI outputs"
# The control inputs, in port order, are the parameters a user sets, in the order of the
# one parameter table: as the command line tool lists them, which reads that table.
ports_of() { # ports_of DIRECTION: the symbols of the control ports of that direction
    awk -v dir="$1" '/^\tPort [0-9]+:/ { control = 0; wanted = 0 }
        /ControlPort/ { control = 1 } $0 ~ "lv2core#" dir "Port" { wanted = 1 }
        /^\t\tSymbol:/ && control && wanted { print $2 }' "$work/info" | tr '\n' ' '
}
inputs=$(ports_of Input)
settable=$("$ostinaro" help propose | sed -n '/^parameters/,$p' | sed -n 's/^  \([a-z][a-z0-9]*\)  .*/\1/p' | tr '\n' ' ')
[ -n "$settable" ] && [ "$inputs" = "$settable" ]
check $? "control inputs [$inputs] are the settable parameters [$settable]"
outputs=$(ports_of Output)
case " $outputs" in *" status "*"dirty "*) true ;; *) false ;; esac
check $? "control outputs [$outputs] report the status and whether the proposals are pending"

# Presets: the three programs, each setting `mode` to its number and nothing else.
presets=$(sed -n '/^\tPresets:/,/^$/p' "$work/info" | sed -n 's/^\t *\([A-Za-z]\)/\1/p' | grep -v '^Presets:' | sort | tr '\n' ' ')
[ "$presets" = "Responder Seguir Sincopar " ]
check $? "three presets: [$presets]"
presets_file=$work/lv2/$(basename "$bundle")/presets.ttl
! grep -q 'state:state\|urn:distrho' "$presets_file"
check $? "the presets carry no state value (choosing one keeps the melody, locks and drums)"
symbols=$(grep -o 'lv2:symbol "[a-z]*"' "$presets_file" | sort -u | tr '\n' ' ')
[ "$symbols" = 'lv2:symbol "mode" ' ]
check $? "the presets set only \`mode\`: [$symbols]"
# Each preset's label (manifest) against the mode its body (presets.ttl) sets.
for pair in Seguir=0 Responder=1 Sincopar=2; do
    label=${pair%=*} mode=${pair#*=}
    preset=$(grep -B3 "rdfs:label \"$label\"" "$work/lv2/$(basename "$bundle")/manifest.ttl" | grep -o '<[^>]*#preset[0-9]*>')
    value=$(grep -A3 -F "$preset" "$presets_file" | sed -n 's/.*pset:value \([0-9.]*\).*/\1/p')
    [ -n "$preset" ] && [ "$value" = "$mode" ]
    check $? "preset \"$label\" sets \`mode\` to [$value]"
done

echo "== $failures failures"
[ $failures -eq 0 ]
