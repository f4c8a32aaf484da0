// SPDX-License-Identifier: GPL-2.0-or-later
// The station link: the command strings, the echoed send, the reply collection and its
// classification. Everything polls the serial driver and busy-waits on the timing services.
#include "stationcfg/station_link.h"

#include <string.h>

#include "pc/cp866.h"
#include "pc/machine.h"
#include "serial/com_io.h"
#include "serial/timing.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "winkit/winkit.h"

namespace stationcfg {

char reply_buf[reply_buf_size];

// Command lines end with LF then CR, as the station expects them.
const char cmd_reset[] = "ATZ1     \n\r";
const char cmd_report[] = "AT\\S\n\r";
const char cmd_aon_on[] = "AT&Y1\n\r";
const char cmd_aon_off[] = "AT&Y0 \n\r";
const char cmd_quote_h[] = "AT\"H\n\r";
const char cmd_store[] = "AT&W\n\r";
const char cmd_pct_a[] = "AT%A\n\r";
const char cmd_prefix[] = "AT";
const char cmd_iv_prefix[] = "AT\\A";
const char cmd_aon_number_prefix[] = "AT+E";
const char cmd_password_prefix[] = "AT\\C";
const char cmd_pct_c_prefix[] = "AT%C";
const char cmd_pct_c_tail[] = "%C";
const char cmd_transmit_level_prefix[] = "ATS25=";
const char cmd_detect_level_prefix[] = "AT%U";
const char cmd_gain_prefix[] = "AT%N";
const char cmd_eol[] = "\n\r";
const char reply_ok[] = "Ok";
const char reply_error[] = "ERROR";

namespace {

// The short waits, in units of delay_unit.
constexpr int16_t flush_units = 2;   // between the two drains of flush_input
constexpr int16_t echo_units = 6;    // from a character to the look for its echo
constexpr int16_t late_units = 10;   // the second look for a late echo; the first silence of a reply
constexpr int32_t silence_seconds = 1;  // each of the two further silences that end a reply
constexpr int send_attempts = 3;

// A reply keeps at most this many characters: two NULs always follow it in reply_buf.
constexpr size_t reply_text_max = reply_buf_size - 2;

// The failure window of send_command.
constexpr winkit::rect no_answer_box{10, 30, 14, 55};
constexpr uint8_t failure_attr = 0x4B;       // light cyan on red
constexpr uint8_t failure_text_attr = 0x4F;  // white on red
constexpr int32_t failure_seconds = 2;
constexpr uint8_t bel = 0x07;
constexpr auto text_no_answer = pc::cp866("Станция НЕ отвечает ");

int16_t units(int16_t n) { return int16_t(delay_unit * n); }

void drain() {
  while (read_com() >= 0) {
  }
}

// A reply longer than reply_buf can hold keeps its first characters: the rest is still read
// (so that it does not spill into the next exchange) and dropped.
void keep(char* buf, size_t& n, int16_t ch) {
  if (n < reply_text_max) buf[n++] = char(ch);
}

uint8_t lower_latin(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

bool contains_ignoring_latin_case(const char* text, const char* word) {
  for (const char* start = text; *start; ++start) {
    const char* t = start;
    const char* w = word;
    while (*w && *t && lower_latin(uint8_t(*t)) == lower_latin(uint8_t(*w))) {
      ++t;
      ++w;
    }
    if (!*w) return true;
  }
  return false;
}

}  // namespace

void wipe_exchange(std::string_view password) {
  while (!password.empty() && password.back() == ' ') password.remove_suffix(1);
  if (!password.empty())
    for (size_t at = 0; at + password.size() <= reply_text_max; ++at)
      if (std::string_view(reply_buf + at, password.size()) == password) explicit_bzero(reply_buf + at, password.size());
  wipe_spent_rings();
  pc::wipe_spent();
}

void flush_input(char* buf) {
  buf[0] = '\0';
  drain();
  delay_ms(units(flush_units));
  drain();
}

int16_t read_reply(char* buf) {
  size_t n = 0;
  for (;;) {
    int16_t ch;
    while ((ch = read_com()) >= 0) keep(buf, n, ch);
    delay_ms(units(late_units));
    if ((ch = read_com()) >= 0) {
      keep(buf, n, ch);
      continue;
    }
    wait_seconds(silence_seconds);
    if ((ch = read_com()) >= 0) {
      keep(buf, n, ch);
      continue;
    }
    wait_seconds(silence_seconds);
    if ((ch = read_com()) >= 0) {
      keep(buf, n, ch);
      continue;
    }
    break;
  }
  buf[n] = '\0';
  buf[n + 1] = '\0';
  return n > 0 ? 1 : 0;
}

int16_t send_echoed(const char* cmd) {
  for (const char* p = cmd; *p; ++p) {
    const uint8_t ch = uint8_t(*p);
    write_com(ch);
    delay_ms(units(echo_units));
    if (read_com() == ch) continue;
    delay_ms(units(late_units));
    if (read_com() != ch) return 0;
  }
  return 1;
}

int16_t send_command(const char* cmd) {
  for (int attempt = 0; attempt < send_attempts; ++attempt)
    if (send_echoed(cmd)) return 1;
  if (!winkit::open_window(no_answer_box, winkit::border::double_line, failure_attr, failure_attr))
    exit_on_error(exit_window_failed);
  add_shadow();
  winkit::print_centred(1, failure_text_attr, text_no_answer);
  winkit::write_char(bel);
  wait_seconds(failure_seconds);
  winkit::close_window();
  return 0;
}

int16_t classify_reply(char* text) {
  if (contains_ignoring_latin_case(text, reply_ok)) return 1;
  if (contains_ignoring_latin_case(text, reply_error)) return 0;
  return -1;
}

}  // namespace stationcfg
