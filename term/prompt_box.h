// SPDX-License-Identifier: GPL-2.0-or-later
// The prompt box: a framed box in the middle of the terminal window that asks for one line of
// text, or, with no room for an answer, shows a message until Enter or Esc.
//
// The box is W = L + M + 6 columns wide (L the text's length, M the answer's) and 5 rows high,
// centred across the screen and at row (window bottom - 5) / 2. What it covers, the cursor, the
// console's attribute and its escape state are all put back when it closes.
#pragma once

#include <string_view>

namespace term {

constexpr int prompt_esc = -2;    // Esc ended the input
constexpr int prompt_empty = -1;  // Enter with nothing typed
constexpr int prompt_typed = 0;   // Enter after an answer

struct prompt_geometry {
  int width, top, left;
  int text_col, answer_col;  // on row top + 2
};
prompt_geometry prompt_box_geometry(std::string_view text, int max);

// Lets the user type at most max printable characters (0x20-0x7E) into answer, which must hold
// max + 1 bytes and always ends with NUL. Returns prompt_esc, prompt_empty or prompt_typed.
// When the save area cannot be obtained nothing is shown and the answer is empty: prompt_esc.
int prompt_box(char* answer, std::string_view text, int max);

}  // namespace term
