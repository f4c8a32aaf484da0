// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/keys_decoder.h"

#include <optional>

#include "host/keys_table.h"
#include "pc/cp866.h"
#include "pc/machine.h"

namespace host {
namespace {

using keys::key_event;
using keys::special;

constexpr uint8_t esc_byte = 0x1B;
constexpr uint8_t del_byte = 0x7F;

// One decoded key and the bytes it took; length 0 means the bytes may still grow into a key.
struct parsed {
  size_t length = 0;
  key_event event;
};
constexpr parsed need_more{};

// The US key (an ASCII character) that carries ch, and whether ch is its shifted letter.
struct physical_key {
  char key = 0;
  bool upper = false;
};

physical_key physical_key_of(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return {char(ch), false};
  char32_t lower = ch;
  bool upper = false;
  if (ch >= U'А' && ch <= U'Я') {
    lower = ch + (U'а' - U'А');
    upper = true;
  } else if (ch == U'Ё') {
    lower = U'ё';
    upper = true;
  }
  for (const auto& e : keys::russian_layout)
    if (e.letter == lower) return {e.key, upper};
  return {};
}

uint8_t scan_of(char key) { return keys::ascii_scan[size_t(key - 0x20)]; }

// Alt with a key: the digit row has codes of its own; Alt-Space is a space.
uint16_t alt_code(uint8_t scan) {
  constexpr uint8_t first_digit_scan = 0x02, last_digit_scan = 0x0D, space_scan = 0x39;
  constexpr uint16_t alt_1 = 0x7800;
  if (scan >= first_digit_scan && scan <= last_digit_scan) return uint16_t(alt_1 + ((scan - first_digit_scan) << 8));
  if (scan == space_scan) return 0x3920;
  return uint16_t(scan << 8);
}

// Ctrl with a key, or 0 when the BIOS has no Ctrl code for it.
uint16_t ctrl_code(char key) {
  char lower = key >= 'A' && key <= 'Z' ? char(key + ('a' - 'A')) : key;
  uint8_t scan = scan_of(key);
  if (lower >= 'a' && lower <= 'z') return uint16_t(scan << 8 | (lower & 0x1F));
  for (const auto& e : keys::ctrl_table)
    if (e.scan == scan) return e.code;
  return 0;
}

char32_t upper_case(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return ch - ('a' - 'A');
  if (ch >= U'а' && ch <= U'я') return ch - (U'а' - U'А');
  if (ch == U'ё') return U'Ё';
  return ch;
}

uint16_t to_bios(const key_event& e) {
  if (e.kind == key_event::special_key) {
    const auto& row = keys::special_table[size_t(e.key)];
    if (e.mods & keys::mod_alt) return row.alt;
    if (e.mods & keys::mod_ctrl) return row.ctrl;
    if (e.mods & keys::mod_shift) return row.shift;
    return row.plain;
  }
  if (e.kind != key_event::text) return 0;
  physical_key p = physical_key_of(e.ch);
  if (p.key == 0) {
    // Not on the keyboard (box drawing, №): the code page byte alone, as Alt+keypad gives it.
    int b = e.ch >= 0x80 ? pc::cp866_from_unicode(e.ch) : -1;
    return b > 0 ? uint16_t(b) : 0;
  }
  uint8_t scan = scan_of(p.key);
  if (e.mods & keys::mod_alt) return alt_code(scan);
  if (e.mods & keys::mod_ctrl) {
    if (uint16_t c = ctrl_code(p.key)) return c;
  }
  char32_t ch = (e.mods & keys::mod_shift) ? upper_case(e.ch) : e.ch;
  return uint16_t(scan << 8 | pc::cp866_from_unicode(ch));
}

key_event byte_event(uint8_t b) {
  if (b < 0x20) return keys::control_table[b];
  if (b == del_byte) return keys::delete_event;
  return keys::text_event(b);
}

key_event with_mods(key_event e, unsigned mods) {
  e.mods |= mods;
  return e;
}

key_event lookup(std::string_view seq, unsigned extra_mods) {
  for (const auto& e : keys::escape_table)
    if (e.seq == seq) return keys::special_event(e.key, e.mods | extra_mods);
  return {};
}

// A character with modifiers from kitty's protocol or modifyOtherKeys.
key_event char_key(long code, unsigned mods) {
  for (const auto& e : keys::functional_table)
    if (e.code == code) return keys::special_event(e.key, mods);
  if (code < 0x20 || code > 0x10FFFF) return {};
  return keys::text_event(char32_t(code), mods);
}

// A byte with the eighth bit set that is not UTF-8: Alt on a terminal that sets the meta bit.
parsed meta_byte(uint8_t b) { return {1, with_mods(byte_event(b & 0x7F), keys::mod_alt)}; }

parsed parse_utf8(std::string_view s, bool final) {
  uint8_t b0 = uint8_t(s[0]);
  size_t n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (n == 0) return meta_byte(b0);
  for (size_t k = 1; k < n; ++k) {
    if (k >= s.size()) return final ? meta_byte(b0) : need_more;
    if ((uint8_t(s[k]) & 0xC0) != 0x80) return meta_byte(b0);
  }
  size_t i = 0;
  char32_t cp = pc::utf8_next(s.substr(0, n), i);
  // xterm in UTF-8 sends a meta-bit key as the UTF-8 of the eight-bit byte (Alt-x as U+00F8);
  // a Latin-1 character without a code page 866 byte is that.
  if (cp >= 0x80 && cp <= 0xFF && pc::cp866_from_unicode(cp) < 0) return {n, meta_byte(uint8_t(cp)).event};
  return {n, keys::text_event(cp)};
}

// Numeric parameters of a CSI sequence: the first sub-parameter of each, -1 when empty.
struct csi_params {
  long v[4] = {-1, -1, -1, -1};
  int count = 0;
  unsigned mods_at(int k) const { return k < count && v[k] > 0 ? unsigned(v[k] - 1) & keys::mod_known : 0; }
};

csi_params parse_params(std::string_view p) {
  csi_params out;
  if (p.empty()) return out;
  out.count = 1;
  bool in_sub = false;
  for (char c : p) {
    if (c == ';') {
      if (out.count == 4) break;
      ++out.count;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub && out.count <= 4) {
      long& v = out.v[out.count - 1];
      if (v < 0) v = 0;
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

parsed parse_one(std::string_view s, bool final);

parsed parse_csi(std::string_view s, bool final) {
  const parsed alt_bracket{2, keys::text_event('[', keys::mod_alt)};
  size_t n = s.size(), i = 2;
  if (i < n && s[i] == '[') {  // linux console F1-F5: ESC [ [ A..E
    if (i + 1 >= n) return final ? alt_bracket : need_more;
    return {4, lookup(s.substr(0, 4), 0)};
  }
  while (i < n && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  size_t params_end = i;
  while (i < n && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= n) {
    if (!final) return need_more;
    return i == 2 ? alt_bracket : parsed{i, {}};
  }
  uint8_t f = uint8_t(s[i]);
  if (f < 0x40 || f > 0x7E) return {i, {}};  // broken off: drop it, the byte starts anew
  size_t length = i + 1;
  std::string_view p = s.substr(2, params_end - 2);
  if (i != params_end) return {length, {}};
  if (!p.empty() && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?')) return {length, {}};
  csi_params ps = parse_params(p);
  switch (f) {
    case '~':
      if (ps.v[0] == 27 && ps.count >= 3) return {length, char_key(ps.v[2], ps.mods_at(1))};  // modifyOtherKeys
      [[fallthrough]];
    case '^':   // rxvt: Ctrl
    case '$':   // rxvt: Shift
    case '@': {  // rxvt: Ctrl+Shift
      if (ps.v[0] < 0) return {length, {}};
      unsigned mods = f == '^' ? keys::mod_ctrl
                      : f == '$' ? keys::mod_shift
                      : f == '@' ? keys::mod_ctrl | keys::mod_shift
                                 : ps.mods_at(1);
      std::string canonical = "\x1b[" + std::to_string(ps.v[0]) + "~";
      return {length, lookup(canonical, mods)};
    }
    case 'u':  // kitty
      return {length, ps.v[0] < 0 ? key_event{} : char_key(ps.v[0], ps.mods_at(1))};
    default:
      // A key with a letter final takes no number but 1 before its modifier (CSI 1;5A).
      if (ps.v[0] > 1) return {length, {}};
      char canonical[] = {char(esc_byte), '[', char(f)};
      return {length, lookup({canonical, 3}, ps.mods_at(1))};
  }
}

parsed parse_ss3(std::string_view s, bool final) {
  size_t n = s.size();
  if (n < 3) return final ? parsed{2, keys::text_event('O', keys::mod_alt)} : need_more;
  size_t i = 2;
  unsigned mods = 0;
  if (s[2] >= '0' && s[2] <= '9') {  // old xterm: the modifier before the final (SS3 5P)
    if (n < 4) return final ? parsed{3, {}} : need_more;
    mods = unsigned(s[2] - '1') & keys::mod_known;
    i = 3;
  }
  char canonical[] = {char(esc_byte), 'O', s[i]};
  return {i + 1, lookup({canonical, 3}, mods)};
}

// xterm's answers to the colour question (DCS 1 + r ... ST, DCS 0 + r ST, and its version,
// DCS > | ... ST) come after the question was given up: not keys. ESC P followed by anything
// else is Alt-P.
std::optional<parsed> parse_termcap_reply(std::string_view s, bool final) {
  constexpr std::string_view reply_starts[] = {"\x1bP1+r", "\x1bP0+r", "\x1bP>|"};
  constexpr std::string_view string_end = "\x1b\\";
  for (std::string_view start : reply_starts) {
    size_t n = std::min(s.size(), start.size());
    if (s.substr(0, n) != start.substr(0, n)) continue;
    if (s.size() < start.size()) return final ? std::nullopt : std::optional(need_more);
    size_t end = s.find(string_end, start.size());
    if (end != std::string_view::npos) return parsed{end + string_end.size(), {}};
    return final ? parsed{s.size(), {}} : need_more;
  }
  return std::nullopt;
}

parsed parse_escape(std::string_view s, bool final) {
  const parsed esc_key{1, keys::special_event(special::esc)};
  if (s.size() < 2) return final ? esc_key : need_more;
  char c = s[1];
  if (c == '[') return parse_csi(s, final);
  if (c == 'O') return parse_ss3(s, final);
  if (uint8_t(c) == esc_byte) {
    // rxvt sends Alt with a special key as ESC before the key's own sequence.
    if (s.size() < 3) return final ? esc_key : need_more;
    if (s[2] == '[' || s[2] == 'O') {
      parsed sub = parse_escape(s.substr(1), final);
      if (sub.length == 0) return need_more;
      if (sub.event.kind == key_event::special_key && sub.length > 2)
        return {1 + sub.length, with_mods(sub.event, keys::mod_alt)};
    }
    return esc_key;
  }
  if (c == 'P')
    if (auto reply = parse_termcap_reply(s, final)) return *reply;
  parsed sub = parse_one(s.substr(1), final);
  if (sub.length == 0) return need_more;
  return {1 + sub.length, with_mods(sub.event, keys::mod_alt)};
}

parsed parse_one(std::string_view s, bool final) {
  uint8_t b = uint8_t(s[0]);
  if (b == esc_byte) return parse_escape(s, final);
  if (b < 0x80) return {1, byte_event(b)};
  return parse_utf8(s, final);
}

}  // namespace

void key_decoder::decode(bool final, std::vector<uint16_t>& out) {
  std::string_view view(held_);
  size_t pos = 0;
  while (pos < view.size()) {
    parsed p = parse_one(view.substr(pos), final);
    if (p.length == 0) break;
    if (uint16_t code = to_bios(p.event)) out.push_back(code);
    pos += p.length;
  }
  held_.erase(0, pos);
}

void key_decoder::feed(std::string_view bytes, int64_t now_us, std::vector<uint16_t>& out) {
  expire(now_us, out);
  if (bytes.empty()) return;
  size_t before = held_.size();
  held_.append(bytes);
  decode(false, out);
  // What is still held started with these bytes unless it was all held before.
  if (before == 0 || held_.size() < before + bytes.size()) held_since_us_ = now_us;
}

void key_decoder::wipe_spent() {
  const size_t held = held_.size();
  held_.resize(held_.capacity());  // the storage past the held bytes, zero-filled
  held_.resize(held);
}

int64_t key_decoder::deadline_us() const { return held_.empty() ? pc::no_event : held_since_us_ + delay_us_; }

void key_decoder::expire(int64_t now_us, std::vector<uint16_t>& out) {
  if (!held_.empty() && now_us >= held_since_us_ + delay_us_) decode(true, out);
}

uint16_t key_code_of_char(char32_t ch) {
  if (ch < 0x80) return to_bios(byte_event(uint8_t(ch)));
  return to_bios(keys::text_event(ch));
}

}  // namespace host
