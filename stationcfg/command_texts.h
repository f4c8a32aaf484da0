// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the command runner and the menu commands, as code page 866 bytes.
#pragma once

#include "pc/cp866.h"

namespace stationcfg::command_texts {

// The runner's windows; the progress window shows the connection's text_working.
inline constexpr auto connect_first = pc::cp866("Выполните команду <Соединить>");
inline constexpr auto password_first = pc::cp866("Выполните команду <Ввести пароль>");
inline constexpr auto command_failed = pc::cp866("Команда НЕ отработалась");

// Access and number commands.
inline constexpr auto enter_password = pc::cp866("Введите пароль");
inline constexpr auto already_unlocked = pc::cp866("Станция УЖЕ распаролена");
inline constexpr auto wrong_password = pc::cp866("Неверный пароль");
inline constexpr auto enter_iv_number = pc::cp866("Введите номер ИВ");
inline constexpr auto enter_aon_number = pc::cp866("Введите новый номер АОНа");
inline constexpr auto enter_new_password = pc::cp866("Введите новый пароль");
// What the АОН row holds while АОН is off: parts of "НЕДОСТУПЕН" and "ВЫКЛЮЧ".
inline constexpr auto aon_unavailable = pc::cp866("НЕДОСТУП");
inline constexpr auto aon_off = pc::cp866("ВЫКЛ");

// Trunk commands.
inline constexpr auto enter_trunk = pc::cp866("Введите номер ствола");
inline constexpr auto trunk_range = pc::cp866("Из диапазона от 1 до 22");
inline constexpr auto enter_start = pc::cp866("Номер начального канала в стволе");
inline constexpr auto start_range = pc::cp866("Из диапазона от 0 до 15");
inline constexpr auto enter_count = pc::cp866("Число каналов идущих подряд");
inline constexpr auto count_range = pc::cp866("Из диапазона от 1 до 8");
inline constexpr auto bad_trunk = pc::cp866("Неправильный номер ствола");

// Trunk and level commands.
inline constexpr auto bad_parameters = pc::cp866("Неправильные параметры команды");

// Level commands.
inline constexpr auto enter_tx_level = pc::cp866("Введите новый уровень передачи");
inline constexpr auto enter_detect_level = pc::cp866("Введите новый уровень обнаружения");
inline constexpr auto enter_gain_level = pc::cp866("Введите новый уровень усиления");

}  // namespace stationcfg::command_texts
