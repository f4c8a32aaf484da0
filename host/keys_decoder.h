// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's input turned into BIOS key codes (scan code << 8 | ASCII code).
//
// Principles of operation. Bytes are fed as they are read, with the machine time of the read.
// Complete keys come out at once, in order. A byte run that may still grow into a longer key
// (a lone ESC, the start of an escape sequence or of a UTF-8 character) is held; if nothing
// completes it within the escape delay, it is taken as it stands (a lone ESC is the Esc key).
// The device reports deadline_us() as its next event so that the machine wakes for it.
//
// Understood: printable ASCII and control characters, UTF-8 (Cyrillic letters become code
// page 866 bytes with the scan code of their key on the Russian layout), Alt as an ESC prefix
// or as the meta bit, the xterm, vt220, rxvt and linux console escape sequences with xterm's
// modifier parameters, xterm's modifyOtherKeys (CSI 27;mod;code~) and kitty's keyboard
// protocol (CSI code;mod u). Sequences that are not keys (terminal reports, xterm's answers to a
// termcap query) are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

constexpr int64_t key_escape_delay_us = 25000;

class key_decoder {
 public:
  explicit key_decoder(int64_t escape_delay_us = key_escape_delay_us) : delay_us_(escape_delay_us) {}

  // Bytes read from the terminal at machine time now_us; complete keys are appended to out.
  void feed(std::string_view bytes, int64_t now_us, std::vector<uint16_t>& out);
  // The machine time at which held bytes are taken as they stand; pc::no_event when none.
  int64_t deadline_us() const;
  // Time has passed: at or after the deadline, held bytes become keys.
  void expire(int64_t now_us, std::vector<uint16_t>& out);
  bool holding() const { return !held_.empty(); }
  // Zeroes what the bytes already decoded left in the held bytes' storage; what is held stays.
  void wipe_spent();

 private:
  void decode(bool final, std::vector<uint16_t>& out);
  int64_t delay_us_;
  std::string held_;
  int64_t held_since_us_ = 0;
};

// The key code of one Unicode character as typed (0 when it has none): ASCII with its US scan
// code, Cyrillic letters on the Russian layout, other code page 866 characters with scan code 0.
uint16_t key_code_of_char(char32_t ch);

}  // namespace host
