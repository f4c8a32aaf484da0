// SPDX-License-Identifier: GPL-2.0-or-later
// The writer's output played into a terminal emulator (libvterm): every cell's glyph and
// colours and the cursor must come out as the video memory has them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/display_writer.h"
#include "pc/cp866.h"
#include "pc/screen.h"
#include "tests/host/terminal_sgr.h"

namespace {

constexpr int rows = pc::screen_rows, cols = pc::screen_cols;
using page = std::array<pc::cell, rows * cols>;

class emulator {
 public:
  emulator(int height, int width) : height_(height), width_(width) {
    vt_ = vterm_new(height, width);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<emulator*>(user)->cursor_visible_ = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~emulator() { vterm_free(vt_); }
  emulator(const emulator&) = delete;
  emulator& operator=(const emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursor_visible() const { return cursor_visible_; }
  int height() const { return height_; }
  int width() const { return width_; }

 private:
  int height_, width_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

// A colour as the terminal holds it: its default, a palette index or RGB.
struct colour {
  enum { default_colour, indexed, direct } kind = default_colour;
  int index = 0;
  int r = 0, g = 0, b = 0;
  bool operator==(const colour&) const = default;
};

colour colour_of(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return {colour::indexed, c.indexed.idx};
  return {colour::direct, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
}

std::string describe(const colour& c) {
  if (c.kind == colour::default_colour) return "default";
  if (c.kind == colour::indexed) return "index " + std::to_string(c.index);
  return "rgb " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The IBM VGA's palette, by BIOS colour number.
constexpr int vga_rgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

// xterm's 256-colour palette above the first 16: the 6x6x6 cube, then 24 greys.
std::array<int, 3> xterm_rgb(int index) {
  if (index >= 232) {
    int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  auto level = [](int n) { return n == 0 ? 0 : 55 + 40 * n; };
  int i = index - 16;
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

int nearest_xterm_entry(const int (&want)[3]) {
  int best = -1;
  long best_distance = 0;
  for (int i = 16; i < 256; ++i) {
    auto c = xterm_rgb(i);
    long d = 0;
    for (int k = 0; k < 3; ++k) d += long(c[size_t(k)] - want[k]) * (c[size_t(k)] - want[k]);
    if (best < 0 || d < best_distance) best = i, best_distance = d;
  }
  return best;
}

// What a cell must look like, worked out from the PC's rules (BIOS blue=1, red=4; ANSI red=1,
// blue=4), independently of the writer's tables.
struct look {
  uint32_t ch;
  colour fg, bg;
  bool bold, blink, underline, reverse;
};

constexpr int ansi_of_bios[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// BIOS colour bios (0-15) as the terminal of depth shows it.
colour expected_colour(int bios, host::colour_depth depth) {
  switch (depth) {
    case host::colour_depth::none:
      return {};
    case host::colour_depth::eight:
      return {colour::indexed, ansi_of_bios[bios & 7]};
    case host::colour_depth::sixteen:
      return {colour::indexed, ansi_of_bios[bios & 7] + (bios & 8)};
    case host::colour_depth::palette256:
      return {colour::indexed, nearest_xterm_entry(vga_rgb[bios])};
    case host::colour_depth::direct:
      return {colour::direct, 0, vga_rgb[bios][0], vga_rgb[bios][1], vga_rgb[bios][2]};
  }
  return {};
}

look expected_look(const pc::cell& c, bool mono, host::colour_depth depth) {
  using host::colour_depth;
  look l{};
  l.ch = c.ch == 0 ? U' ' : pc::cp866_unicode[c.ch];
  bool bright = c.attr & 0x08;
  bool bold_for_bright = depth == colour_depth::eight || depth == colour_depth::none;
  l.blink = c.attr & 0x80;
  int fg, bg;
  if (mono || depth == colour_depth::none) {
    int kind = c.attr & 0x77;
    bool colourless = depth == colour_depth::none;
    if (kind == 0x00) {  // invisible: black on black, or blank without colours
      if (colourless) return look{U' ', {}, {}, false, false, false, false};
      return look{l.ch, expected_colour(0, depth), expected_colour(0, depth), false, false, false, false};
    }
    if (kind == 0x70) {  // reverse video: black on grey
      if (colourless) return look{l.ch, {}, {}, false, l.blink, false, true};
      return look{l.ch, expected_colour(0, depth), expected_colour(7, depth), false, l.blink, false, false};
    }
    fg = 7;
    bg = 0;
    l.underline = kind == 0x01;
  } else {
    fg = c.attr & 7;
    bg = (c.attr >> 4) & 7;
  }
  l.bold = bright && bold_for_bright;
  l.fg = expected_colour(fg + (bright && !bold_for_bright ? 8 : 0), depth);
  l.bg = expected_colour(bg, depth);
  return l;
}

// Compare every cell and the cursor; returns the number of differences (and reports a few).
int compare(const emulator& em, const page& p, const pc::cursor_state& cursor, bool mono, host::colour_depth depth,
            const std::string& what) {
  int faults = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      look want = expected_look(p[size_t(r * cols + c)], mono, depth);
      VTermScreenCell got = em.cell(r, c);
      uint32_t ch = got.chars[0] ? got.chars[0] : U' ';
      colour fg = colour_of(got.fg, false), bg = colour_of(got.bg, true);
      bool same = ch == want.ch && got.width == 1 && fg == want.fg && bg == want.bg &&
                  bool(got.attrs.bold) == want.bold && bool(got.attrs.blink) == want.blink &&
                  bool(got.attrs.underline) == want.underline && bool(got.attrs.reverse) == want.reverse;
      if (!same && ++faults <= 5)
        ADD_FAILURE() << what << ": cell " << r << "," << c << " byte " << int(p[size_t(r * cols + c)].ch)
                      << " attr " << int(p[size_t(r * cols + c)].attr) << ": got U+" << std::hex << ch << std::dec
                      << " fg " << describe(fg) << " bg " << describe(bg) << " bold " << got.attrs.bold << " blink "
                      << got.attrs.blink << " underline " << got.attrs.underline << " reverse " << got.attrs.reverse
                      << "; want U+" << std::hex << want.ch << std::dec << " fg " << describe(want.fg) << " bg "
                      << describe(want.bg) << " bold " << want.bold << " blink " << want.blink << " underline "
                      << want.underline << " reverse " << want.reverse;
    }
  // Outside the page the terminal stays blank.
  for (int r = 0; r < em.height(); ++r)
    for (int c = r < rows ? cols : 0; c < em.width(); ++c)
      if (em.cell(r, c).chars[0] != 0 && em.cell(r, c).chars[0] != U' ' && ++faults <= 5)
        ADD_FAILURE() << what << ": something drawn outside the page at " << r << "," << c;
  if (em.cursor_visible() != cursor.visible()) {
    ++faults;
    ADD_FAILURE() << what << ": cursor visibility";
  }
  // A hidden cursor waits at the top left, where a terminal that shrinks need not scroll to keep
  // it in view (xterm would scroll the page's top rows into the user's scrollback).
  int want_row = cursor.visible() ? cursor.row : 0, want_col = cursor.visible() ? cursor.col : 0;
  if (em.cursor().row != want_row || em.cursor().col != want_col) {
    ++faults;
    ADD_FAILURE() << what << ": cursor at " << em.cursor().row << "," << em.cursor().col << ", want " << want_row
                  << "," << want_col << (cursor.visible() ? "" : " (hidden)");
  }
  return faults;
}

// A small deterministic generator, so that failures repeat.
struct lcg {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u, state >> 8; }
  int below(int n) { return int(next() % uint32_t(n)); }
};

page every_glyph_and_attribute() {
  page p;
  for (int i = 0; i < rows * cols; ++i) p[size_t(i)] = pc::cell{uint8_t(i), uint8_t(i * 7 + i / 256)};
  return p;
}

pc::cursor_state cursor_at(int row, int col, bool visible = true) {
  pc::cursor_state c;
  c.row = row;
  c.col = col;
  if (!visible) c.shape_start = 0x20;
  return c;
}

struct render_mode {
  bool mono;
  host::colour_depth depth;
  const char* name;
};
const render_mode modes[] = {
    {false, host::colour_depth::direct, "direct colour"},
    {false, host::colour_depth::palette256, "256 colours"},
    {false, host::colour_depth::sixteen, "16 colours"},
    {false, host::colour_depth::eight, "8 colours"},
    {false, host::colour_depth::none, "no colours"},
    {true, host::colour_depth::direct, "monochrome, direct colour"},
    {true, host::colour_depth::palette256, "monochrome, 256 colours"},
    {true, host::colour_depth::sixteen, "monochrome"},
    {true, host::colour_depth::eight, "monochrome, 8 colours"},
    {true, host::colour_depth::none, "monochrome, no colours"},
};

TEST(terminal_render, every_glyph_and_attribute_round_trips) {
  for (const auto& m : modes)
    for (auto [height, width] : {std::pair{25, 80}, std::pair{30, 100}}) {
      emulator em(height, width);
      host::display_writer w(m.depth);
      page p = every_glyph_and_attribute();
      auto cur = cursor_at(12, 40);
      std::string out;
      w.render(p.data(), cur, m.mono, out);
      em.feed(out);
      EXPECT_EQ(compare(em, p, cur, m.mono, m.depth, m.name), 0) << m.name << " " << height << "x" << width;
    }
}

// Random edits of the kinds programs make (single cells, filled boxes, text runs, attribute
// changes, cursor moves and hiding), each followed by an incremental render.
TEST(terminal_render, partial_updates_round_trip) {
  for (const auto& m : modes) {
    emulator em(25, 80);
    host::display_writer w(m.depth);
    page p;
    for (auto& c : p) c = pc::cell{0xB0, 0x17};
    auto cur = cursor_at(0, 0);
    std::string out;
    w.render(p.data(), cur, m.mono, out);
    em.feed(out);
    lcg rng{12345};
    for (int step = 0; step < 400; ++step) {
      switch (rng.below(5)) {
        case 0:  // scattered cells
          for (int k = rng.below(6); k >= 0; --k)
            p[size_t(rng.below(rows * cols))] = pc::cell{uint8_t(rng.below(256)), uint8_t(rng.below(256))};
          break;
        case 1: {  // a box
          int r0 = rng.below(rows), c0 = rng.below(cols);
          int r1 = std::min(rows - 1, r0 + rng.below(8)), c1 = std::min(cols - 1, c0 + rng.below(30));
          pc::cell fill{uint8_t(rng.below(256)), uint8_t(rng.below(256))};
          for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) p[size_t(r * cols + c)] = fill;
          break;
        }
        case 2: {  // a text run in one attribute, up to the right margin
          int r = rng.below(rows), c0 = rng.below(cols);
          uint8_t attr = uint8_t(rng.below(256));
          for (int c = c0; c < cols && c < c0 + 40; ++c) p[size_t(r * cols + c)] = pc::cell{uint8_t('A' + c % 26), attr};
          break;
        }
        case 3: {  // attributes only: a shadow
          int r = rng.below(rows);
          for (int c = rng.below(cols); c < cols; c += 1 + rng.below(3)) p[size_t(r * cols + c)].attr = 0x08;
          break;
        }
        default:
          cur = cursor_at(rng.below(rows), rng.below(cols), rng.below(4) != 0);
      }
      out.clear();
      w.render(p.data(), cur, m.mono, out);
      em.feed(out);
      ASSERT_EQ(compare(em, p, cur, m.mono, m.depth, std::string(m.name) + " step " + std::to_string(step)), 0);
      ASSERT_TRUE(w.up_to_date(p.data(), cur, m.mono));
    }
  }
}

TEST(terminal_render, the_last_cell_of_the_page_does_not_scroll) {
  emulator em(25, 80);
  host::display_writer w(host::colour_depth::sixteen);
  page p = every_glyph_and_attribute();
  auto cur = cursor_at(0, 0, false);
  std::string out;
  w.render(p.data(), cur, false, out);
  p[rows * cols - 1] = pc::cell{'Z', 0x4F};
  p[rows * cols - 2] = pc::cell{'Y', 0x4F};
  p[0] = pc::cell{'A', 0x1F};
  w.render(p.data(), cur, false, out);
  em.feed(out);
  EXPECT_EQ(compare(em, p, cur, false, host::colour_depth::sixteen, "last cell"), 0);
}

TEST(terminal_render, only_the_difference_is_sent) {
  host::display_writer w(host::colour_depth::sixteen);
  page p;
  for (auto& c : p) c = pc::cell{' ', 0x1F};
  auto cur = cursor_at(5, 5);
  std::string out;
  w.render(p.data(), cur, false, out);

  out.clear();
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "") << "nothing changed";

  out.clear();
  p[size_t(12 * cols + 40)].ch = 'x';
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "\x1b[13;41Hx\x1b[6;6H") << "one cell: a move, the glyph, the cursor back";

  out.clear();
  for (int c = 10; c < 20; ++c) p[size_t(3 * cols + c)] = pc::cell{uint8_t('a' + c - 10), 0x1F};
  p[size_t(3 * cols + 15)].attr = 0x1E;
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "\x1b[4;11Habcde\x1b[93mf\x1b[97mghij\x1b[6;6H") << "SGR only where the pen changes";

  out.clear();
  p[size_t(7 * cols + 2)].ch = '1';
  p[size_t(7 * cols + 4)].ch = '2';   // one unchanged cell between: cheaper to rewrite it
  p[size_t(7 * cols + 60)].ch = '3';  // a long gap: cheaper to move
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "\x1b[8;3H1 2\x1b[55C3\x1b[6;6H");

  out.clear();
  cur = cursor_at(5, 5, false);
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "\x1b[?25l\x1b[H") << "hiding the cursor, which waits at the top left";

  out.clear();
  p[size_t(24 * cols + 70)].ch = 'z';
  w.render(p.data(), cur, false, out);
  EXPECT_EQ(out, "\x1b[25;71Hz\x1b[H") << "a hidden cursor goes back to the top left after a change";
}

// A 26x5 double-bordered window with its shadow opening over a full screen of text, in every
// colour depth.
TEST(terminal_render, a_small_window_opens_in_under_a_kilobyte) {
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    host::display_writer w(m.depth);
    page p;
    for (int i = 0; i < rows * cols; ++i) p[size_t(i)] = pc::cell{uint8_t("Parameter value 0123456789 "[i % 27]), 0x1B};
    auto cur = cursor_at(0, 0, false);
    std::string out;
    w.render(p.data(), cur, m.mono, out);
    out.clear();
    constexpr auto frame = pc::cp866("╔═╗║ ║╚═╝");
    const int top = 10, left = 27, height = 5, width = 26;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        int kind_r = r == 0 ? 0 : r == height - 1 ? 2 : 1, kind_c = c == 0 ? 0 : c == width - 1 ? 2 : 1;
        p[size_t((top + r) * cols + left + c)] = pc::cell{uint8_t(frame[size_t(kind_r * 3 + kind_c)]), 0x4F};
      }
    for (int r = 1; r <= height; ++r)
      for (int c = r == height ? 2 : width; c < width + 2; ++c) p[size_t((top + r) * cols + left + c)].attr = 0x08;
    w.render(p.data(), cur, m.mono, out);
    EXPECT_LT(out.size(), 1024u);
    emulator em(25, 80);
    host::display_writer fresh(m.depth);
    std::string all;
    fresh.render(p.data(), cur, m.mono, all);
    em.feed(all);
    EXPECT_EQ(compare(em, p, cur, m.mono, m.depth, "window"), 0);
  }
}

// The values (light cyan on cyan) and the field being typed in (white on light grey) in the
// VGA's own colours where the terminal takes RGB, in its nearest 256-colour entries, or in the
// palette indexes; without colours, intensity alone.
TEST(terminal_render, the_colours_are_the_vgas_where_the_terminal_can_show_them) {
  struct {
    host::colour_depth depth;
    std::string value, field;
  } cases[] = {
      {host::colour_depth::direct, "\x1b[0;38;2;85;255;255;48;2;0;170;170m", "\x1b[38;2;255;255;255;48;2;170;170;170m"},
      {host::colour_depth::palette256, "\x1b[0;38;5;87;48;5;37m", "\x1b[38;5;231;48;5;248m"},
      {host::colour_depth::sixteen, "\x1b[0;96;46m", "\x1b[97;47m"},
      {host::colour_depth::eight, "\x1b[0;36;46;1m", "\x1b[37;47m"},
      {host::colour_depth::none, "\x1b[0;1m", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.depth));
    host::display_writer w(c.depth);
    page p;
    for (auto& cell : p) cell = pc::cell{' ', 0x7F};
    for (int col = 0; col < 3; ++col) p[size_t(col)] = pc::cell{'1', 0x3B};
    std::string out;
    w.render(p.data(), cursor_at(0, 0, false), false, out);
    std::string want = "\x1b[0m\x1b[2J\x1b[H" + c.value + "111" + c.field + " ";
    EXPECT_EQ(out.substr(0, want.size()), want);
  }
}

// A terminal without colours gets only what a VT100 knows: SGR 0, 1, 4, 5 and 7, and a rendition
// is switched off by starting again from 0.
TEST(terminal_render, without_colours_only_the_vt100s_renditions_are_sent) {
  for (bool mono : {false, true}) {
    host::display_writer w(host::colour_depth::none);
    page p = every_glyph_and_attribute();
    std::string out;
    w.render(p.data(), cursor_at(0, 0), mono, out);
    lcg rng{99};
    for (int step = 0; step < 50; ++step) {
      for (int k = 0; k < 40; ++k) p[size_t(rng.below(rows * cols))].attr = uint8_t(rng.below(256));
      w.render(p.data(), cursor_at(0, 0), mono, out);
    }
    auto codes = test::sgr_codes(out);
    for (const std::string& code : codes) EXPECT_TRUE(test::vt100_rendition(code)) << "SGR " << code;
    EXPECT_GT(codes.size(), 100u);
  }
}

TEST(terminal_render, a_change_of_mode_redraws_everything) {
  emulator em(25, 80);
  host::display_writer w(host::colour_depth::sixteen);
  page p = every_glyph_and_attribute();
  auto cur = cursor_at(1, 1);
  std::string out;
  w.render(p.data(), cur, false, out);
  w.render(p.data(), cur, true, out);
  em.feed(out);
  EXPECT_EQ(compare(em, p, cur, true, host::colour_depth::sixteen, "to monochrome"), 0);
}

}  // namespace
