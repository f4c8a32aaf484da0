#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The emulated PC knows no operating system: every file under pc/ includes only headers of the
C++ standard library and pc/'s own files. Each other include is listed with its file and line.

Usage: pc_includes_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

# The C++ standard library's headers (C++20, and C++23's that a compiler may already have),
# the C library's among them only in their <c...> form.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem flat_map flat_set
format forward_list fstream functional future generator initializer_list iomanip ios iosfwd
iostream istream iterator latch limits list locale map mdspan memory memory_resource mutex new
numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span spanstream sstream stack stacktrace stdexcept
stdfloat stop_token streambuf string string_view strstream syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

# Includes let through for now, as (file, include) pairs, e.g. ("pc/x.h", "<poll.h>"). None:
# the check holds for every file.
KNOWN_EXCEPTIONS: set = set()

INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*(.*?)\s*(?://.*|/\*.*)?$')


def offences(source_dir: pathlib.Path):
    pc = source_dir / "pc"
    for path in sorted(p for p in pc.rglob("*") if p.is_file() and p.suffix in {".h", ".cpp", ".hpp", ".cc", ".inc"}):
        rel = path.relative_to(source_dir).as_posix()
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if target.startswith("<") and target.endswith(">") and target[1:-1] in STANDARD:
                continue
            if (target.startswith('"pc/') and target.endswith('"') and ".." not in target
                    and (source_dir / target[1:-1]).is_file()):
                continue
            if (rel, target) in KNOWN_EXCEPTIONS:
                continue
            yield f"{rel}:{number}: #include {target}"


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir = pathlib.Path(sys.argv[1])
    if not (source_dir / "pc").is_dir():
        print(f"{source_dir}: no pc/ folder", file=sys.stderr)
        return 2
    found = list(offences(source_dir))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) under pc/ of neither the C++ standard library nor pc/", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
