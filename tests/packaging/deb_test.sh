#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The built Debian package, unpacked into a throw-away root: every program answers --version
# from where the package puts it (term as kirsa-term: the package installs no /usr/bin/term),
# every manual page reads with man -l under UTF-8 and under the C locale, the completion is one
# file where bash-completion looks and a link to it under each other command's name, the
# programs are stripped, and the copyright file gives the licence. Skips (status 77) when no
# package has been built (make deb).
set -u
source_dir=${1:?usage: deb_test.sh SOURCE-DIR}
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
deb=$(ls "$source_dir"/build-deb/kirsa-station_"${version}"_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    echo "no kirsa-station_${version} package in build-deb/ (make deb builds it): skipped"
    exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

completions=$root/usr/share/bash-completion/completions
completion_files=0
# Each command with the name its completion function goes by.
for entry in stationcfg:stationcfg kirsa-term:term stationsim:stationsim stationctl:stationctl; do
    command=${entry%%:*} function=_kirsa_${entry#*:}
    binary=$root/usr/bin/$command
    if [ ! -x "$binary" ]; then fail "$command: not in /usr/bin"; continue; fi
    out=$("$binary" --version 2>&1) || fail "$command --version: status $?"
    case $out in *"${entry#*:}"*) echo "ok: $out" ;; *) fail "$command --version printed: $out" ;; esac
    if readelf -S "$binary" | grep -q '\.debug_info'; then fail "$command: not stripped"; fi
    page=$root/usr/share/man/man1/$command.1.gz
    if [ ! -f "$page" ]; then fail "$command.1.gz: not in /usr/share/man/man1"; continue; fi
    # man's own warnings (groff's -ww) go to standard error: a page must have none, whether
    # man formats for UTF-8 or, under the C locale, for ASCII.
    for locale in C.UTF-8 C; do
        text=$(LC_ALL=$locale MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>"$root/man.err") \
            || fail "man -l $command.1.gz under $locale: status $?"
        if [ -s "$root/man.err" ]; then fail "man -l $command.1.gz under $locale warned: $(head -n 3 "$root/man.err")"; fi
        case $text in *NAME*"$command"*) echo "ok: man -l $command.1.gz under $locale" ;;
            *) fail "man -l $command.1.gz under $locale: no NAME section naming $command" ;; esac
    done
    completion=$completions/$command
    if [ -L "$completion" ]; then
        target=$(readlink "$completion")
        case $target in */*) fail "completion for $command: a link out of its directory ($target)" ;; esac
    elif [ -f "$completion" ]; then
        completion_files=$((completion_files + 1))
    fi
    # Loaded as bash-completion loads it for the command: sourced by the command's name.
    registered=$(bash --norc --noprofile -c '. "$1" && complete -p "$2"' _ "$completion" "$command" 2>/dev/null)
    if [[ $registered == "complete -F $function "* ]]; then
        echo "ok: completion for $command"
    else
        fail "no bash completion for $command"
    fi
done
if [ "$completion_files" != 1 ]; then fail "$completion_files completion files, not one with links to it"; fi
for generic in usr/bin/term usr/share/man/man1/term.1.gz usr/share/bash-completion/completions/term; do
    if [ -e "$root/$generic" ] || [ -L "$root/$generic" ]; then fail "/$generic: the package takes the generic name"; fi
done
copyright=$root/usr/share/doc/kirsa-station/copyright
if grep -q '^License: GPL-2+$' "$copyright" 2>/dev/null && grep -q '/usr/share/common-licenses/GPL-2' "$copyright"; then
    echo "ok: copyright gives GPL-2+ and the system's copy of the GPL-2"
else
    fail "/usr/share/doc/kirsa-station/copyright does not give GPL-2+ and /usr/share/common-licenses/GPL-2"
fi

# Whatever data files the source tree has under share/kirsa are in the package.
for data in "$source_dir"/share/kirsa/*; do
    [ -f "$data" ] || continue
    name=$(basename "$data")
    if cmp -s "$data" "$root/usr/share/kirsa/$name"; then echo "ok: /usr/share/kirsa/$name"
    else fail "/usr/share/kirsa/$name: missing or not the source's"; fi
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
