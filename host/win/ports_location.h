// SPDX-License-Identifier: GPL-2.0-or-later
// Where the ports files are on Windows, in the order they are read: the user's
// (%APPDATA%\kirsa\ports, or %USERPROFILE%\AppData\Roaming\kirsa\ports when APPDATA is not
// set), then the machine's (%ProgramData%\kirsa\ports), as $XDG_CONFIG_HOME/kirsa/ports and
// /etc/kirsa/ports are on Linux. A variable that is empty or not an absolute path
// ("C:\Users\x", "\\server\share") is passed over, as a relative XDG_CONFIG_HOME is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::win {

// The value of an environment variable in UTF-8 (on Windows from the wide environment, so that
// a user's name in Cyrillic survives), nullopt when it is not set.
using environment_lookup = std::function<std::optional<std::string>(std::string_view name)>;

std::vector<std::string> windows_ports_files(const environment_lookup& environment);

}  // namespace host::win
