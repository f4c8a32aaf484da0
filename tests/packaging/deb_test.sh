#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The built Debian package, unpacked into a throw-away root: every program answers --version
# from where the package puts it, every manual page reads with man -l, the completion is where
# bash-completion looks, and the programs are stripped. Skips (status 77) when no package has
# been built (make deb).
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

for program in stationcfg term stationsim stationctl; do
    binary=$root/usr/bin/$program
    if [ ! -x "$binary" ]; then fail "$program: not in /usr/bin"; continue; fi
    out=$("$binary" --version 2>&1) || fail "$program --version: status $?"
    case $out in *"$program"*) echo "ok: $out" ;; *) fail "$program --version printed: $out" ;; esac
    if readelf -S "$binary" | grep -q '\.debug_info'; then fail "$program: not stripped"; fi
    page=$root/usr/share/man/man1/$program.1.gz
    if [ ! -f "$page" ]; then fail "$program.1.gz: not in /usr/share/man/man1"; continue; fi
    # man's own warnings (groff's -ww) go to standard error: a page must have none.
    text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>"$root/man.err") \
        || fail "man -l $program.1.gz: status $?"
    if [ -s "$root/man.err" ]; then fail "man -l $program.1.gz warned: $(cat "$root/man.err")"; fi
    case $text in *NAME*"$program"*) echo "ok: man -l $program.1.gz" ;;
        *) fail "man -l $program.1.gz: no NAME section naming $program" ;; esac
    completion=$root/usr/share/bash-completion/completions/$program
    if [ -f "$completion" ] && grep -q "complete -F _kirsa_$program $program" "$completion"; then
        echo "ok: completion for $program"
    else
        fail "no bash completion for $program"
    fi
done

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
