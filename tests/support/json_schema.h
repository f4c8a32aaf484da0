// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl's JSON checked against its published schema (share/kirsa/stationctl-1.schema.json)
// by an implementation nobody here wrote: Debian's python3-jsonschema, through
// tests/support/check_json.py.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

// Whether text is JSON lines, one object a line, each matching the schema's definition
// (report, change, dry_run, fleet_station, audit); the failure message holds the validator's
// words and the text.
::testing::AssertionResult matches_schema(const std::string& text, const std::string& definition);

}  // namespace test
