// SPDX-License-Identifier: GPL-2.0-or-later
// A machine with UARTs on COM1 and COM2 (scripted peers) for term's tests; term's state is put
// back after each test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/power.h"
#include "pc/uart.h"
#include "term/state.h"
#include "tests/support/machine_fixture.h"

namespace test {

class term_test : public machine_test {
 protected:
  void SetUp() override { power(3); }
  void TearDown() override {
    term::reset_state();
    machine_test::TearDown();
  }
  // A fresh machine in the given video mode, with both ports.
  void power(int video_mode) {
    pc::power_on(virtual_machine(video_mode));
    pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
    com1 = std::make_shared<scripted_wire::shared>();
    com2 = std::make_shared<scripted_wire::shared>();
    pc::attach_uart(0x3F8, 4, pc::uart_kind::u16550, std::make_unique<scripted_wire>(com1));
    pc::attach_uart(0x2F8, 3, pc::uart_kind::u16550, std::make_unique<scripted_wire>(com2));
  }
  static int start(std::vector<std::string> args) {
    args.insert(args.begin(), "term");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    return term::start_term(int(argv.size()), argv.data());
  }
  // Screen text of a row without trailing blanks.
  static std::string row(int r) {
    std::string s = pc::screen_text(r, 0, 80);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  std::shared_ptr<scripted_wire::shared> com1, com2;
};

}  // namespace test
