// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos.h"
#include "winkit/error.h"
#include "winkit/internal.h"

namespace winkit {
namespace detail {

kit_state::~kit_state() {
  for (auto& w : windows) pc::far_free(w.cells);
}

kit_state& kit() {
  static kit_state s;
  return s;
}

int fail(int code) {
  kit().error = code;
  return -1;
}

}  // namespace detail

int last_error() { return detail::kit().error; }

}  // namespace winkit
