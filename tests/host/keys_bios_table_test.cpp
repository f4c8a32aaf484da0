// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's key decoder gives the PC BIOS's codes for the keys of the shared table, the
// ones the Windows console's keys are held to.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/keys_decoder.h"
#include "tests/support/bios_key_table.h"

namespace {

TEST(KeysBiosTable, XtermBytesGiveTheBiosCodes) {
  for (const auto& row : bios_keys::table) {
    host::key_decoder decoder;
    std::vector<uint16_t> out;
    decoder.feed(row.xterm, 0, out);
    decoder.expire(host::key_escape_delay_us, out);
    EXPECT_EQ(out, std::vector<uint16_t>{row.bios}) << row.what;
  }
}

}  // namespace
