// SPDX-License-Identifier: GPL-2.0-or-later
// Windows serial ports by their names: "COM7", "com7" or the device path "\\.\COM12".
//
// The device path is what CreateFile opens: COM1 to COM9 are also names in every directory,
// COM10 and above only devices, so every port is opened by its path. A port number is 1 to 4096
// (the system's COM port database arbitrates no more), written without leading zeros; anything
// else (a file path, "COM0", "COM7:", "\\.\COM7\x", a space) is no port name, so that no value
// reaches CreateFile as anything but a COM device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::win {

// The device path of a port name ("\\.\COM7"), or nullopt when name is not one.
std::optional<std::string> com_device_path(std::string_view name);

}  // namespace host::win
