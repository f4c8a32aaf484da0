// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the console's tests on a headless machine.
#pragma once

#include <string>
#include <string_view>

#include "pc/cp866.h"
#include "pc/power.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "tests/support/machine_fixture.h"
#include "winkit/winkit.h"

namespace test {

// A fresh headless machine within a test, whose exits throw as the fixture's do.
inline void restart_machine() {
  pc::power_on(virtual_machine());
  pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
}

// The console keeps its copy of the DOS screen to its end; a test ends it earlier.
inline void drop_saved_screen() {
  pc::far_free(stationcfg::saved_screen);
  stationcfg::saved_screen = nullptr;
}

// Runs the console until it ends (its exit code) or waits for a key nobody scripted (-1).
inline int run_console() {
  drop_saved_screen();
  int result = -1;
  try {
    stationcfg::console_main();
  } catch (const pc::stuck&) {
    result = -1;
  } catch (const pc::program_exit& e) {
    result = e.code;
  }
  drop_saved_screen();
  return result;
}

// A headless machine that lets go of the console's screen copy at the end.
class console_test : public machine_test {
 protected:
  void SetUp() override {
    drop_saved_screen();
    machine_test::SetUp();
  }
  void TearDown() override {
    drop_saved_screen();
    machine_test::TearDown();
  }
};

// The key code of a letter typed on the keyboard (code page 866 in the low byte).
template <size_t N>
consteval uint16_t key_of(const char (&utf8)[N]) {
  return uint8_t(pc::cp866(utf8)[0]);
}

inline std::string cp(std::string_view s) { return std::string(s); }

}  // namespace test
