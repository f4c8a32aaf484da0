#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source file of the tree opens with the project's licence line: C++ and its headers,
# CMake, shell, Python, Makefiles, any script with a "#!" line, and the manual pages. The line
# is the first one, or the second after a "#!" line or a manual page's coding line. The files
# are the ones git knows (tracked, or new and not ignored); without git, every file outside
# the build trees.
set -u
source_dir=${1:?usage: spdx_test.sh SOURCE-DIR}
cd "$source_dir" || exit 1
licence='SPDX-License-Identifier: GPL-2.0-or-later'

list_files()
{
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -name .git -o -name 'build*' -o -name 'obj-*' -o -path ./debian/kirsa-station \
            -o -path ./debian/.debhelper \) -prune -o -type f -printf '%P\0'
    fi
}

failures=0 checked=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    first=$(head -n 1 -- "$file" | tr -d '\0')
    case $file in
        *.c|*.cc|*.cpp|*.h|*.hpp) mark="// $licence" ;;
        *.[1-8]) mark=".\\\" $licence" ;;
        CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.sh|*.bash|*.py|Makefile|*/Makefile|*.mk) mark="# $licence" ;;
        *) case $first in '#!'*) mark="# $licence" ;; *) continue ;; esac ;;
    esac
    checked=$((checked + 1))
    case $first in
        '#!'*|*'-*- coding:'*) line=$(sed -n 2p -- "$file"); where="line 2" ;;
        *) line=$first; where="line 1" ;;
    esac
    if [ "$line" != "$mark" ]; then
        echo "FAIL: $file: $where is not '$mark'"
        failures=$((failures + 1))
    fi
done < <(list_files)

if ((checked == 0)); then
    echo "FAIL: no source files found under $source_dir"
    exit 1
fi
if ((failures)); then
    echo "$failures of $checked source file(s) without the licence line"
    exit 1
fi
echo "ok: $checked source files open with the licence line"
