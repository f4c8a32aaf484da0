// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/line_server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stationsim/line_model.h"

namespace stationsim {

line_server::line_server(int fd, engine& station, const pc::line_format& station_format, bool hangup_is_quiet)
    : fd_(fd),
      station_(station),
      format_(station_format),
      client_(station_format),
      hangup_is_quiet_(hangup_is_quiet),
      char_us_(std::max<int64_t>(1, char_time_us(station_format))) {}

bool line_server::failed(const char* what, std::string& error) const {
  if (errno == EAGAIN || errno == EINTR || (hangup_is_quiet_ && errno == EIO)) return false;
  error = std::string(what) + ": " + std::strerror(errno);
  return true;
}

bool line_server::step(int64_t now_us, std::string& error) {
  // An idle line earns no more than a FIFO's worth of characters to read at once.
  int64_t base = std::max(next_read_us_, now_us - (rx_fifo_chars - 1) * char_us_);
  if (now_us >= base) {
    uint8_t buf[256];
    size_t allowed = size_t(std::min<int64_t>(int64_t(sizeof buf), 1 + (now_us - base) / char_us_));
    ssize_t n = read(fd_, buf, allowed);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i)
        if (auto seen = resample(buf[i], client_, format_)) station_.receive(seen->value, now_us);
      next_read_us_ = base + n * char_us_;
      held_ = size_t(n) == allowed;
    } else {
      held_ = false;
      if (n < 0 && failed("reading the line", error)) return false;
    }
  }
  uint8_t ch;
  while (pending_.size() < tx_pending_max && station_.take_output(ch, now_us))
    if (auto seen = resample(ch, format_, client_)) pending_ += char(seen->value);
  if (!pending_.empty()) {
    ssize_t w = write(fd_, pending_.data(), pending_.size());
    if (w > 0) {
      pending_.erase(0, size_t(w));
    } else if (w < 0 && failed("writing the line", error)) {
      return false;
    }
  }
  return true;
}

int64_t line_server::next_step_us() const {
  // With the queue full the station's output waits for the kernel, not for its time.
  int64_t next = pending_.size() >= tx_pending_max ? no_event : station_.next_event_us();
  return held_ ? std::min(next, next_read_us_) : next;
}

}  // namespace stationsim
