// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter window: labels in two columns and the values beside them.
#include <string>

#include "stationcfg/params.h"
#include "stationcfg/state.h"
#include "stationcfg/texts.h"
#include "winkit/window.h"

namespace stationcfg {

namespace {

constexpr uint8_t label_attr = 0x1B;   // light cyan on blue, as the window
constexpr uint8_t value_attr = 0x3B;   // light cyan on cyan
constexpr uint8_t window_attr = 0x1B;
constexpr int channels = 16;
constexpr int left_col = 2, left_value_col = 27;
constexpr int right_col = 42, right_value_col = 62;

// "Канал 0" to "Канал 15".
struct channel_texts {
  char text[channels][16] = {};
  size_t length[channels] = {};
};
constexpr channel_texts make_channel_texts() {
  channel_texts t;
  for (int k = 0; k < channels; ++k) {
    size_t n = 0;
    for (char c : texts::label_channel.view()) t.text[k][n++] = c;
    t.text[k][n++] = ' ';
    if (k >= 10) t.text[k][n++] = char('0' + k / 10);
    t.text[k][n++] = char('0' + k % 10);
    t.length[k] = n;
  }
  return t;
}
constexpr channel_texts channel_labels = make_channel_texts();

}  // namespace

const std::array<param_label, param_rows> param_labels = [] {
  const std::string_view left[] = {
      texts::label_model,         texts::label_connection,     texts::label_mode,
      texts::label_aon,           texts::label_transmitter,    texts::label_synth_receive,
      texts::label_synth_transmit, texts::label_freq_marker,   texts::label_freq_release,
      texts::label_freq_seize,    texts::label_level_transmit, texts::label_level_detect,
      texts::label_gain,          texts::label_iv_number,      texts::label_serial,
      texts::label_lock_code,     texts::label_access,         texts::label_password,
  };
  std::array<param_label, param_rows> out{};
  int i = 0;
  for (std::string_view text : left) {
    out[size_t(i)] = {text, i + 1, left_col, left_value_col};
    ++i;
  }
  out[size_t(i++)] = {texts::label_current_channel, 1, right_col, right_value_col};
  for (int k = 0; k < channels; ++k, ++i)
    out[size_t(i)] = {std::string_view(channel_labels.text[k], channel_labels.length[k]), k + 2, right_col,
                      right_value_col};
  return out;
}();

void show_params() {
  int previous = winkit::active_window();
  if (previous != param_window && winkit::activate_window(param_window) != 0) return;
  // Each value field is cleared first, so that a shorter value leaves nothing of an older one.
  static const std::string blank_field(size_t(param_text_max), ' ');
  for (const auto& l : param_labels) winkit::print_at(l.row, l.value_col, window_attr, blank_field);
  for (const auto& l : param_labels) winkit::print_at(l.row, l.col, label_attr, l.text);
  for (int i = 0; i < param_rows; ++i) {
    const auto& l = param_labels[size_t(i)];
    winkit::print_at(l.row, l.value_col, value_attr, param_table[i]);
  }
  if (previous != param_window && winkit::window_open(previous)) winkit::activate_window(previous);
}

}  // namespace stationcfg
