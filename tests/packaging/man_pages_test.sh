#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page of the source tree reads with man -l under the C locale (groff's ascii
# device) and under UTF-8 without a single warning, with its NAME section; the Russian words a
# page holds are shown as they are under UTF-8.
set -u
source_dir=${1:?usage: man_pages_test.sh SOURCE-DIR}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in "$source_dir"/man/*.1; do
    name=$(basename "$page" .1)
    russian=$(LC_ALL=C.UTF-8 grep -o -m 1 -P '\p{Cyrillic}{3,}' "$page" | head -n 1)
    for locale in C C.UTF-8; do
        text=$(LC_ALL=$locale MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=w -l "$page" 2>"$err") \
            || fail "$name.1 under $locale: man status $?"
        if [ -s "$err" ]; then fail "$name.1 under $locale warned: $(head -n 3 "$err")"; continue; fi
        case $text in *NAME*"$name"*) ;; *) fail "$name.1 under $locale: no NAME section naming $name"; continue ;; esac
        if [ "$locale" = C.UTF-8 ] && [ -n "$russian" ] && [[ $text != *"$russian"* ]]; then
            fail "$name.1 under $locale: '$russian' is not shown"
            continue
        fi
        echo "ok: $name.1 under $locale"
    done
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
