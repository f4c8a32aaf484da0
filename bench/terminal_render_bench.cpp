// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes written to the user's terminal (and the time to make them), in each colour depth: a
// 26x5 window with its shadow opening on a full screen, which must stay under 1 KiB, a full
// redraw, and the frames of a terminal's screen scrolling with received text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "host/display_writer.h"
#include "pc/cp866.h"
#include "pc/screen.h"

namespace {

constexpr int rows = pc::screen_rows, cols = pc::screen_cols;
using page = std::array<pc::cell, rows * cols>;

// A busy screen: a title bar, a two-column parameter window in box drawing and Russian text,
// a status line.
page full_screen() {
  page p;
  constexpr auto line = pc::cp866("│ Канал приёма   100 │ Уровень передачи  -12 dB │ АОН вкл ░▒▓ ");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      p[size_t(r * cols + c)] = pc::cell{uint8_t(line[size_t((c + r) % line.size())]), uint8_t(r == 0 ? 0x70 : r == 24 ? 0x47 : 0x1B)};
  return p;
}

void open_window(page& p, int top, int left, int height, int width) {
  constexpr auto frame = pc::cp866("╔═╗║ ║╚═╝");
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      int kr = r == 0 ? 0 : r == height - 1 ? 2 : 1, kc = c == 0 ? 0 : c == width - 1 ? 2 : 1;
      p[size_t((top + r) * cols + left + c)] = pc::cell{uint8_t(frame[size_t(kr * 3 + kc)]), 0x4F};
    }
  constexpr auto text = pc::cp866("Соединение...");
  for (size_t i = 0; i < text.size(); ++i) p[size_t((top + 2) * cols + left + 2 + int(i))].ch = uint8_t(text[i]);
  // The shadow: two columns to the right, one row below, dark grey over what was there.
  for (int r = 1; r <= height; ++r)
    for (int c = r == height ? 2 : width; c < width + 2; ++c) p[size_t((top + r) * cols + left + c)].attr = 0x08;
}

pc::cursor_state hidden_cursor() {
  pc::cursor_state c;
  c.shape_start = 0x20;
  return c;
}

// The argument: the colour depth, from none (0) to direct colour (4).
host::colour_depth depth_of(const benchmark::State& state) { return host::colour_depth(state.range(0)); }

void bm_window_opens(benchmark::State& state) {
  page before = full_screen(), after = before;
  open_window(after, 10, 27, 5, 26);
  host::display_writer shown(depth_of(state));
  std::string out;
  shown.render(before.data(), hidden_cursor(), false, out);
  size_t bytes = 0;
  for (auto _ : state) {
    host::display_writer w = shown;
    out.clear();
    w.render(after.data(), hidden_cursor(), false, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
  if (bytes >= 1024) state.SkipWithError("a 26x5 window took 1 KiB or more");
}

void bm_full_redraw(benchmark::State& state) {
  page p = full_screen();
  auto depth = depth_of(state);
  size_t bytes = 0;
  std::string out;
  for (auto _ : state) {
    host::display_writer w(depth);
    out.clear();
    w.render(p.data(), hidden_cursor(), false, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
}

void bm_nothing_changed(benchmark::State& state) {
  page p = full_screen();
  host::display_writer w(host::colour_depth::sixteen);
  std::string out;
  w.render(p.data(), hidden_cursor(), false, out);
  for (auto _ : state) benchmark::DoNotOptimize(w.up_to_date(p.data(), hidden_cursor(), false));
}

// term's screen while 115200 bit/s of numbered lines stream in: at 60 frames a second each
// frame has scrolled by three or four lines, so every row changes.
void bm_scrolling_text(benchmark::State& state) {
  constexpr int frames = 64, lines_per_frame = 4;
  std::vector<page> film;
  page p;
  unsigned line = 0;
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < lines_per_frame; ++k) {
      std::copy(p.begin() + cols, p.end(), p.begin());
      char text[cols + 1];
      int len = std::snprintf(text, sizeof text, "%08u the station reports channel %03u level %02u", line, line % 641, line % 40);
      ++line;
      for (int c = 0; c < cols; ++c) p[size_t((rows - 1) * cols + c)] = pc::cell{uint8_t(c < len ? text[c] : ' '), 0x07};
    }
    film.push_back(p);
  }
  pc::cursor_state cursor;
  cursor.row = rows - 1;
  host::display_writer w(depth_of(state));
  std::string out;
  size_t bytes = 0, frame = 0;
  for (auto _ : state) {
    out.clear();
    w.render(film[frame++ % film.size()].data(), cursor, false, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = double(bytes) / double(std::max<size_t>(frame, 1));
}

constexpr int depth_none = int(host::colour_depth::none), depth_direct = int(host::colour_depth::direct);
BENCHMARK(bm_window_opens)->DenseRange(depth_none, depth_direct)->ArgName("depth");
BENCHMARK(bm_full_redraw)->DenseRange(depth_none, depth_direct)->ArgName("depth");
BENCHMARK(bm_nothing_changed);
BENCHMARK(bm_scrolling_text)->Arg(int(host::colour_depth::palette256))->ArgName("depth");

}  // namespace

BENCHMARK_MAIN();
