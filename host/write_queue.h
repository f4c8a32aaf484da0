// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes for a non-blocking host descriptor that it has not taken yet.
//
// The storage is part of the object and never grows, so no copy of what passed through is left
// in memory given back; wipe_spent zeroes what has been written (a password on its way out),
// keeping what still waits. Bounded: what would overflow a stalled descriptor is lost, as on a
// line with nobody listening.
#pragma once

#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

#include "host/wipe.h"

namespace host {

class write_queue {
 public:
  static constexpr size_t capacity = 4096;

  bool empty() const { return pos_ == len_; }
  size_t size() const { return len_ - pos_; }
  std::string_view view() const { return {data_.data() + pos_, len_ - pos_}; }
  // Queues all of bytes, or none when they do not fit.
  bool append(std::string_view bytes) {
    if (bytes.size() > capacity - size()) return false;
    if (bytes.size() > capacity - len_) {
      std::memmove(data_.data(), data_.data() + pos_, size());
      len_ -= pos_;
      pos_ = 0;
    }
    std::memcpy(data_.data() + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
    return true;
  }
  // Hands what is queued to write_some (write(2)'s contract) as far as it takes it now; false
  // when the descriptor has failed.
  bool drain(const std::function<ssize_t(const char*, size_t)>& write_some) {
    while (!empty()) {
      ssize_t n = write_some(data_.data() + pos_, size());
      if (n > 0)
        pos_ += size_t(n);
      else if (n < 0 && errno == EINTR)
        continue;
      else
        return n < 0 && errno == EAGAIN;
    }
    pos_ = len_ = 0;
    return true;
  }
  void clear() { pos_ = len_ = 0; }
  // Zeroes everything but what still waits.
  void wipe_spent() { wipe_all_but(data_.data(), capacity, pos_, len_); }

 private:
  std::array<char, capacity> data_{};
  size_t pos_ = 0, len_ = 0;
};

}  // namespace host
