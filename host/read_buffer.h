// SPDX-License-Identifier: GPL-2.0-or-later
// What the last reads from a host descriptor brought, handed out a byte at a time as the UART
// takes it at the line's pace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "host/wipe.h"

namespace host {

class read_buffer {
 public:
  static constexpr size_t capacity = 4096;

  size_t waiting() const { return len_ - pos_; }
  bool empty() const { return pos_ == len_; }
  uint8_t take() { return data_[pos_++]; }
  void clear() { pos_ = len_ = 0; }
  // Where the next read goes: behind what still waits, which is moved to the front first, so a
  // read when little is left has (nearly) the whole buffer.
  std::span<uint8_t> room() {
    std::memmove(data_.data(), data_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    return {data_.data() + len_, capacity - len_};
  }
  void filled(size_t n) { len_ += n; }
  // Zeroes everything but what still waits: what was taken (an echoed password, say) leaves no
  // copy behind.
  void wipe_spent() { wipe_all_but(data_.data(), capacity, pos_, len_); }

 private:
  std::array<uint8_t, capacity> data_{};
  size_t pos_ = 0, len_ = 0;
};

}  // namespace host
