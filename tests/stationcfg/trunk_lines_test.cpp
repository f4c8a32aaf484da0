// SPDX-License-Identifier: GPL-2.0-or-later
// The trunk commands: field contents to the eleven lines, byte for byte; the refusals with their
// notices and waits; the dialogs; the trunk table.
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "stationcfg/trunk_commands.h"
#include "tests/stationcfg/runner_fixture.h"

namespace {

using test::cp;
using test::lines_of;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;
namespace keys = winkit::keys;

class trunk_test : public test::command_test {
 protected:
  // Types the fields of a dialog, each ended by Enter.
  static void type_fields(const std::vector<std::string>& fields) {
    for (const auto& f : fields) {
      type(f);
      type({keys::enter});
    }
  }
};

using pairs = std::vector<std::pair<int, int>>;

// The eleven lines of a run whose position lines carry these pairs.
std::vector<std::string> run_lines(const pairs& p) {
  std::vector<std::string> out{sc::cmd_pct_a};
  for (auto [a, b] : p) out.push_back("AT%C" + std::to_string(a) + "%C" + std::to_string(b) + "\n\r");
  out.push_back(sc::cmd_quote_h);
  out.push_back(sc::cmd_report);
  return out;
}

const pairs zeros4 = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
pairs join(pairs a, const pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(trunk_test, the_lines_of_a_whole_trunk) {
  struct {
    std::string typed;
    pairs expected;
  } cases[] = {
      {"1", join({{92, 94}, {96, 98}, {100, 102}, {104, 106}}, zeros4)},
      {"22", join({{452, 454}, {456, 458}, {460, 462}, {464, 466}}, zeros4)},
      {" 7", join({{196, 198}, {200, 202}, {204, 206}, {208, 210}}, zeros4)},
      {"7 ", join({{196, 198}, {200, 202}, {204, 206}, {208, 210}}, zeros4)},
      {"13", join({{300, 302}, {304, 306}, {308, 310}, {312, 314}}, zeros4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + c.typed + '"');
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    type_fields({c.typed});
    sc::change_trunk();
    EXPECT_EQ(lines_of(peer->sent_text()), run_lines(c.expected));
  }
  EXPECT_EQ(run_lines({{92, 94}})[1], "AT%C92%C94\n\r");
}

TEST_F(trunk_test, the_lines_of_part_of_a_trunk) {
  struct {
    std::vector<std::string> typed;  // trunk, start, count
    pairs expected;
  } cases[] = {
      // Counted from position 0: position s gets trunk_base + 4s.
      {{"1", "2", "3"}, {{0, 0}, {100, 102}, {104, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {{"1", "8", "8"}, join(zeros4, {{124, 126}, {128, 130}, {132, 134}, {136, 138}})},
      {{"22", "15", "1"}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 512}}},
      {{"1", "0", "8"}, join({{92, 94}, {96, 98}, {100, 102}, {104, 106}}, zeros4)},
      {{" 5", " 1", "2"}, {{0, 168}, {170, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {{"5 ", "", "1"}, {{164, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    type_fields(c.typed);
    sc::change_trunk_part();
    EXPECT_EQ(lines_of(peer->sent_text()), run_lines(c.expected));
  }
}

TEST_F(trunk_test, refused_fields_send_nothing) {
  struct {
    void (*handler)();
    std::vector<std::string> typed;
    std::string_view notice;
  } cases[] = {
      {sc::change_trunk, {"0"}, t::bad_trunk},
      {sc::change_trunk, {"23"}, t::bad_trunk},
      {sc::change_trunk, {""}, t::bad_trunk},
      {sc::change_trunk, {"99"}, t::bad_trunk},
      {sc::change_trunk_part, {"1", "9", "8"}, t::bad_parameters},  // s + n = 17
      {sc::change_trunk_part, {"1", "0", "0"}, t::bad_parameters},
      {sc::change_trunk_part, {"1", "0", ""}, t::bad_parameters},
      {sc::change_trunk_part, {"0", "0", "1"}, t::bad_parameters},
      {sc::change_trunk_part, {"", "0", "1"}, t::bad_parameters},
      {sc::change_trunk_part, {"23", "0", "1"}, t::bad_parameters},
      {sc::change_trunk_part, {"1", "16", "1"}, t::bad_parameters},
      {sc::change_trunk_part, {"1", "0", "9"}, t::bad_parameters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    auto& film = this->film();
    int beeps = pc::beep_count();
    type_fields(c.typed);
    c.handler();
    pc::safe_point();
    EXPECT_TRUE(peer->sent_bytes.empty());
    auto shown = test::notice_ms(film, sc::notice_box, c.notice);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0], 600);
    EXPECT_LE(shown[0], 660);
    EXPECT_EQ(pc::beep_count(), beeps);
    auto at = test::centred(sc::notice_box, 1, c.notice);
    test::expect_window(*film.first_showing(at.row, at.col, c.notice), sc::notice_box, true, 0x1B, "notice");
  }
}

TEST_F(trunk_test, the_dialogs) {
  struct {
    void (*handler)();
    winkit::rect box;
    std::vector<std::pair<int, std::string_view>> prompts;
    std::vector<std::pair<int, int>> fields;  // window row, column
  } cases[] = {
      {sc::change_trunk, {10, 25, 16, 51}, {{0, t::enter_trunk}, {1, t::trunk_range}}, {{3, 10}}},
      {sc::change_trunk_part,
       {7, 20, 21, 60},
       {{0, t::enter_trunk}, {1, t::trunk_range}, {4, t::enter_start}, {5, t::start_range}, {8, t::enter_count},
        {9, t::count_range}},
       {{3, 16}, {7, 16}, {11, 16}}},
  };
  for (const auto& c : cases) {
    restart();
    connect_scripted(answer_ok);
    sc::unlocked = 1;
    auto& film = this->film();
    type_fields(std::vector<std::string>(c.fields.size(), "9"));
    c.handler();
    pc::safe_point();
    auto first = test::centred(c.box, c.prompts[0].first, c.prompts[0].second);
    const auto* f = film.first_showing(first.row, first.col, c.prompts[0].second);
    ASSERT_NE(f, nullptr);
    test::expect_window(*f, c.box, true, 0x1B, "dialog");
    for (auto [row, text] : c.prompts) {
      auto at = test::centred(c.box, row, text);
      EXPECT_EQ(f->text(at.row, at.col, int(text.size())), cp(text)) << row;
      EXPECT_EQ(f->attr(at.row, at.col), 0x1F);
    }
    for (size_t i = 0; i < c.fields.size(); ++i) {
      int row = c.box.top + 1 + c.fields[i].first, col = c.box.left + 1 + c.fields[i].second;
      EXPECT_EQ(f->attr(row, col), i == 0 ? 0x7F : 0x7A) << "field " << i;
      EXPECT_NE(film.first_showing(row, col, "9"), nullptr) << "typed into field " << i;
    }
  }
}

TEST_F(trunk_test, the_station_reports_its_new_channels) {
  connect_station();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_EQ(sc::unlocked, 1);
  type_fields({"2"});
  sc::change_trunk();
  for (int p = 0; p < 16; ++p)
    EXPECT_EQ(std::string(sc::param_table[19 + p]), std::to_string(p < 8 ? 108 + 2 * p : 0)) << "Канал " << p;
  type_fields({"3", "4", "2"});
  sc::change_trunk_part();
  for (int p = 0; p < 16; ++p)
    EXPECT_EQ(std::string(sc::param_table[19 + p]), std::to_string(p == 4 || p == 5 ? 124 + 8 + 2 * p : 0))
        << "Канал " << p;
}

TEST_F(trunk_test, the_trunk_table) {
  EXPECT_EQ(sc::trunk_base[1], 92);
  EXPECT_EQ(sc::trunk_base[22], 452);
  for (int tr = 2; tr <= 22; ++tr) {
    int step = (tr - 1 == 4 || tr - 1 == 12 || tr - 1 == 20) ? 24 : 16;
    EXPECT_EQ(sc::trunk_base[size_t(tr)] - sc::trunk_base[size_t(tr - 1)], step) << "after trunk " << tr - 1;
  }
}

}  // namespace
