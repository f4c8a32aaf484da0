// SPDX-License-Identifier: GPL-2.0-or-later
// Progress on a descriptor and on the terminal.
#include "stationctl/progress.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "pc/machine.h"
#include "stationctl/descriptor.h"

namespace stationctl {

namespace {

constexpr int64_t redraw_us = 1000000;

struct progress_state {
  int fd = -1;
  bool on_terminal = false;
  std::string port, step;
  int expected = 0;
  int64_t started_us = 0, next_draw_us = pc::no_event;
  bool drawn = false;
} state;


void draw(int64_t now_us) {
  long elapsed = long((now_us - state.started_us) / redraw_us);
  bool names_port = state.step.size() >= state.port.size() &&
                    state.step.compare(state.step.size() - state.port.size(), state.port.size(), state.port) == 0;
  write_all(STDERR_FILENO, "\r\033[K" + state.step + (names_port ? "" : " (" + state.port + ")") + ": " +
                               std::to_string(elapsed) + " s of about " + std::to_string(state.expected) + " s");
  state.drawn = true;
  state.next_draw_us = now_us + redraw_us;
}

class redraw_device : public pc::device {
 public:
  void advance(int64_t now_us) override {
    if (state.on_terminal && !state.step.empty() && now_us >= state.next_draw_us) draw(now_us);
  }
  void plan(pc::agenda& a) const override {
    if (state.on_terminal && !state.step.empty()) a.at(state.next_draw_us);
  }
};

}  // namespace

void progress_setup(int fd, bool on_terminal, const std::string& port) {
  state = progress_state{};
  state.fd = fd;
  state.on_terminal = on_terminal;
  state.port = port;
  if (on_terminal) pc::attach(std::make_unique<redraw_device>());
}

void progress_port(const std::string& port) { state.port = port; }

void progress_step(const std::string& step, int expected_seconds) {
  if (state.fd >= 0) write_all(state.fd, step + "\t" + std::to_string(expected_seconds) + "\n");
  state.step = step;
  state.expected = expected_seconds;
  state.started_us = pc::now_us();
  if (state.on_terminal) draw(state.started_us);
}

void progress_clear() {
  if (state.drawn) write_all(STDERR_FILENO, "\r\033[K");
  state.drawn = false;
  state.step.clear();
}

void progress_left_unlocked() {
  if (state.fd >= 0) write_all(state.fd, std::string(progress_unlocked_line) + "\n");
}

}  // namespace stationctl
