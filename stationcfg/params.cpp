// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter report parser.
#include "stationcfg/params.h"

#include <algorithm>
#include <cstring>

#include "stationcfg/texts.h"

namespace stationcfg {

char param_table[param_rows][param_width];

const std::array<report_keyword, keyword_count> report_keywords = {{
    {"MODEL", 1, 0},
    {"CONECTION", 1, 1},  // the station's spelling
    {"MODE", 1, 2},       // after "MODEL", so that a "MODEL" line is not taken for it
    {"AON", 1, 3},
    {"SENDER", 1, 4},
    {"SYNTHESIZES R&S", 2, 5},
    {"FREQ MARKER", 1, 7},
    {"FREQ DISCONNECT", 1, 8},
    {"FREQ OCCUPY", 1, 9},
    {"LEVEL TRANSMIT", 1, 10},
    {"LEVEL DETECT", 1, 11},
    {"LEVEL GAIN", 1, 12},
    {"PHONE NUMBER", 1, 13},
    {"SERIAL NUMBER", 1, 14},
    {"START UP LOCKED CODE", 1, 15},
    {"ACCESS", 1, 16},
    {"PASSWORD", 1, 17},
    {"CURRENT CHANEL", 1, 18},  // the station's spelling
    {"AVAILABLE CHANNELS", 16, 19},
}};

const std::array<translation, translation_count> value_translation = {{
    {"ON", texts::word_on},
    {"OFF", texts::word_off},
    {"SEARCHING", texts::word_searching},
    {"RINGING", texts::word_ringing},
    {"TEST", texts::word_test},
    {"ANSWER", texts::word_answer},
    {"DIALING", texts::word_dialing},
    {"REMOTE", texts::word_remote},
    {"BASE", texts::word_base},
    {"DISABLE", texts::word_disable},
    {"ENABLE", texts::word_enable},
    {"OPEN", texts::word_open},
}};

namespace {

constexpr char cr = '\r', lf = '\n', blank = ' ', dot = '.';

template <size_t N, class T, class F>
constexpr std::array<const char*, N> words_of(const std::array<T, N>& table, F word) {
  std::array<const char*, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = word(table[i]);
  return out;
}

const auto keyword_words = words_of(report_keywords, [](const report_keyword& k) { return k.word; });
const auto english_words = words_of(value_translation, [](const translation& t) { return t.english; });

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Copies at most a row's 19 characters: a longer value is cut rather than run into the next row.
void set_row(int row, std::string_view value) {
  size_t n = std::min(value.size(), size_t(param_text_max));
  std::memcpy(param_table[row], value.data(), n);
  param_table[row][n] = '\0';
}

}  // namespace

void clear_params() {
  for (auto& row : param_table) row[0] = '\0';
}

int16_t find_keyword(char* text, const char* const* words, int16_t count) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  for (int16_t i = 0; i < count; ++i)
    if (std::strstr(text, words[i])) return i;
  return -1;
}

void store_values(char* text, int16_t row, int16_t count) {
  char* pos = text;
  for (int i = 0; i < count && row + i < param_rows; ++i) {
    if (*pos == '\0') break;  // the line is over: this row and the rest stay empty
    if (is_digit(*pos)) {
      size_t len = std::strcspn(pos, " ");
      set_row(row + i, std::string_view(pos, len));
      pos += len;
      while (*pos == blank) ++pos;
    } else {
      int16_t k = find_keyword(pos, english_words.data(), translation_count);
      set_row(row + i, k >= 1 ? value_translation[size_t(k)].russian : std::string_view(pos));
    }
  }
}

void parse_report(char* text) {
  clear_params();
  char* line = text;
  while (char* cut = std::strchr(line, cr)) {
    *cut = '\0';
    int16_t k = find_keyword(line, keyword_words.data(), keyword_count);
    if (k == channel_keyword) {
      // The list goes on on the next line: join the two.
      *cut = blank;
      if (cut[1] == lf) cut[1] = blank;
      cut = std::strchr(cut + 1, cr);
      if (cut) *cut = '\0';
    }
    if (k >= 0) {
      // A line without dots has no value; it is skipped.
      if (char* p = std::strchr(line, dot)) {
        while (*p == dot) ++p;
        if (*p) ++p;  // the separator
        const report_keyword& kw = report_keywords[size_t(k)];
        store_values(p, int16_t(kw.first_row), int16_t(kw.values));
      }
    }
    if (!cut) break;
    *cut = cr;
    line = cut + 1;
  }
}

}  // namespace stationcfg
