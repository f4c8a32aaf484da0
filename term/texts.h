// SPDX-License-Identifier: GPL-2.0-or-later
// term's own texts, byte for byte: the help screen, the prompt and message boxes, the command
// texts it sends and the names of its files. Box characters are code page 866 bytes, written
// here as their glyphs.
#pragma once

#include <string_view>

#include "pc/cp866.h"

namespace term::texts {

// ---- the help screen: written through the console into a 62-column window ----------------

inline constexpr auto help_line_1 = pc::cp866("\x1B[1;1H\x1B[0;1;37;40m┌────── \x1B[31mTerm HELP  [F1] \x1B[37m─────────────────────────────────────┐\n");
inline constexpr auto help_line_2 = pc::cp866("│\x1B[60C│\n");
inline constexpr auto help_line_3 = pc::cp866("│  \x1B[0;32mALT-C:  \x1B[36mClear the screen\x1B[8C\x1B[32mPGUP :  \x1B[36mChanel Up         \x1B[1;37m│\n");
inline constexpr auto help_line_4 = pc::cp866("│  \x1B[0;32mALT-D:  \x1B[36mDial a number\x1B[11C\x1B[32mPGDN :  \x1B[36mChanel Down       \x1B[1;37m│\n");
inline constexpr auto help_line_5 = pc::cp866("│  \x1B[0;32mALT-E:  \x1B[36mToggle echo\x1B[15C\x1B[32mF2 :  \x1B[36mToggle log file   \x1B[1;37m│\n");
inline constexpr auto help_line_6 = pc::cp866("│  \x1B[0;32mALT-H:  \x1B[36mHang Up\x1B[19C\x1B[32mF9 :  \x1B[36mNothing Now       \x1B[1;37m│\n");
inline constexpr auto help_line_7 = pc::cp866("│  \x1B[0;32mALT-L:  \x1B[36mToggle line feeds\x1B[8C\x1B[32mF10 :  \x1B[36mNothing Now       \x1B[1;37m│\n");
inline constexpr auto help_line_8 = pc::cp866("│  \x1B[0;32mALT-P:  \x1B[36mChange parameters       \x1B[32mALT-N:  \x1B[36mChange chanel\x1B[33C\x1B[1;37m│\n");
inline constexpr auto help_line_9 = pc::cp866("│  \x1B[0;32mALT-S:  \x1B[36mSend commands from file \x1B[32mALT-X:  \x1B[36mExit to DOS\x1B[7C\x1B[1;37m│\n");
inline constexpr auto help_line_10 = pc::cp866("├────────────────────────────────────────────────────────────┤\n");
inline constexpr auto help_line_11 = pc::cp866("│  \x1B[0;37m                                             KVD Rimbal   \x1B[1;37m│\n");
inline constexpr auto help_line_12 = pc::cp866("└────────────────────────────────────────────────────────────┘\x1B[0;36m");

inline constexpr std::string_view help_lines[] = {
    help_line_1, help_line_2, help_line_3, help_line_4,  help_line_5,  help_line_6,
    help_line_7, help_line_8, help_line_9, help_line_10, help_line_11, help_line_12,
};

// ---- prompt and message boxes -------------------------------------------------------------

inline constexpr std::string_view exit_prompt = "Exit Term ?";
inline constexpr std::string_view number_prompt = "Enter number :->";
inline constexpr std::string_view params_prompt = "Enter parameters (Ex: 2400N81) ->";
inline constexpr std::string_view channel_prompt = "Enter chanel ->";
inline constexpr std::string_view invalid_params_message = "Invalid parameters, Press ENTER to continue\a";
inline constexpr std::string_view no_response_message = "Modem does not respond,  Press ENTER to continue\a";

// ---- what is sent on the line ---------------------------------------------------------------

inline constexpr const char* tone_dial = "ATDT";
inline constexpr const char* pulse_dial = "ATDP";
inline constexpr const char* channel_prefix = "AT\"N";
inline constexpr const char* command_end = "\r";
inline constexpr const char* escape_to_command_mode = "+++";
inline constexpr const char* hang_up_command = "ATH0\r";
inline constexpr const char* answer_ok = "OK";

// ---- files in the current directory -----------------------------------------------------------

inline constexpr const char* log_name = "term.log";
inline constexpr const char* ini_name = "Term.Ini";

}  // namespace term::texts
