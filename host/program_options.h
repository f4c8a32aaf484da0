// SPDX-License-Identifier: GPL-2.0-or-later
// The long options of the programs that run on the emulated PC (stationcfg, term), read before
// the machine boots.
//
// Principles of operation. The arguments are looked at from left to right and the first that
// starts with "--" decides: --help prints the program's usage and --version its version on
// standard output, each ending the program with status 0; a program's own long option (--list)
// runs its action and ends the program with the action's status; any other is a usage
// error (a message on standard error, status 2). An argument that does not start with "--" is
// the program's own and is left as it is, so the DOS program's argument rules stay unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct long_option {
  std::string_view name;    // without the dashes: "list"
  std::function<int()> run;  // prints what the option asks for; returns the exit status
};

// Returns when no argument starts with "--"; otherwise ends the program as above.
void take_long_options(int argc, const char* const* argv, std::string_view program, std::string_view usage,
                       const std::vector<long_option>& own = {});

// How COM1 to COM4 are mapped, for a program's usage text.
extern const char* const com_mapping_usage;

}  // namespace host
