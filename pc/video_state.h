// SPDX-License-Identifier: GPL-2.0-or-later
// The video adapter's state, kept in the machine: the text page and the cursor.
#pragma once

#include "pc/screen.h"

namespace pc::detail {

struct video_state {
  cell cells[screen_rows * screen_cols];
  cursor_state cur;
};

}  // namespace pc::detail
