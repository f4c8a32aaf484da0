// SPDX-License-Identifier: GPL-2.0-or-later
// A headless machine with the window kit started on it.
#pragma once

#include <string>

#include "pc/cp866.h"
#include "tests/support/machine_fixture.h"
#include "winkit/winkit.h"

namespace test {

class kit_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    winkit::init_screen();
  }
};

// Runs a kit loop that never ends by itself until it waits for a key nobody scripted.
template <class F>
void run_until_keys_run_out(F fn) {
  EXPECT_THROW(fn(), pc::stuck);
}

inline std::string text_at(int row, int col, int count) { return pc::screen_text(row, col, count); }

}  // namespace test
