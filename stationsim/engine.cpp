// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/engine.h"

#include <algorithm>

namespace stationsim {

namespace {

constexpr uint8_t cr = 0x0D, lf = 0x0A, backspace = 0x08, del = 0x7F;
constexpr uint8_t wrong_echo_flip = 0x01;  // a wrong echo differs from its byte in the lowest bit
constexpr int64_t us_per_ms = 1000;
constexpr uint32_t ppm_whole = 1000000;

// The log shows a password line as "AT" and stars, a password change as "AT\C" and stars,
// and any other secret line as stars alone.
std::string masked(const std::string& line) {
  bool at = line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') && (line[1] == 'T' || line[1] == 't');
  bool change = at && line.size() >= 4 && (line[2] == '\\') && (line[3] == 'C' || line[3] == 'c');
  size_t keep = std::min(line.size(), size_t(change ? 4 : at ? 2 : 0));
  return line.substr(0, keep) + std::string(line.size() - keep, '*');
}

}  // namespace

int64_t char_time_us(const pc::line_format& f) {
  int bits = 1 + f.data_bits + (f.parity == 'N' ? 0 : 1) + f.stop_bits;
  uint32_t baud = f.baud ? f.baud : 4800;
  return (int64_t(bits) * 1000000 + baud / 2) / baud;
}

engine::engine(const station_config& config)
    : config_(config), char_us_(char_time_us(config.format)), rng_(config.fault.seed) {
  state_.live.password = config.password;
  state_.stored = state_.live;
}

void engine::advance(int64_t now_us) {
  now_us = std::max(now_us, now_us_);
  for (;;) {
    int64_t t = std::min(restart_at_, escape_at_);
    if (t > now_us) break;
    now_us_ = t;
    if (t == restart_at_) {
      restart_at_ = no_event;
      restart(state_);
      line_.clear();
      line_overflow_ = false;
      pluses_ = 0;
      escape_at_ = no_event;
      send_reply(framed(report_text(state_.live, state_.locked, state_.call)), t);
    } else {
      escape_at_ = no_event;
      pluses_ = 0;
      send_reply(reply_ok, t);
    }
  }
  now_us_ = now_us;
}

void engine::receive(uint8_t ch, int64_t now_us) {
  advance(now_us);
  // A silent station hears nothing; a restarting one is not listening yet. One this far behind
  // with what it sends loses what comes in, as its own receive buffer would overflow: a peer
  // that sends report requests without waiting cannot make it queue without end.
  if (silent_ || restarting() || out_.size() >= output_backlog_max) return;
  ++received_;
  send_echo(ch, now_us_);
  escape_byte(ch, now_us_);
  last_rx_us_ = now_us_;
}

// "+++" after a guard time of silence, its pluses less than the guard time apart, is the escape
// sequence: held out of the command line and answered "Ok" after another guard time of silence.
// Anything that breaks the pattern gives the pluses back to the line.
void engine::escape_byte(uint8_t ch, int64_t now_us) {
  int64_t guard_us = config_.guard_ms * us_per_ms;
  if (ch != '+' || guard_us == 0) {
    release_pluses();
    line_byte(ch);
    return;
  }
  int64_t gap = now_us - last_rx_us_;
  if (pluses_ > 0 && pluses_ < 3 && gap < guard_us) {
    if (++pluses_ == 3) escape_at_ = now_us + guard_us;
    return;
  }
  release_pluses();
  if (gap >= guard_us) {
    pluses_ = 1;
  } else {
    line_byte(ch);
  }
}

void engine::release_pluses() {
  int n = pluses_;
  pluses_ = 0;
  escape_at_ = no_event;
  for (int i = 0; i < n; ++i) line_byte('+');
}

void engine::line_byte(uint8_t ch) {
  switch (ch) {
    case cr:
      finish_line(now_us_);
      return;
    case lf:
      return;
    case backspace:
    case del:
      if (!line_.empty() && !line_overflow_) line_.pop_back();
      return;
    default:
      if (line_.size() < line_max) {
        line_ += char(ch);
      } else {
        line_overflow_ = true;
      }
  }
}

void engine::finish_line(int64_t now_us) {
  std::string line = std::move(line_);
  bool overflow = line_overflow_;
  line_.clear();
  line_overflow_ = false;
  command_result r;
  if (overflow) {
    r.reply = reply_error;
  } else {
    r = execute(state_, line);
    if (r.reply.empty() && !r.restart) return;  // an empty line
  }
  ++commands_;
  if (hook_) hook_(r.secret ? masked(line) : line, now_us);
  if (r.restart) restart_at_ = now_us + config_.restart_ms * us_per_ms;
  send_reply(r.reply, now_us + config_.echo_delay_ms * us_per_ms);
  if (config_.fault.silence_after > 0 && commands_ >= config_.fault.silence_after) silent_ = true;
}

void engine::send_echo(uint8_t ch, int64_t now_us) {
  if (config_.fault.no_echo) return;
  int every = config_.fault.wrong_echo_every;
  if (every > 0 && received_ % uint64_t(every) == 0) ch ^= wrong_echo_flip;
  put(ch, now_us + config_.echo_delay_ms * us_per_ms);
}

void engine::send_reply(const std::string& bytes, int64_t ready_us) {
  const faults& f = config_.fault;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (f.burst_pause_ms > 0 && i > 0 && i % size_t(f.burst_size) == 0)
      ready_us = line_free_us_ + f.burst_pause_ms * us_per_ms;
    put(uint8_t(bytes[i]), ready_us);
  }
}

void engine::put(uint8_t ch, int64_t ready_us) {
  if (config_.fault.garbage_ppm > 0) {
    uint64_t r = random();
    if (r % ppm_whole < config_.fault.garbage_ppm) ch ^= uint8_t(1 + (r >> 32) % 255);
  }
  int64_t at = std::max(ready_us, line_free_us_) + char_us_;
  line_free_us_ = at;
  out_.push_back({ch, at});
}

bool engine::take_output(uint8_t& ch, int64_t now_us) {
  advance(now_us);
  if (out_.empty() || out_.front().at_us > now_us_) return false;
  ch = out_.front().ch;
  out_.pop_front();
  return true;
}

int64_t engine::next_event_us() const {
  int64_t t = std::min(restart_at_, escape_at_);
  if (!out_.empty()) t = std::min(t, out_.front().at_us);
  return t;
}

bool engine::busy() const { return !out_.empty() || restart_at_ != no_event || escape_at_ != no_event; }

// splitmix64: small, fast and the same everywhere.
uint64_t engine::random() {
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace stationsim
