// SPDX-License-Identifier: GPL-2.0-or-later
// The console's texts of its shell, menus and parameter window, as code page 866 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/cp866.h"

namespace stationcfg::texts {

// Windows of the shell.
inline constexpr auto param_title = pc::cp866("< Информация о станции Кирса >");
inline constexpr auto exit_question = pc::cp866("Хотите окончить работу ? ");
inline constexpr auto exit_keys = pc::cp866("Жми <Y> - Да  <N> - Нет ");
inline constexpr auto status_line = pc::cp866("[Alt-X]=Quit");

// The menu bar and its pull-downs.
inline constexpr auto menu_file = pc::cp866("Файл ");
inline constexpr auto menu_load = pc::cp866("Загрузить");
inline constexpr auto menu_save = pc::cp866("Сохранить");
inline constexpr auto menu_save_as = pc::cp866("Сохранить как");
inline constexpr auto menu_exit = pc::cp866("Выход");
inline constexpr auto menu_link = pc::cp866("Соединение");
inline constexpr auto menu_connect = pc::cp866("Соединить");
inline constexpr auto menu_disconnect = pc::cp866("Разъединить");
inline constexpr auto menu_commands = pc::cp866("Команды");
inline constexpr auto menu_password = pc::cp866("Ввести пароль");
inline constexpr auto menu_iv = pc::cp866("Изменить ИВ");
inline constexpr auto menu_aon = pc::cp866("Вкл/Выкл АОН");
inline constexpr auto menu_trunk = pc::cp866("Изменить Ствол");
inline constexpr auto menu_trunk_part = pc::cp866("Изменить часть ствола");
inline constexpr auto menu_aon_number = pc::cp866("Изменить Номер АОНа");
inline constexpr auto menu_new_password = pc::cp866("Изменить Пароль");
inline constexpr auto menu_tx_level = pc::cp866("Изм уровень передачи");
inline constexpr auto menu_detect_level = pc::cp866("Изм уровень обнаружен");
inline constexpr auto menu_gain_level = pc::cp866("Изм уровень усиления");
inline constexpr auto menu_tests = pc::cp866("Тесты");
inline constexpr auto menu_terminal = pc::cp866("Терминал");

// Quick letters of the items above.
template <size_t N>
consteval uint8_t letter(const char (&utf8)[N]) {
  return uint8_t(pc::cp866(utf8)[0]);
}
inline constexpr uint8_t quick_file = letter("Ф");
inline constexpr uint8_t quick_load = letter("З");
inline constexpr uint8_t quick_save = letter("С");
inline constexpr uint8_t quick_save_as = letter("к");
inline constexpr uint8_t quick_exit = letter("В");
inline constexpr uint8_t quick_link = letter("С");
inline constexpr uint8_t quick_connect = letter("С");
inline constexpr uint8_t quick_disconnect = letter("Р");
inline constexpr uint8_t quick_commands = letter("К");
inline constexpr uint8_t quick_password = letter("В");
inline constexpr uint8_t quick_iv = letter("И");
inline constexpr uint8_t quick_aon = letter("А");
inline constexpr uint8_t quick_trunk = letter("С");
inline constexpr uint8_t quick_trunk_part = letter("ч");
inline constexpr uint8_t quick_aon_number = letter("Н");
inline constexpr uint8_t quick_new_password = letter("П");
inline constexpr uint8_t quick_tx_level = letter("р");
inline constexpr uint8_t quick_detect_level = letter("б");
inline constexpr uint8_t quick_gain_level = letter("у");
inline constexpr uint8_t quick_tests = letter("Т");
inline constexpr uint8_t quick_terminal = letter("р");

// Labels of the parameter window, one per row of the parameter table.
inline constexpr auto label_model = pc::cp866("Модель");
inline constexpr auto label_connection = pc::cp866("Соединение");
inline constexpr auto label_mode = pc::cp866("Режим");
inline constexpr auto label_aon = pc::cp866("АОН");
inline constexpr auto label_transmitter = pc::cp866("Передатчик");
inline constexpr auto label_synth_receive = pc::cp866("Синтезатор приемн");
inline constexpr auto label_synth_transmit = pc::cp866("Синтезатор передат");
inline constexpr auto label_freq_marker = pc::cp866("Частота маркера");
inline constexpr auto label_freq_release = pc::cp866("Частота отбоя");
inline constexpr auto label_freq_seize = pc::cp866("Частота занятия");
inline constexpr auto label_level_transmit = pc::cp866("Уровень передачи");
inline constexpr auto label_level_detect = pc::cp866("Уровень обнаружен");
inline constexpr auto label_gain = pc::cp866("Усиление");
inline constexpr auto label_iv_number = pc::cp866("Номер ИВ");
inline constexpr auto label_serial = pc::cp866("Серийный номер");
inline constexpr auto label_lock_code = pc::cp866("Код защиты АбСт");
inline constexpr auto label_access = pc::cp866("Доступ");
inline constexpr auto label_password = pc::cp866("Пароль");
inline constexpr auto label_current_channel = pc::cp866("Текущий канал");
// "Канал 0" to "Канал 15" are this word, a blank and the number.
inline constexpr auto label_channel = pc::cp866("Канал");

// Russian words for the station's state words.
inline constexpr auto word_on = pc::cp866("ВКЛЮЧ");
inline constexpr auto word_off = pc::cp866("ВЫКЛЮЧ");
inline constexpr auto word_searching = pc::cp866("ПОИСК");
inline constexpr auto word_ringing = pc::cp866("ЗВОНОК");
inline constexpr auto word_test = pc::cp866("ТЕСТ");
inline constexpr auto word_answer = pc::cp866("ОТВЕТ");
inline constexpr auto word_dialing = pc::cp866("НАБОР");
inline constexpr auto word_remote = pc::cp866("УДАЛЕННЫЙ");
inline constexpr auto word_base = pc::cp866("БАЗА");
inline constexpr auto word_disable = pc::cp866("НЕДОСТУПЕН");
inline constexpr auto word_enable = pc::cp866("ДОСТУПЕН");
inline constexpr auto word_open = pc::cp866("ОТКРЫТ");

}  // namespace stationcfg::texts
