// SPDX-License-Identifier: GPL-2.0-or-later
// A scripted user at the keyboard. Typed-ahead keys go into the BIOS buffer at once; "on demand"
// keys arrive one at a time, only when the program looks for a key and the buffer is empty, as
// a user types after seeing the screen; timed keys arrive at a machine time.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace test {

void type_keys(std::initializer_list<uint16_t> keys);
void script_keys(std::initializer_list<uint16_t> keys);
void script_key_at(int64_t at_us, uint16_t key);
// Keys scripted or typed that the program has not taken yet.
int scripted_keys_left();

}  // namespace test
