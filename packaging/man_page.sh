#!/bin/sh
# Writes the manual page of ostinaro from the texts the program itself prints:
#   man_page.sh OSTINARO OUT.1
# The overview (`ostinaro --help`) gives the name line and the description, each
# command named there gets a section with its `ostinaro help COMMAND` text, and
# `ostinaro --version` gives the version, so that the page and the program cannot
# disagree. The texts are laid out for a terminal already: they are kept as they are.
set -eu
ostinaro=$1
out=$2

overview=$("$ostinaro" --help)
version=$("$ostinaro" --version)
commands=$(printf '%s\n' "$overview" | sed -n '/^commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "man_page.sh: $ostinaro --help names no command" >&2; exit 1; }

# Text as roff prints it: backslashes and minus signs escaped, no line read as a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"; }

{
    printf '.TH OSTINARO 1 "" "%s" "User Commands"\n' "$version"
    echo '.SH NAME'
    printf '%s\n' "$overview" | head -n 1 | sed 's/^ostinaro: */ostinaro - /; s/\.$//' | roff
    echo '.SH SYNOPSIS'
    echo '.B ostinaro'
    echo '.I COMMAND'
    echo '.RI [ ARGS ]'
    echo '.br'
    echo '.B ostinaro help'
    echo '.RI [ COMMAND ]'
    echo '.br'
    echo '.B ostinaro \-\-help'
    echo '.br'
    echo '.B ostinaro \-\-version'
    echo '.SH DESCRIPTION'
    echo '.nf'
    printf '%s\n' "$overview" | tail -n +3 | roff
    echo '.fi'
    echo '.SH COMMANDS'
    for command in $commands; do
        printf '.SS %s\n' "$command"
        echo '.nf'
        "$ostinaro" help "$command" | roff
        echo '.fi'
    done
    echo '.SH SEE ALSO'
    echo '.BR TrevolaOstinaro (1)'
} >"$out.tmp"
mv "$out.tmp" "$out"
