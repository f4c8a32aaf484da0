// SPDX-License-Identifier: GPL-2.0-or-later
// Where the ports files are on Windows, from the environment.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/win/ports_location.h"

namespace {

using files = std::vector<std::string>;

files files_for(const std::map<std::string, std::string>& variables) {
  return host::win::windows_ports_files([&](std::string_view name) -> std::optional<std::string> {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  });
}

struct location_case {
  const char* what;
  std::map<std::string, std::string> variables;
  files expected;
};

const location_case location_cases[] = {
    {"the user's, then the machine's",
     {{"APPDATA", R"(C:\Users\Иван\AppData\Roaming)"}, {"ProgramData", R"(C:\ProgramData)"}},
     {R"(C:\Users\Иван\AppData\Roaming\kirsa\ports)", R"(C:\ProgramData\kirsa\ports)"}},
    {"a trailing separator is not doubled",
     {{"APPDATA", R"(D:\Roaming\)"}, {"ProgramData", "C:/ProgramData/"}},
     {R"(D:\Roaming\kirsa\ports)", R"(C:/ProgramData/kirsa\ports)"}},
    {"no APPDATA: the profile's roaming folder",
     {{"USERPROFILE", R"(C:\Users\x)"}},
     {R"(C:\Users\x\AppData\Roaming\kirsa\ports)"}},
    {"APPDATA wins over the profile",
     {{"APPDATA", R"(E:\App)"}, {"USERPROFILE", R"(C:\Users\x)"}},
     {R"(E:\App\kirsa\ports)"}},
    {"a network home", {{"APPDATA", R"(\\server\home\x)"}}, {R"(\\server\home\x\kirsa\ports)"}},
    {"a relative APPDATA is passed over",
     {{"APPDATA", R"(AppData\Roaming)"}, {"USERPROFILE", R"(C:\Users\x)"}},
     {R"(C:\Users\x\AppData\Roaming\kirsa\ports)"}},
    {"so is one on the current drive's current folder", {{"APPDATA", "C:Roaming"}}, {}},
    {"and one rooted on the current drive", {{"APPDATA", R"(\Roaming)"}}, {}},
    {"an empty one", {{"APPDATA", ""}, {"ProgramData", R"(C:\ProgramData)"}}, {R"(C:\ProgramData\kirsa\ports)"}},
    {"nothing set", {}, {}},
};

TEST(PortsLocation, FromTheEnvironment) {
  for (const auto& c : location_cases) EXPECT_EQ(files_for(c.variables), c.expected) << c.what;
}

}  // namespace
