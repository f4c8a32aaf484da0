// SPDX-License-Identifier: GPL-2.0-or-later
// "Соединить" against a peer that never falls silent (a program writing flat out on a pty):
// the line brings it at its own speed, so the search goes through every port and ends in the
// console's own words, back to the menu and its keys.
#include <memory>
#include <string>

#include "stationcfg/connection.h"
#include "stationcfg/params.h"
#include "stationcfg/station_link.h"
#include "tests/stationcfg/link_fixture.h"
#include "tests/support/flooding_wire.h"

namespace {

using test::cp;
namespace sc = stationcfg;
using namespace test::at;

class connection_flood_test : public test::connection_test {};

TEST_F(connection_flood_test, a_peer_that_never_stops_sending_ends_in_not_found) {
  auto chatter = std::make_shared<test::flooding_wire::shared>();
  chatter->started = true;
  attach(1, std::make_unique<test::flooding_wire>(chatter));
  for (int com = 2; com <= 4; ++com) attach_scripted(com);
  auto& film = this->film();
  int64_t t0 = pc::now_us();
  search();

  EXPECT_EQ(sc::link_up, 0);
  EXPECT_EQ(sc::com_number, 0);
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(film.shown(text_row, probe_col, cp(sc::com_probe_label) + std::to_string(n)).size(), 1u) << n;
  EXPECT_EQ(film.shown(text_row, not_found_col, cp(sc::text_not_found)).size(), 1u);
  EXPECT_LT(pc::now_us() - t0, 60 * test::us_per_ms * 1000) << "the search is bounded";
  // The line brought no more than 4800 bit/s allow while COM1 was open.
  EXPECT_LE(double(chatter->taken), double(pc::now_us() - t0) / 1e6 * 480 + 16);
}

}  // namespace
