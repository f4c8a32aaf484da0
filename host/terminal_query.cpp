// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "host/terminal_tty.h"

namespace host {
namespace {

// DCS + q "Co;RGB" ST, the names in hex; XTVERSION; DA1.
constexpr std::string_view the_query = "\x1bP+q436F;524742\x1b\\\x1b[>0q\x1b[c";
constexpr std::string_view dcs = "\x1bP", string_end = "\x1b\\";
constexpr std::string_view termcap_reply = "1+r", version_reply = ">|";
// XTVERSION's text from xterm: its name and patch number. 256 colours it has had since long
// before it could say its version; direct colour since patch 331.
constexpr std::string_view xterm_version = "XTerm(";
constexpr long xterm_direct_patch = 331;
constexpr std::string_view private_csi = "\x1b[?";
constexpr char attributes_final = 'c';

constexpr int palette_colours = 256, sixteen_colours = 16;
constexpr int direct_bits = 8;  // bits per primary that make the VGA's colours exact

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits a character; nothing when the text is not that.
std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}

// A whole decimal number, or -1.
long whole_number(std::string_view s) {
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::strtol(std::string(s).c_str(), nullptr, 10);
}

// "8" or "8/8/8": true when every primary has at least direct_bits.
bool full_direct_colour(std::string_view rgb) {
  if (rgb.empty()) return false;
  while (!rgb.empty()) {
    size_t slash = std::min(rgb.find('/'), rgb.size());
    if (whole_number(rgb.substr(0, slash)) < direct_bits) return false;
    rgb.remove_prefix(std::min(slash + 1, rgb.size()));
  }
  return true;
}

struct told {
  bool termcap = false;  // XTGETTCAP answered for the colours
  long colours = -1;
  bool direct = false;
  long xterm_patch = -1;
};

// The name=value pairs of one DCS 1 + r reply (after "1+r").
void read_pairs(std::string_view pairs, told& t) {
  while (!pairs.empty()) {
    size_t semi = std::min(pairs.find(';'), pairs.size());
    std::string_view pair = pairs.substr(0, semi);
    pairs.remove_prefix(std::min(semi + 1, pairs.size()));
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    auto name = from_hex(pair.substr(0, eq)), value = from_hex(pair.substr(eq + 1));
    if (!name || !value) continue;
    if (*name == "Co" || *name == "colors") t.colours = whole_number(*value);
    if (*name == "RGB") t.direct = full_direct_colour(*value);
    t.termcap = true;
  }
}

}  // namespace

std::string_view colour_query() { return the_query; }

colour_answer read_colour_answer(std::string_view input, colour_depth known) {
  colour_answer a;
  told t;
  size_t i = 0;
  while (i < input.size()) {
    std::string_view rest = input.substr(i);
    if (rest.starts_with(dcs)) {
      size_t end = rest.find(string_end, dcs.size());
      if (end == std::string_view::npos) break;  // cut off: the rest of it never comes as keys
      std::string_view body = rest.substr(dcs.size(), end - dcs.size());
      if (body.starts_with(termcap_reply)) read_pairs(body.substr(termcap_reply.size()), t);
      if (body.starts_with(version_reply)) {
        std::string_view text = body.substr(version_reply.size());
        if (text.starts_with(xterm_version)) {
          text.remove_prefix(xterm_version.size());
          t.xterm_patch = whole_number(text.substr(0, text.find(')')));
        }
      }
      i += end + string_end.size();
      continue;
    }
    if (rest.starts_with(private_csi)) {
      size_t f = private_csi.size();
      while (f < rest.size() && rest[f] >= 0x30 && rest[f] <= 0x3F) ++f;
      if (f < rest.size() && rest[f] == attributes_final) {
        a.complete = true;
        i += f + 1;
        continue;
      }
    }
    a.other_input += input[i++];
  }
  // The terminal's own word on its colours first; else what its version says.
  if (!t.termcap && t.xterm_patch >= 0) {
    t.direct = t.xterm_patch >= xterm_direct_patch;
    t.colours = palette_colours;
  }
  colour_depth told_depth = t.direct                         ? colour_depth::direct
                            : t.colours >= palette_colours   ? colour_depth::palette256
                            : t.colours >= sixteen_colours   ? colour_depth::sixteen
                                                             : colour_depth::none;
  a.depth = std::max(known, told_depth);
  return a;
}

colour_answer ask_colours(int in_fd, int out_fd, int deadline_ms, colour_depth known) {
  using clock = std::chrono::steady_clock;
  const clock::time_point end = clock::now() + std::chrono::milliseconds(deadline_ms);
  std::string got;
  colour_answer a{known, false, {}};
  if (!terminal_write_all(out_fd, the_query)) return a;
  for (;;) {
    a = read_colour_answer(got, known);
    if (a.complete) return a;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    if (left <= 0) return a;
    pollfd p{in_fd, POLLIN, 0};
    int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno != EINTR) return a;
    if (r <= 0) continue;
    if (!(p.revents & POLLIN)) return a;  // hung up
    char buf[512];
    ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n > 0)
      got.append(buf, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      return a;
  }
}

}  // namespace host
