// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (a file name, a device's USB strings, a value read from a file) as it may be
// shown on the user's terminal: a byte that does not print (a control character, DEL, a C1
// control, a byte that is not UTF-8) is shown as \xHH, so that nothing read can move the cursor,
// change colours or the window title, or clear the screen, and nothing invisible (a byte order
// mark, a zero-width or a direction mark) hides in a name.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The text with every byte that does not print as \xHH (a backslash too, so the form is
// unambiguous).
std::string printable(std::string_view text);

// The same for a name one may copy into a command: in single quotes when it holds a blank or
// a quote (the quote itself then shown as \x27), as it is otherwise.
std::string printable_name(std::string_view name);

}  // namespace host
