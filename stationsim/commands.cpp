// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/commands.h"

#include <algorithm>

namespace stationsim {

const std::string reply_ok = framed("Ok");
const std::string reply_error = framed("ERROR");
const std::string reply_wrong_password = framed("WRONG PASSWORD");

std::string framed(std::string_view text) {
  std::string out = "\r\n";
  out += text;
  out += "\r\n";
  return out;
}

bool valid_password(std::string_view pw) {
  if (pw.size() != size_t(password_length) || pw[0] == ' ') return false;
  for (char c : pw) {
    auto b = uint8_t(c);
    bool typeable = (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xB3) || (b >= 0xE0 && b <= 0xEF);
    if (!typeable) return false;
  }
  return true;
}

void restart(station_state& st) {
  st.live = st.stored;
  st.locked = true;
  st.call = call_state::searching;
  st.pending_channels = {};
  st.pending_position = -1;
  st.pending_iv = -1;
}

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A decimal value between blanks: missing, blank, a stray character or out of range fails.
bool parse_value(std::string_view text, int min, int max, int& out) {
  text = trim_blanks(text);
  if (text.empty()) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = std::min(v * 10 + (c - '0'), 1000000L);
  }
  if (v < min || v > max) return false;
  out = int(v);
  return true;
}

using handler = std::string (*)(station_state&, std::string_view arg);

enum class effect { plain, secret, restarts };

struct command_def {
  std::string_view name;  // what follows "AT", in upper case
  bool has_arg;           // name is a prefix and the rest is its argument
  bool needs_unlock;
  effect kind;            // secret: the line holds a password; restarts: the station restarts
  handler run;
};

std::string do_report(station_state& st, std::string_view) {
  return framed(report_text(st.live, st.locked, st.call)) + reply_ok;
}

std::string do_aon_on(station_state& st, std::string_view) {
  st.live.aon = true;
  return reply_ok;
}

std::string do_aon_off(station_state& st, std::string_view) {
  st.live.aon = false;
  return reply_ok;
}

std::string do_store(station_state& st, std::string_view) {
  st.stored = st.live;
  return reply_ok;
}

std::string do_apply(station_state& st, std::string_view) {
  if (st.pending_position >= 0) st.live.channels = st.pending_channels;
  if (st.pending_iv >= 0) st.live.iv_number = st.pending_iv;
  st.pending_position = -1;
  st.pending_iv = -1;
  return reply_ok;
}

std::string do_list_begin(station_state& st, std::string_view) {
  st.pending_channels = {};
  st.pending_position = 0;
  return reply_ok;
}

// "<a>%C<b>": the next two slots of the list begun by AT%A.
std::string do_list_pair(station_state& st, std::string_view arg) {
  std::string up = upper(arg);
  size_t mid = up.find("%C");
  int a = 0, b = 0;
  if (mid == std::string::npos || !parse_value(arg.substr(0, mid), 0, channel_max, a) ||
      !parse_value(arg.substr(mid + 2), 0, channel_max, b))
    return reply_error;
  if (st.pending_position < 0 || st.pending_position + 2 > channel_slots) return reply_error;
  st.pending_channels[size_t(st.pending_position)] = a;
  st.pending_channels[size_t(st.pending_position + 1)] = b;
  st.pending_position += 2;
  return reply_ok;
}

template <int settings::*field, int min, int max>
std::string do_set_value(station_state& st, std::string_view arg) {
  int v;
  if (!parse_value(arg, min, max, v)) return reply_error;
  st.live.*field = v;
  return reply_ok;
}

std::string do_iv_number(station_state& st, std::string_view arg) {
  int v;
  if (!parse_value(arg, 0, number_max, v)) return reply_error;
  st.pending_iv = v;
  return reply_ok;
}

// Both copies must agree; the new password is kept at once in the live and the stored
// settings, so that it survives the restart that usually follows.
std::string do_password_change(station_state& st, std::string_view arg) {
  if (arg.size() != size_t(2 * password_length)) return reply_error;
  std::string_view first = arg.substr(0, password_length), second = arg.substr(password_length);
  if (first != second || !valid_password(first)) return reply_error;
  st.live.password = st.stored.password = std::string(first);
  return reply_ok;
}

std::string do_dial(station_state& st, std::string_view arg) {
  std::string_view number = trim_blanks(arg);
  if (number.empty()) return reply_error;
  for (char c : number)
    if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',')) return reply_error;
  st.call = call_state::dialing;
  return reply_ok;
}

std::string do_hang_up(station_state& st, std::string_view) {
  st.call = call_state::searching;
  return reply_ok;
}

std::string do_attention(station_state&, std::string_view) { return reply_ok; }

// The restart itself is the engine's: it needs the restart delay.
std::string do_nothing(station_state&, std::string_view) { return {}; }

constexpr command_def commands[] = {
    {"Z1", false, false, effect::restarts, do_nothing},
    {"\\S", false, false, effect::plain, do_report},
    {"&Y1", false, true, effect::plain, do_aon_on},
    {"&Y0", false, true, effect::plain, do_aon_off},
    {"&W", false, true, effect::plain, do_store},
    {"\"H", false, true, effect::plain, do_apply},
    {"%A", false, true, effect::plain, do_list_begin},
    {"%C", true, true, effect::plain, do_list_pair},
    {"S25=", true, true, effect::plain, do_set_value<&settings::level_transmit, 0, level_max>},
    {"%U", true, true, effect::plain, do_set_value<&settings::level_detect, 0, level_max>},
    {"%N", true, true, effect::plain, do_set_value<&settings::level_gain, 0, level_max>},
    {"\\A", true, true, effect::plain, do_iv_number},
    {"+E", true, true, effect::plain, do_set_value<&settings::aon_number, 0, number_max>},
    {"\\C", true, true, effect::secret, do_password_change},
    {"\"N", true, false, effect::plain, do_set_value<&settings::current_channel, channel_min, channel_max>},
    {"DT", true, false, effect::plain, do_dial},
    {"DP", true, false, effect::plain, do_dial},
    {"H0", false, false, effect::plain, do_hang_up},
    {"H", false, false, effect::plain, do_hang_up},
    {"", false, false, effect::plain, do_attention},
};

const command_def* find_command(std::string_view rest) {
  std::string up = upper(rest);
  std::string trimmed = upper(trim_blanks(rest));
  for (const auto& c : commands) {
    if (c.has_arg ? up.starts_with(c.name) : trimmed == c.name) return &c;
  }
  return nullptr;
}

}  // namespace

command_result execute(station_state& st, std::string_view line) {
  command_result r;
  if (trim_blanks(line).empty()) return r;
  // While locked, any line that is not a command may be a password tried, whatever its length:
  // it is never logged in clear.
  if (upper(line.substr(0, std::min<size_t>(2, line.size()))) != "AT") {
    r.secret = st.locked;
    r.reply = reply_error;
    return r;
  }
  std::string_view rest = line.substr(2);
  bool password_shaped = rest.size() == size_t(password_length);
  if (password_shaped && rest == st.live.password) {
    r.secret = true;
    r.reply = st.locked ? reply_ok : reply_error;
    st.locked = false;
    return r;
  }
  if (const command_def* c = find_command(rest)) {
    r.secret = c->kind == effect::secret;
    if (c->needs_unlock && st.locked) {
      r.reply = reply_error;
      return r;
    }
    r.restart = c->kind == effect::restarts;
    r.reply = c->run(st, c->has_arg ? rest.substr(c->name.size()) : std::string_view{});
    return r;
  }
  if (password_shaped) {
    r.secret = true;
    r.reply = st.locked ? reply_wrong_password : reply_error;
    return r;
  }
  r.secret = st.locked;
  r.reply = reply_error;
  return r;
}

}  // namespace stationsim
