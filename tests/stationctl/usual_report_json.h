// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated station's usual report as report --json writes it: what the report's tests
// expect, and what the schema's tests change one piece of.
#pragma once

#include <string>

namespace test {

inline const std::string usual_report_json =
    "{\"schema\":1,\"model\":\"RS-100\",\"connection\":\"searching\",\"mode\":\"base\",\"aon\":\"off\","
    "\"sender\":\"on\",\"rx_synthesizer\":1450,\"tx_synthesizer\":1620,\"marker_frequency\":2100,"
    "\"disconnect_frequency\":425,\"occupy_frequency\":1750,\"tx_level\":128,\"detect_level\":64,"
    "\"gain_level\":100,\"iv_number\":12,\"serial_number\":\"004217\",\"lock_code\":\"0000\","
    "\"access\":\"enable\",\"password\":\"locked\",\"current_channel\":100,\"channel_0\":92,"
    "\"channel_1\":94,\"channel_2\":96,\"channel_3\":98,\"channel_4\":100,\"channel_5\":102,"
    "\"channel_6\":104,\"channel_7\":106,\"channel_8\":0,\"channel_9\":0,\"channel_10\":0,"
    "\"channel_11\":0,\"channel_12\":0,\"channel_13\":0,\"channel_14\":0,\"channel_15\":0}\n";

}  // namespace test
