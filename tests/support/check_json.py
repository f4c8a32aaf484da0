#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks JSON lines against a JSON Schema, as a script reading a program's output would take them.

usage: check_json.py SCHEMA [DEFINITION] < lines

Standard input must be one JSON object per line, each line ended by a line feed, in UTF-8;
each object is checked against the schema's $defs/DEFINITION (the whole schema without one).
A duplicate key, NaN or Infinity, or a line that is not an object fails too. Exit status 0
when every line passes; 1 with one message per fault on standard error.
"""

import json
import sys

import jsonschema


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    duplicated = sorted({k for k in keys if keys.count(k) > 1})
    if duplicated:
        raise ValueError("duplicate keys: " + ", ".join(duplicated))
    return dict(pairs)


def no_constant(name):
    raise ValueError(name + " is not JSON")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        root = json.load(f)
    jsonschema.Draft202012Validator.check_schema(root)
    schema = root
    if len(sys.argv) == 3:
        if sys.argv[2] not in root.get("$defs", {}):
            print("no definition " + sys.argv[2], file=sys.stderr)
            return 2
        schema = {"$schema": root["$schema"], "$defs": root["$defs"], "$ref": "#/$defs/" + sys.argv[2]}
    validator = jsonschema.Draft202012Validator(schema)

    faults = []
    data = sys.stdin.buffer.read()
    if not data:
        faults.append("no JSON at all")
    elif not data.endswith(b"\n"):
        faults.append("the last line has no line feed")
    for number, line in enumerate(data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n"), 1):
        try:
            value = json.loads(line.decode("utf-8"), object_pairs_hook=no_duplicates, parse_constant=no_constant)
        except (UnicodeDecodeError, ValueError) as e:
            faults.append("line %d: %s: %r" % (number, e, line))
            continue
        if not isinstance(value, dict):
            faults.append("line %d: not an object: %r" % (number, line))
            continue
        for error in sorted(validator.iter_errors(value), key=lambda e: list(e.path)):
            where = "/".join(str(p) for p in error.absolute_path) or "(the object)"
            faults.append("line %d: %s: %s" % (number, where, error.message))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
