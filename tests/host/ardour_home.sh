# Sourced by the real-host tests in Ardour: finding Ardour, and a home of the test's own
# in which Ardour finds the bundle under test.

# Sets lua_bin and scanner. Skips (exit 77) only where the package cannot be had at all;
# fails where it could be installed and is not.
ardour_require() {
    lua_bin=$(command -v ardour7-lua || true)
    scanner=$(dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$' | head -n 1)
    if [ -z "$lua_bin" ] || [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
        local candidate
        candidate=$(apt-cache policy ardour 2>/dev/null | sed -n 's/^ *Candidate: *//p')
        if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
            echo "SKIPPED: Ardour 7 is not installed and this machine's package sources offer no \"ardour\" package, so the real-host test cannot run here"
            exit 77
        fi
        echo "FAIL Ardour $candidate can be installed here but is not (no ardour7-lua or ardour-vst3-scanner): run scripts/setup"
        exit 1
    fi
}

# ardour_home WORK BUNDLE FORMAT: Ardour's configuration, plug-in cache and scan log go
# to WORK/home, where the bundle is installed for FORMAT (vst3 or lv2). Sets installed
# (the bundle's copy) and core (the LV2 core description, empty where absent).
ardour_home() {
    export HOME=$1/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
    mkdir -p "$HOME/.$3"
    cp -r "$2" "$HOME/.$3/"
    installed=$HOME/.$3/$(basename "$2")
    export LV2_PATH=$HOME/.lv2
    # The LV2 core description names the plug-in classes; without it a host lists every
    # LV2 plug-in as a plain "Plugin". Debian's lv2-dev ships it.
    core=$(dpkg -L lv2-dev 2>/dev/null | grep '/core\.lv2$' | head -n 1)
    [ "$3" = lv2 ] && [ -n "$core" ] && ln -s "$core" "$HOME/.lv2/"
    # Ardour reads a cache entry only when it is newer than the module, in whole seconds.
    find "$installed" -exec touch -h -d '1 minute ago' {} +
}
