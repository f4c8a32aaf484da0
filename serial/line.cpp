// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/line.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <string>

#include "pc/dos.h"
#include "serial/port.h"

namespace {

// A decimal number as scanf's %d reads it (leading blanks, a sign, digits), but clamped to the
// 32-bit range instead of overflowing; false when no digit follows.
bool read_decimal(const char* text, int32_t& value) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    if (v <= INT32_MAX) v = v * 10 + (*text - '0');
  value = int32_t(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
  return true;
}

// "COM%d": the COM number, or 0 when name gives none from 1 to 4.
int com_number_of(const char* name) {
  if (name[0] != 'C' || name[1] != 'O' || name[2] != 'M') return 0;
  int32_t n;
  if (!read_decimal(name + 3, n) || n < 1 || n > 4) return 0;
  return n;
}

// The speed text as a decimal 32-bit number; text without digits reads as 0.
int32_t speed_of(const char* text) {
  int32_t v = 0;
  read_decimal(text, v);
  return v;
}

void print_report(const counter_block& c) {
  pc::dos_printf("Receive buffer overflows:  %-4d\n", c.rx_overflows);
  pc::dos_printf("Transmit buffer overflows: %-4d\n", c.tx_overflows);
  pc::dos_printf("Receive overruns: %-4d\n", c.rx_overruns);
  pc::dos_printf("Break characters: %-4d\n", c.breaks);
  pc::dos_printf("Framing errors:   %-4d\n", c.framing_errors);
  pc::dos_printf("Parity errors:    %-4d\n", c.parity_errors);
  pc::dos_printf("Transmit errors:  %-4d\n", c.tx_errors);
  pc::dos_printf("DSR errors:       %-4d\n", c.dsr_errors);
  pc::dos_printf("CTS errors:       %-4d\n", c.cts_errors);
  pc::dos_write_stdout("closeline: done.\n");
}

}  // namespace

int16_t openline(const char* name, const char* speed_text) {
  if (port_active) closeline();
  assert(!port_active);
  if (!name || !speed_text) return -1;
  int n = com_number_of(name);
  if (n == 0) return -1;
  select_port(int16_t(n));
  if (!install_com()) return -1;
  open_com(speed_of(speed_text), line_direct ? 'D' : 'M', 'N', 1, 'D');
  pc::dos_write_stdout(std::string("\r\n<<< Open line ") + name + ", " + speed_text + " baud >>>\r\n");
  port_active = 1;
  return 0;
}

void closeline() {
  bool first = !closing;
  if (!port_active) return;
  closing = 1;
  // A closeline reached from inside the reset's waits must not reset again.
  if (first) {
    watch_carrier(0);
    reset_line();
  }
  closing = 0;
  port_active = 0;
  disable_port();
  if (entry_saved) {
    unhook_port();
    entry_saved = 0;
  }
  print_report(*line_counters());
}
