// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter table: the station's parameter report turned into 35 short texts in a fixed
// order, and their display in the parameter window.
//
// A report line names a parameter by its keyword (in either case) anywhere in the line, then a
// run of dots, one separator character, and the value or values up to the CR. A value that
// starts with a digit is one word ending at the next blank; any other value is the rest of the
// line, given in Russian when it contains one of the station's state words. The channel list
// continues on the line after its keyword line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace stationcfg {

constexpr int param_rows = 35;
constexpr int param_width = 20;  // a NUL-terminated text of at most 19 characters
constexpr int param_text_max = param_width - 1;

// The values of the last report; a row missing from it is empty.
extern char param_table[param_rows][param_width];

struct report_keyword {
  const char* word;  // upper case
  int values;        // how many values the line carries
  int first_row;     // the row of the first one; the others follow
};
constexpr int keyword_count = 19;
constexpr int channel_keyword = 18;  // "AVAILABLE CHANNELS": its values go on onto the next line
extern const std::array<report_keyword, keyword_count> report_keywords;

struct translation {
  const char* english;
  std::string_view russian;
};
constexpr int translation_count = 12;
// Searched in order; the first match gives the Russian word, except "ON" (index 0), which
// leaves the text as reported.
extern const std::array<translation, translation_count> value_translation;

struct param_label {
  std::string_view text;
  int row, col;   // window position of the label in the parameter window
  int value_col;  // the value's column on the same row: 27 on the left, 62 on the right
};
extern const std::array<param_label, param_rows> param_labels;

// Makes every row empty.
void clear_params();
// Upper-cases the text in place (Latin letters only) and answers the index of the first word of
// the table, in table order, that occurs anywhere in it; -1 when none does.
int16_t find_keyword(char* text, const char* const* words, int16_t count);
// Stores `count` values starting at text into rows row, row + 1, ...; text ends at its NUL.
void store_values(char* text, int16_t row, int16_t count);
// Fills param_table from a report (lines ending in CR LF, NUL-terminated); changes the text in
// place: it is left in upper case and the channel list's line break is blanked.
void parse_report(char* text);
// Draws every label and value into the parameter window; the active window stays active.
void show_params();

}  // namespace stationcfg
