// SPDX-License-Identifier: GPL-2.0-or-later
#include "term/state.h"

#include <cstring>

#include "linekit/ticks.h"

namespace term {

char port_name[5] = "COM1";
uint16_t port_base = 0x3F8;
uint8_t irq_mask = 0x10;
uint8_t irq_number = 0x0C;
char line_params[10] = "4800N81";
std::unique_ptr<linekit::line_record> port;
int16_t linefeed_on = 0;
int16_t echo_on = 0;
int16_t dtr_on = 1;
std::FILE* log_file = nullptr;
int16_t tilde_run = 0;

uint8_t attr_base = 0x03;
uint8_t attr_alert = 0x0C;
uint8_t attr_on = 0x0A;
uint8_t attr_frame = 0x09;
uint8_t attr_input = 0x07;

namespace {

struct attribute_set {
  uint8_t base, alert, on, frame, input;
};
constexpr attribute_set colour_set = {0x03, 0x0C, 0x0A, 0x09, 0x07};
constexpr attribute_set mono_set = {0x07, 0x0F, 0x0F, 0x0F, 0x07};
constexpr int colour_text_mode = 3;

}  // namespace

void choose_attributes(int video_mode) {
  const attribute_set& s = video_mode == colour_text_mode ? colour_set : mono_set;
  attr_base = s.base;
  attr_alert = s.alert;
  attr_on = s.on;
  attr_frame = s.frame;
  attr_input = s.input;
}

void reset_state() {
  linekit::tick_hook(0);
  if (port) linekit::line_close(*port);
  port.reset();
  log_reset();
  std::strcpy(port_name, "COM1");
  port_base = 0x3F8;
  irq_mask = 0x10;
  irq_number = 0x0C;
  std::strcpy(line_params, "4800N81");
  linefeed_on = echo_on = 0;
  dtr_on = 1;
  tilde_run = 0;
  choose_attributes(colour_text_mode);
}

}  // namespace term
