// SPDX-License-Identifier: GPL-2.0-or-later
// Windows COM port names to the device paths that open them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/win/com_name.h"

namespace {

struct name_case {
  const char* name;
  std::optional<std::string> path;
};

const name_case name_cases[] = {
    {"COM7", R"(\\.\COM7)"},
    {"com7", R"(\\.\COM7)"},
    {"Com12", R"(\\.\COM12)"},
    {"COM1", R"(\\.\COM1)"},
    {R"(\\.\COM12)", R"(\\.\COM12)"},
    {R"(\\.\com3)", R"(\\.\COM3)"},
    {"COM4096", R"(\\.\COM4096)"},
    {"COM4097", std::nullopt},
    {"COM99999", std::nullopt},
    {"COM0", std::nullopt},
    {"COM07", std::nullopt},
    {"COM", std::nullopt},
    {"COM7:", std::nullopt},
    {"COM 7", std::nullopt},
    {" COM7", std::nullopt},
    {"COM-1", std::nullopt},
    {"COM1x", std::nullopt},
    {"CON", std::nullopt},
    {"LPT1", std::nullopt},
    {R"(\\.\)", std::nullopt},
    {R"(\\.\COM7\x)", std::nullopt},
    {R"(\\.\\.\COM7)", std::nullopt},
    {R"(\\?\COM7)", std::nullopt},
    {R"(C:\COM7)", std::nullopt},
    {"sim", std::nullopt},
    {"tcp:localhost:2000", std::nullopt},
    {"/dev/ttyS0", std::nullopt},
    {"", std::nullopt},
};

TEST(ComName, NamesGiveTheirDevicePaths) {
  for (const auto& c : name_cases) EXPECT_EQ(host::win::com_device_path(c.name), c.path) << c.name;
}

}  // namespace
