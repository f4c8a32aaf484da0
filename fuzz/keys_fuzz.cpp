// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder against any bytes a terminal can send. How the bytes are split into reads must
// not change the keys when no escape delay passes between them; once the delay has passed
// nothing stays held; a decoder that holds bytes always has a deadline still to come; and no
// byte makes more than one key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/keys_decoder.h"
#include "pc/machine.h"

namespace {

// Read lengths of 1 to 8 bytes, from a small generator seeded by the input.
struct splitter {
  uint32_t state;
  size_t next() {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % 8;
  }
};

std::vector<uint16_t> decode_all(std::string_view bytes, uint32_t seed, bool split) {
  host::key_decoder d;
  std::vector<uint16_t> out;
  if (!split) {
    d.feed(bytes, 0, out);
  } else {
    splitter s{seed};
    for (size_t i = 0; i < bytes.size();) {
      size_t n = std::min(s.next(), bytes.size() - i);
      d.feed(bytes.substr(i, n), 0, out);
      i += n;
    }
  }
  d.expire(host::key_escape_delay_us, out);
  if (d.holding()) __builtin_trap();
  return out;
}

// Reads spread over time, some of them past the escape delay.
void decode_timed(std::string_view bytes, uint32_t seed) {
  host::key_decoder d;
  std::vector<uint16_t> out;
  splitter s{seed};
  int64_t now = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = std::min(s.next(), bytes.size() - i);
    d.feed(bytes.substr(i, n), now, out);
    if (d.holding() && d.deadline_us() <= now) __builtin_trap();
    if (!d.holding() && d.deadline_us() != pc::no_event) __builtin_trap();
    i += n;
    now += int64_t(s.next()) * host::key_escape_delay_us / 4;
  }
  d.expire(d.deadline_us(), out);
  if (d.holding()) __builtin_trap();
  if (out.size() > bytes.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<uint16_t> whole = decode_all(bytes, seed, false);
  if (whole.size() > bytes.size()) __builtin_trap();
  if (decode_all(bytes, seed, true) != whole) __builtin_trap();
  decode_timed(bytes, seed);
  return 0;
}
