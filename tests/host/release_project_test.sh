#!/usr/bin/env bash
# A project saved by an earlier release, opened in Debian's Ardour 7 (headless) with this
# version's plug-in:
#   release_project_test.sh BUNDLE HOST_PROBE ARTIFACT_DIR FORMAT OSTINARO FIXTURE_DIR EXAMPLES_DIR
# FIXTURE_DIR holds the release's session for FORMAT (vst3: Ostinaro.ardour.xz; lv2:
# Ostinaro.ardour and its plugins folder) and parameters.txt, the settings the release
# showed; the melody and drum paths in it name @EXAMPLES@, which becomes EXAMPLES_DIR.
# The session must come back with every setting as saved, the settings added since at
# their defaults, the same melody and lock, and its proposals current: the one shown is
# the one OSTINARO builds from the same melody, drums, lock and settings, and the one
# the release saved. See fixtures/README.md for how the sessions were made.
# Exit status: 0 passed, 1 failed, 77 skipped (Ardour cannot be installed here).
set -u

bundle=$1
probe=$2
artifacts=$3
format=$4
ostinaro=$5
fixture=$6
examples=$7
here=$(cd "$(dirname "$0")" && pwd)

. "$here/ardour_home.sh"
ardour_require
[ -d "$bundle" ] || { echo "FAIL no $format bundle at $bundle: build the TrevolaOstinaro-$format target"; exit 1; }
[ -x "$probe" ] || { echo "FAIL no host_probe at $probe"; exit 1; }
[ -f "$fixture/parameters.txt" ] || { echo "FAIL no release project at $fixture"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$artifacts"
mkdir -p "$artifacts"

ardour_home "$work" "$bundle" "$format"
if [ "$format" = vst3 ]; then
    LD_LIBRARY_PATH=$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        timeout 60 "$scanner" -f "$installed" >"$artifacts/scan.log" 2>&1 ||
        { echo "FAIL Ardour's scanner did not scan the bundle:"; sed 's/^/     /' "$artifacts/scan.log"; exit 1; }
fi

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

# The release's session, as it saved it, in a folder of the test's own.
session=$work/session
mkdir -p "$session"
project=$session/Ostinaro.ardour
if [ "$format" = vst3 ]; then
    xz -dc "$fixture/Ostinaro.ardour.xz" >"$project"
else
    cp "$fixture/Ostinaro.ardour" "$project"
    cp -r "$fixture/plugins" "$session/"
fi
chmod -R u+w "$session"
# Its paths name the examples folder.
for key in source drums; do
    saved=$("$probe" state "$project" "$key") || { echo "FAIL the release's project holds no \"$key\" state"; exit 1; }
    "$probe" put-state "$project" "$key" "${saved/@EXAMPLES@/$examples}" ||
        { echo "FAIL could not name the examples folder in the release's project"; exit 1; }
done
"$probe" state "$project" notes >"$work/release-notes.txt"
release_locks=$("$probe" state "$project" locks)
"$probe" state "$project" view | awk 'f; /^VIEW$/{f = 1}' >"$artifacts/release-proposal.txt"
if [ ! -s "$work/release-notes.txt" ] || [ ! -s "$artifacts/release-proposal.txt" ]; then
    echo "FAIL the release's project holds no melody or no proposal"
    exit 1
fi

echo "== session_release.lua"
results=$artifacts/session-release.results
: >"$results"
timeout 180 "$lua_bin" "$here/session_release.lua" "$session" Ostinaro "$results" "$here" "$format" \
    "$fixture/parameters.txt" >"$artifacts/session-release.log" 2>&1
status=$?
grep -v '^value ' "$results" | sed 's/^note /NOTE /'
if ! grep -q '^done ' "$results"; then
    fail "session_release.lua did not run to its end (ardour7-lua exit status $status$([ $status -eq 124 ] && echo ', timed out')); the last lines of its log:"
    tail -n 25 "$artifacts/session-release.log" | sed 's/^/     /'
fi
failures=$((failures + $(grep -c '^FAIL ' "$results")))
value() { sed -n "s/^value $1 //p" "$results" | tail -n 1; }

# What this version saved of the release's project.
cp "$project" "$artifacts/saved-again.ardour"
if "$probe" state "$project" notes | cmp -s - "$work/release-notes.txt"; then
    ok "the melody saved again is the release's"
else
    fail "the melody saved again differs from the release's (left: the release's, right: saved again):"
    "$probe" state "$project" notes | diff "$work/release-notes.txt" - | head -n 20 | sed 's/^/     /'
fi
locks=$("$probe" state "$project" locks)
if [ "$locks" = "$release_locks" ]; then
    ok "the locks saved again are the release's [$locks]"
else
    fail "the locks saved again are [$locks], the release's [$release_locks]"
fi
for key in source drums; do
    path=$("$probe" state "$project" "$key")
    case $path in
        "$examples"/*) ok "the $key path saved again is $path" ;;
        *) fail "the $key path saved again is \"$path\"" ;;
    esac
done

shown=$(value shown)
read -r -a settings <<<"$(value settings)"
params=()
for setting in "${settings[@]}"; do params+=(--param "$setting"); done
"$probe" state "$project" view >"$artifacts/reopened-view.txt"
awk 'f; /^VIEW$/{f = 1}' "$artifacts/reopened-view.txt" >"$artifacts/reopened-proposal.txt"
if [ -n "$shown" ] && "$ostinaro" propose --notes "$work/release-notes.txt" --drums "$examples/drums.wav" \
    --locks "$release_locks" "${params[@]}" 2>"$artifacts/propose.log" \
    | awk -v k="$shown" '/^SLOT /{f = ($2 == k); next} f' >"$artifacts/expected-proposal.txt" \
    && [ -s "$artifacts/expected-proposal.txt" ]; then
    if cmp -s "$artifacts/reopened-proposal.txt" "$artifacts/expected-proposal.txt"; then
        ok "the reopened project shows proposal $shown as the tool builds it from the saved settings"
    else
        fail "the reopened project shows another proposal $shown than the tool builds (left: shown, right: built):"
        diff "$artifacts/reopened-proposal.txt" "$artifacts/expected-proposal.txt" | head -n 20 | sed 's/^/     /'
    fi
else
    fail "no proposal to compare: the session gave none, or the tool failed:"
    sed 's/^/     /' "$artifacts/propose.log"
fi
if cmp -s "$artifacts/reopened-proposal.txt" "$artifacts/release-proposal.txt"; then
    ok "the proposal shown is the one the release saved"
else
    fail "the proposal shown differs from the one the release saved (left: the release's, right: now):"
    diff "$artifacts/release-proposal.txt" "$artifacts/reopened-proposal.txt" | head -n 20 | sed 's/^/     /'
fi

echo "== $failures failures"
[ $failures -eq 0 ]
