// SPDX-License-Identifier: GPL-2.0-or-later
// JSON strings, the shared objects, and the check of a line.
#include "stationctl/json.h"

#include <cstdint>
#include <cstdio>

#include "pc/cp866.h"

namespace stationctl {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8_sequence(std::string_view text) {
  auto at = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : 0; };
  auto follows = [&](size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) { return at(i) >= lo && at(i) <= hi; };
  uint8_t b = at(0);
  if (text.empty()) return 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return follows(1) ? 2 : 0;
  if (b == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
  if (b == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
  if (b >= 0xE1 && b <= 0xEF) return follows(1) && follows(2) ? 3 : 0;
  if (b == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
  if (b == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
  return 0;
}

// A reader of one JSON value at a time, false as soon as the text is not JSON.
class json_reader {
 public:
  explicit json_reader(std::string_view text) : t_(text) {}

  bool whole_object() {
    blank();
    if (peek() != '{' || !value(0)) return false;
    blank();
    return at_ == t_.size();
  }

 private:
  char peek() const { return at_ < t_.size() ? t_[at_] : '\0'; }
  void blank() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
  }
  bool word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool digits() {
    size_t from = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }
  bool number() {
    if (peek() == '-') ++at_;
    if (peek() == '0') ++at_;
    else if (!digits()) return false;
    if (peek() == '.' && (++at_, !digits())) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return false;
    }
    return true;
  }
  bool hex4() {
    for (int i = 0; i < 4; ++i, ++at_) {
      char c = peek();
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
  }
  bool string() {
    if (peek() != '"') return false;
    ++at_;
    for (;;) {
      if (at_ >= t_.size()) return false;
      auto b = uint8_t(t_[at_]);
      if (b == '"') {
        ++at_;
        return true;
      }
      if (b < 0x20) return false;
      if (b == '\\') {
        ++at_;
        char e = peek();
        ++at_;
        if (e == 'u') {
          if (!hex4()) return false;
        } else if (e == '\0' || std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
        continue;
      }
      size_t n = utf8_sequence(t_.substr(at_));
      if (n == 0) return false;
      at_ += n;
    }
  }
  // The members of an object or the items of an array, after its opening bracket.
  bool items(char close, bool members, int depth) {
    blank();
    if (peek() == close) return ++at_, true;
    for (;;) {
      blank();
      if (members) {
        if (!string()) return false;
        blank();
        if (peek() != ':') return false;
        ++at_;
        blank();
      }
      if (!value(depth + 1)) return false;
      blank();
      if (peek() == close) return ++at_, true;
      if (peek() != ',') return false;
      ++at_;
    }
  }
  bool value(int depth) {
    if (depth > json_depth_max) return false;
    switch (peek()) {
      case '{': return ++at_, items('}', true, depth);
      case '[': return ++at_, items(']', false, depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  std::string_view t_;
  size_t at_ = 0;
};

}  // namespace

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    auto b = uint8_t(utf8[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
      ++i;
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
      ++i;
    } else if (size_t n = utf8_sequence(utf8.substr(i)); n > 0) {
      out.append(utf8.substr(i, n));
      i += n;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  return out + "\"";
}

std::string json_strings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + json_string(items[i]);
  return out + "]";
}

std::string utf8_of_cp866(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += pc::cp866_utf8[uint8_t(c)].view();
  return out;
}

std::string error_json(int status, std::string_view message) {
  return "{\"schema\":1,\"status\":" + std::to_string(status) + ",\"error\":" + json_string(message) + "}\n";
}

std::string saved_json(std::string_view file) {
  return "{\"schema\":1,\"status\":0,\"file\":" + json_string(file) + "}\n";
}

bool json_object_well_formed(std::string_view text) { return json_reader(text).whole_object(); }

}  // namespace stationctl
