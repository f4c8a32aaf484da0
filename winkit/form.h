// SPDX-License-Identifier: GPL-2.0-or-later
// Input forms: masked fields in the active window.
//
// A field's length is the length of its mask; each mask character says what its position takes:
// '%' a digit or a blank, '#' a digit, '*' a character of 0x20-0x7E, 0x80-0xB3 or 0xE0-0xEF
// (printable ASCII, the code page 866 letters А-п and р-я, and 0xB0-0xB3); a blank is taken in
// every position. Typing overwrites at the cursor and moves it on (a full field keeps the
// cursor on its last cell); Left, Right, Home and End move inside the field; Backspace and Del
// take a character out and close up the rest; Tab and Down go to the next field, Shift-Tab and
// Up to the previous one. Enter moves to the next field and, in the last one, ends the form, as
// does Ctrl-Enter in any field. Esc cancels the form only while the kit's Escape switch is on.
// A hidden field shows a blank for every character.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace winkit {

struct form_field {
  int row = 0, col = 0;
  std::string_view mask;
  bool hidden = false;
  char* buffer = nullptr;  // mask length + 1 bytes
  std::vector<char> text;  // the text being edited
};

struct form {
  int window = 0;           // the window the fields are in
  uint8_t normal_attr = 0;  // fields not being edited
  uint8_t editing_attr = 0; // the field being edited
  std::vector<form_field> fields;
};

// A form in the active window (form.window is 0 when there is none: error_no_window).
form begin_form(uint8_t normal_attr, uint8_t editing_attr);
// Defines a field and shows it empty; its buffer is filled with blanks to the field length and
// NUL-terminated at once. -1 (error_bad_argument) when it does not fit the window's interior or
// its mask is empty or holds another character.
int add_field(form& f, int row, int col, std::string_view mask, bool hidden, char* buffer);
// Edits the fields, first to last. 0 when the form is ended: each buffer then holds its field's
// text, blank-padded to the field length. -1 when Esc cancelled it (error_escape; the buffers
// stay blank), when it has no fields (error_bad_argument) or its window is gone (error_no_window).
int read_form(form& f);

}  // namespace winkit
