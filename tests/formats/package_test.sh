#!/usr/bin/env bash
# The Debian package, built from this build, installed into a scratch root and loaded
# from there the way each format's hosts load it:
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION ROOT
# Builds the package with scripts/package (lintian must report no error), checks its
# control fields and its file list, installs it with dpkg into ROOT (a dpkg database of
# its own: the system's is never touched), then loads every format from ROOT: the LV2
# bundle through lilv with LV2_PATH, the VST3 and CLAP modules through the suite's own
# module tests, and both programs. ROOT stays for the host tests that need the
# installed bundle (jalv). Exit status: 0 passed, 1 failed.
set -u

source_dir=$1
build=$2
version=$3
root=$4
name=trevola-ostinaro
uri=https://trevola.example/plugins/ostinaro

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { # check CONDITION-STATUS TEXT
    if [ "$1" -eq 0 ]; then echo "ok   $2"; else fail "$2"; fi
}

for tool in dpkg dpkg-deb dpkg-shlibdeps lintian lv2ls lv2info man; do
    command -v $tool >/dev/null || { echo "FAIL no $tool: run scripts/setup (dpkg-dev, lintian, lilv-utils, man-db)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trevola-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The package, from this build.
if ! deb=$("$source_dir/scripts/package" --from "$build" --out "$work/out" 2>"$work/package.err" | tail -n 1); then
    echo "FAIL scripts/package failed:"
    sed 's/^/     /' "$work/package.err"
    exit 1
fi
echo "ok   built $(basename "$deb")"
grep -E '^[EWI]: ' "$work/out/lintian.txt" | sed 's/^/     lintian: /'
! grep -q '^E:' "$work/out/lintian.txt"
check $? "lintian reports no error"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] && [ "$(field Version)" = "$version" ]
check $? "package $(field Package) version $(field Version) (the project's: $version)"
depends=$(field Depends)
case "$depends" in *libc6*libgl1*libx11-6*) true ;; *) false ;; esac
check $? "dependencies found in the binaries: $depends"

# Every file the package holds, and nothing else: the formats where hosts look, the
# programs, their manual pages, the desktop entry and icon, the documents.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/files"
sort >"$work/expected" <<EOF
usr/bin/TrevolaOstinaro
usr/bin/ostinaro
usr/lib/clap/TrevolaOstinaro.clap
usr/lib/lv2/TrevolaOstinaro.lv2/TrevolaOstinaro.so
usr/lib/lv2/TrevolaOstinaro.lv2/TrevolaOstinaro.ttl
usr/lib/lv2/TrevolaOstinaro.lv2/manifest.ttl
usr/lib/lv2/TrevolaOstinaro.lv2/presets.ttl
usr/lib/vst3/TrevolaOstinaro.vst3/Contents/x86_64-linux/TrevolaOstinaro.so
usr/libexec/$name/ostinaro-editor
usr/share/applications/$name.desktop
usr/share/doc/$name/README.md
usr/share/doc/$name/changelog.gz
usr/share/doc/$name/copyright
usr/share/doc/$name/docs/editor.png
usr/share/doc/$name/examples/drums.wav
usr/share/doc/$name/examples/melody.mid
usr/share/icons/hicolor/scalable/apps/$name.svg
usr/share/lintian/overrides/$name
usr/share/man/man1/TrevolaOstinaro.1.gz
usr/share/man/man1/ostinaro.1.gz
EOF
diff "$work/expected" "$work/files" >"$work/files.diff"
check $? "the package holds exactly the expected files"
sed 's/^/     /' "$work/files.diff"

# Installed by dpkg into a root of its own; the system's database never hears of it.
rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
    -i "$deb" >"$work/dpkg.log" 2>&1
check $? "dpkg installs the package into $root"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' $name 2>/dev/null)" = "install ok installed" ]
check $? "the scratch root's dpkg database lists it as installed"
! dpkg-query -W $name >/dev/null 2>&1
check $? "the system's dpkg database does not list it"

# LV2: lilv finds the bundle by LV2_PATH alone, with the project's version.
listed=$(LV2_PATH=$root/usr/lib/lv2 lv2ls 2>&1)
[ "$listed" = "$uri" ]
check $? "lv2ls finds the installed plug-in through LV2_PATH: [$listed]"
LV2_PATH=$root/usr/lib/lv2 lv2info "$uri" >"$work/lv2info" 2>&1
check $? "lv2info reads the installed bundle"
# The framework's LV2 versioning: minor and micro from the version, the minor raised
# by 2 once the major is above 0 (an odd minor marks a development release in LV2).
IFS=. read -r major minor micro <<<"$version"
[ "$major" -gt 0 ] && minor=$((minor + 2))
ttl=$root/usr/lib/lv2/TrevolaOstinaro.lv2/TrevolaOstinaro.ttl
grep -q "lv2:minorVersion $minor *[;.]" "$ttl" && grep -q "lv2:microVersion $micro *[;.]" "$ttl"
check $? "the bundle declares lv2:minorVersion $minor and lv2:microVersion $micro"
"$source_dir/tests/formats/lv2_bundle_test.sh" "$root/usr/lib/lv2/TrevolaOstinaro.lv2" "$root/usr/bin/ostinaro" >"$work/lv2.log" 2>&1
check $? "the LV2 bundle test passes on the installed bundle"
grep '^FAIL' "$work/lv2.log" | sed 's/^/     /'

# VST3 and CLAP: the suite's module tests against the installed modules.
TREVOLA_VST3_MODULE=$root/usr/lib/vst3/TrevolaOstinaro.vst3/Contents/x86_64-linux/TrevolaOstinaro.so \
    "$build/tests/plugin/plugin_tests" --gtest_filter='Vst3Module.*' >"$work/vst3.log" 2>&1
check $? "the VST3 module test passes on the installed module ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/vst3.log"))"
grep -E '^\[  FAILED|Failure' "$work/vst3.log" | sed 's/^/     /'
TREVOLA_CLAP_MODULE=$root/usr/lib/clap/TrevolaOstinaro.clap \
    "$build/tests/formats/clap_host_tests" >"$work/clap.log" 2>&1
check $? "the CLAP host test passes on the installed module ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/clap.log"))"
grep -E '^\[  FAILED|Failure' "$work/clap.log" | sed 's/^/     /'

# The programs: ostinaro answers, its manual page holds its help, and its editor half
# is found where the package put it.
ostinaro=$root/usr/bin/ostinaro
"$ostinaro" --help >"$work/help" 2>&1
check $? "ostinaro --help"
[ "$("$ostinaro" --version 2>&1)" = "ostinaro $version" ]
check $? "ostinaro --version: $("$ostinaro" --version 2>&1)"
MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/ostinaro.1.gz" >"$work/man" 2>"$work/man.err" &&
    [ ! -s "$work/man.err" ]
check $? "man renders the manual page of ostinaro without a warning"
sed 's/^/     /' "$work/man.err"
missing=
for command in $(sed -n '/^commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' "$work/help"); do
    grep -q "usage: ostinaro $command" "$work/man" || missing="$missing $command"
done
[ -z "$missing" ] && grep -q "ostinaro $version" "$work/man"
check $? "the manual page holds every command's help and the version${missing:+ (missing:$missing)}"
LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/TrevolaOstinaro.1.gz" >/dev/null 2>"$work/man2.err" &&
    [ ! -s "$work/man2.err" ]
check $? "man renders the manual page of TrevolaOstinaro without a warning"
if command -v Xvfb >/dev/null; then
    "$ostinaro" snapshot --melody "$root/usr/share/doc/$name/examples/melody.mid" \
        --drums "$root/usr/share/doc/$name/examples/drums.wav" --out "$work/editor.png" >"$work/snapshot.log" 2>&1 &&
        [ "$(head -c 4 "$work/editor.png" | od -An -c | tr -d ' ')" = '211PNG' ]
    status=$?
    check $status "the installed ostinaro snapshot runs the installed editor on the installed examples"
    [ $status -eq 0 ] || sed 's/^/     /' "$work/snapshot.log" | head -n 5
fi
"$ostinaro" info >"$work/info" 2>&1
grep -q "^formats, installed under $root/usr:" "$work/info" && [ "$(grep -c ' installed$' "$work/info")" -eq 4 ]
check $? "ostinaro info finds the four installed formats"
ldd "$root/usr/bin/TrevolaOstinaro" >"$work/ldd" 2>&1 && ! grep -q 'not found' "$work/ldd"
check $? "the standalone program finds every library it links"
grep -q '^Exec=TrevolaOstinaro$' "$root/usr/share/applications/$name.desktop" &&
    grep -q "^Icon=$name$" "$root/usr/share/applications/$name.desktop"
check $? "the desktop entry starts the standalone program with its icon"

# From source into a home folder's prefix: the same files as the package, less what
# only a Debian package carries (its changelog, its lintian notes, compressed pages).
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest"
cmake --install "$build" --prefix "$work/home/.local" >/dev/null 2>"$work/install.err"
check $? "cmake --install --prefix ~/.local"
(cd "$work/home/.local" && find . -type f | sed 's|^\./|usr/|' | sort) >"$work/home_files"
grep -v 'changelog.gz$\|/lintian/' "$work/expected" | sed 's/\.1\.gz$/.1/' | diff - "$work/home_files" >"$work/home.diff"
check $? "it installs the package's files under that prefix"
sed 's/^/     /' "$work/home.diff"
"$work/home/.local/bin/ostinaro" snapshot --melody "$source_dir/examples/melody.mid" --out "$work/home.png" >/dev/null 2>&1 ||
    ! command -v Xvfb >/dev/null
check $? "ostinaro there finds its editor under the same prefix"
cmake -DMANIFEST="$manifest" -P "$source_dir/packaging/uninstall.cmake" >/dev/null &&
    [ -z "$(find "$work/home" -type f)" ] &&
    [ -z "$(find "$work/home" -name 'TrevolaOstinaro.*' -o -name trevola-ostinaro)" ]
check $? "the uninstall target takes every file and the plug-in's own folders back"
# The developer's own install from this build stays the one its uninstall target knows.
if [ -f "$work/manifest" ]; then mv "$work/manifest" "$manifest"; else rm -f "$manifest"; fi

# Removed again by dpkg: nothing of it stays in the root.
dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless -r $name >"$work/remove.log" 2>&1 &&
    [ -z "$(find "$root/usr" -type f 2>/dev/null)" ]
check $? "dpkg removes it and leaves no file behind"
# Installed again for the host tests that use it.
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
    -i "$deb" >>"$work/dpkg.log" 2>&1
check $? "installed again for the host tests"

echo "== $failures failures"
[ $failures -eq 0 ]
