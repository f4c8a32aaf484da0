// Until the key commands are in: a typed character is sent, Alt-X leaves, other keys do nothing.
#include "linekit/line.h"
#include "term/state.h"

namespace term {

namespace {
constexpr uint16_t key_alt_x = 0x2D00;
}

void handle_key(uint16_t key) {
  if (key & 0xFF) {
    linekit::line_put(*port, uint8_t(key & 0xFF));
    return;
  }
  if (key == key_alt_x) leave_term();
}

}  // namespace term
