// SPDX-License-Identifier: GPL-2.0-or-later
// Once an exchange that carried the password is over, no copy of it is left in the console's
// reply buffer, the driver's rings or the UART's FIFOs: each is scanned byte by byte after
// the password was entered (then after "Разъединить"), after АОН was switched (which unlocks
// the restarted station again) and after the password was changed.
#include <functional>
#include <string>
#include <string_view>

#include "serial/serial.h"
#include "tests/stationcfg/runner_fixture.h"

namespace {

namespace sc = stationcfg;
namespace keys = winkit::keys;

constexpr const char* secret = "Qz7xKw";
constexpr const char* new_secret = "Jv4pRm";

// Whether memory holds text, its characters stride bytes apart (1 for a byte array, the size
// of a received character's record for the UART's receive FIFO).
bool holds(const void* memory, size_t size, std::string_view text, size_t stride) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (size_t start = 0; start + (text.size() - 1) * stride < size; ++start) {
    size_t i = 0;
    while (i < text.size() && bytes[start + i * stride] == static_cast<unsigned char>(text[i])) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

class secrets_test : public test::command_test {
 protected:
  // Where the password may be left behind; empty when it is nowhere.
  std::string where(std::string_view text) const {
    std::string out;
    if (holds(sc::reply_buf, sizeof sc::reply_buf, text, 1)) out += "[the reply buffer] ";
    if (rx_buf && holds(rx_buf, ring_size, text, 1)) out += "[the receive ring] ";
    if (tx_buf && holds(tx_buf, ring_size, text, 1)) out += "[the transmit ring] ";
    const pc::uart* u = uarts[test::station_com - 1];
    if (holds(u, sizeof *u, text, 1) || holds(u, sizeof *u, text, sizeof(pc::rx_char))) out += "[the UART] ";
    return out;
  }
  void enter(const std::string& password) {
    type(password);
    type({keys::enter});
    sc::enter_password();
    pc::safe_point();
  }
};

TEST_F(secrets_test, no_copy_of_the_password_is_left_after_its_exchanges) {
  connect_station(std::string("password=") + secret);
  enter(secret);
  ASSERT_EQ(sc::unlocked, 1);
  EXPECT_EQ(where(secret), "") << "after the password";

  sc::toggle_aon();
  ASSERT_EQ(sc::unlocked, 1);
  EXPECT_EQ(where(secret), "") << "after the АОН switch and its unlock";

  type(new_secret);
  type({keys::enter});
  sc::change_password();
  EXPECT_EQ(where(secret), "") << "after the change";
  EXPECT_EQ(where(new_secret), "") << "after the change";

  sc::release_station();
  EXPECT_EQ(where(secret), "") << "after Разъединить";
  EXPECT_EQ(where(new_secret), "") << "after Разъединить";
}

}  // namespace
