// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace stationctl {

namespace {

constexpr auto redraw_every = std::chrono::milliseconds(100);
constexpr size_t name_width_max = 20;

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// At most cols characters of UTF-8 text (a continuation byte is no character of its own).
std::string clip(const std::string& text, int cols) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == cols) return text.substr(0, i);
  }
  return text;
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

long whole_seconds(fleet_clock::duration d) {
  return long(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::string clock_text(fleet_clock::duration d) {
  long s = whole_seconds(d);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

size_t name_width(const std::vector<fleet_station>& stations) {
  size_t w = 0;
  for (const fleet_station& s : stations) w = std::max(w, s.name.size());
  return std::min(w, name_width_max);
}

std::string live_state(const fleet_station_run& r, fleet_clock::time_point now) {
  switch (r.outcome) {
    case fleet_outcome::not_started: return "waiting";
    case fleet_outcome::running: {
      std::string step = r.step.empty() ? "starting" : r.step;
      std::string t = std::to_string(whole_seconds(now - r.step_started)) + " s";
      if (r.step_expected > 0) t += " of " + std::to_string(long(r.step_expected + 0.5));
      return padded(step, 28) + " " + t;
    }
    case fleet_outcome::done: return "done in " + std::to_string(whole_seconds(r.ended - r.started)) + " s";
    case fleet_outcome::failed:
      return "failed (" + std::to_string(r.status) + ")" + (r.reason.empty() ? "" : ": " + r.reason);
    case fleet_outcome::interrupted: return "interrupted" + (r.step.empty() ? "" : " at " + r.step);
  }
  return {};
}

std::string summary(const fleet_result& run, fleet_clock::time_point now) {
  size_t count[5] = {};
  for (const fleet_station_run& r : run.runs) ++count[size_t(r.outcome)];
  auto part = [&](fleet_outcome o, const char* word) {
    return std::to_string(count[size_t(o)]) + " " + word;
  };
  std::string s = part(fleet_outcome::running, "running") + ", " + part(fleet_outcome::done, "done") + ", " +
                  part(fleet_outcome::failed, "failed") + ", " + part(fleet_outcome::not_started, "waiting");
  if (count[size_t(fleet_outcome::interrupted)] > 0) s += ", " + part(fleet_outcome::interrupted, "interrupted");
  s += " - " + clock_text(now - run.started);
  if (run.stop_signal != 0) s += std::string(" - stopping (") + "SIG" + ::sigabbrev_np(run.stop_signal) + ")";
  return s;
}

class live_display : public fleet_display {
 public:
  live_display(int fd, const std::vector<fleet_station>& stations) : fd_(fd), stations_(stations) {}
  void started(const fleet_result&, size_t) override { dirty_ = true; }
  void stepped(const fleet_result&, size_t) override { dirty_ = true; }
  void finished(const fleet_result&, size_t) override { dirty_ = true; }
  void stopping(const fleet_result&, int) override { dirty_ = true; }
  void tick(const fleet_result& run) override {
    auto now = fleet_clock::now();
    if (!dirty_ && now - drawn_at_ < std::chrono::seconds(1)) return;
    if (now - drawn_at_ < redraw_every) return;
    winsize ws{};
    int cols = 80, rows = 24;
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    std::string out = back_to_top();
    auto lines = fleet_live_lines(stations_, run, now, cols, rows);
    for (const std::string& line : lines) out += line + "\x1b[K\n";
    out += "\x1b[J";
    write_all(fd_, out);
    lines_ = lines.size();
    drawn_at_ = now;
    dirty_ = false;
  }
  void close() override {
    if (lines_ > 0) write_all(fd_, back_to_top() + "\x1b[J");
    lines_ = 0;
  }

 private:
  std::string back_to_top() const { return lines_ == 0 ? "\r" : "\r\x1b[" + std::to_string(lines_) + "A"; }
  int fd_;
  const std::vector<fleet_station>& stations_;
  size_t lines_ = 0;
  bool dirty_ = true;
  fleet_clock::time_point drawn_at_{};
};

class event_lines : public fleet_display {
 public:
  event_lines(int fd, const std::vector<fleet_station>& stations) : fd_(fd), stations_(stations) {}
  void started(const fleet_result& run, size_t i) override { say(run, i, "started"); }
  void stepped(const fleet_result& run, size_t i) override {
    const fleet_station_run& r = run.runs[i];
    std::string expected = r.step_expected > 0 ? " (about " + std::to_string(long(r.step_expected + 0.5)) + " s)" : "";
    say(run, i, r.step + expected);
  }
  void finished(const fleet_result& run, size_t i) override {
    say(run, i, "ended: " + live_state(run.runs[i], fleet_clock::now()));
  }
  void stopping(const fleet_result& run, int sig) override {
    write_all(fd_, stamp(run) + std::string("stopping every station (SIG") + ::sigabbrev_np(sig) + ")\n");
  }
  void tick(const fleet_result&) override {}
  void close() override {}

 private:
  std::string stamp(const fleet_result& run) const {
    std::string t = fleet_seconds(fleet_clock::now() - run.started);
    return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t + "  ";
  }
  void say(const fleet_result& run, size_t i, const std::string& what) {
    write_all(fd_, stamp(run) + padded(stations_[i].name, name_width(stations_)) + "  " + what + "\n");
  }
  int fd_;
  const std::vector<fleet_station>& stations_;
};

}  // namespace

std::string fleet_seconds(fleet_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

std::vector<std::string> fleet_live_lines(const std::vector<fleet_station>& stations, const fleet_result& run,
                                          fleet_clock::time_point now, int cols, int rows) {
  size_t width = name_width(stations);
  // One row stays free for the cursor, one holds the summary.
  size_t room = rows > 2 ? size_t(rows - 2) : 0;
  std::vector<size_t> shown;
  size_t hidden = 0;
  if (stations.size() <= room) {
    for (size_t i = 0; i < stations.size(); ++i) shown.push_back(i);
  } else {
    size_t fit = room > 0 ? room - 1 : 0;  // a line says how many are not shown
    for (size_t i = 0; i < stations.size(); ++i)
      if (run.runs[i].outcome == fleet_outcome::running && shown.size() < fit) shown.push_back(i);
    hidden = stations.size() - shown.size();
  }
  std::vector<std::string> lines;
  int usable = cols > 1 ? cols - 1 : 1;
  for (size_t i : shown)
    lines.push_back(clip(padded(stations[i].name, width) + "  " + live_state(run.runs[i], now), usable));
  if (hidden > 0) lines.push_back(clip("(" + std::to_string(hidden) + " more not shown)", usable));
  lines.push_back(clip(summary(run, now), usable));
  return lines;
}

std::unique_ptr<fleet_display> fleet_display_for(int fd, const std::vector<fleet_station>& stations) {
  if (::isatty(fd)) return std::make_unique<live_display>(fd, stations);
  return std::make_unique<event_lines>(fd, stations);
}

}  // namespace stationctl
