// SPDX-License-Identifier: GPL-2.0-or-later
// The differences, the commands that make them, and the check afterwards.
#include "stationctl/changes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "stationcfg/access_commands.h"
#include "stationcfg/level_commands.h"
#include "stationcfg/station_link.h"
#include "stationcfg/trunk_commands.h"
#include "stationctl/json.h"
#include "stationctl/session.h"

namespace stationctl {

namespace {

// A number as the user types it into a field of width characters: the digits, then blanks.
template <size_t N>
void typed_field(int value, char (&field)[N]) {
  std::string digits = std::to_string(value);
  std::memset(field, ' ', N - 1);
  std::memcpy(field, digits.data(), std::min(digits.size(), N - 1));
  field[N - 1] = '\0';
}

bool is_channel(int setting) { return setting_defs[size_t(setting)].kind == setting_kind::channel; }

// One command of the run: the settings it changes, and the list it sends.
struct command {
  std::vector<const difference*> diffs;
  std::string step;
};

// The line of a command's list whose "Ok" means the station has made the change: its store
// command, else the command that applies it, else the last line before the report (the АОН
// number's own line).
int16_t making_line(int16_t count, const char* const list[]) {
  for (int16_t i = 0; i < count; ++i)
    if (list[i] == stationcfg::cmd_store || list[i] == stationcfg::cmd_quote_h) return i;
  return int16_t(count - 2);
}

constexpr int16_t never_made = INT16_MAX;

// The command being sent: for its outcome, and for the last words of a program ended in its
// middle. made_at is the line of its list that makes the change.
struct in_flight {
  const command* c = nullptr;
  audit_trail* audit = nullptr;
  const std::string *port = nullptr, *serial = nullptr;
  int16_t made_at = never_made;
};
in_flight flying;

// Whether the station has confirmed the line that makes the change in flight.
bool change_made() { return flying.made_at != never_made && list_lines_confirmed() > flying.made_at; }

list_result run_change(const std::string& step, int16_t count, const char* const list[]) {
  flying.made_at = making_line(count, list);
  return run_list(step, count, list);
}

// Sends one setting's command (or the channel run for every channel difference).
list_result send_command_for(const std::vector<const difference*>& diffs, const profile& current, const std::string& step) {
  const difference& d = *diffs.front();
  if (is_channel(d.setting)) {
    stationcfg::channel_list ch{};
    for (int p = 0; p < channel_count; ++p) ch[size_t(p)] = int16_t(current.values[size_t(first_channel_setting + p)].value_or(0));
    for (const difference* c : diffs) ch[size_t(setting_defs[size_t(c->setting)].position)] = int16_t(c->new_value);
    stationcfg::position_line_buffers lines;
    const char* list[stationcfg::channel_list_length];
    stationcfg::channel_lines(ch, lines, list);
    return run_change(step, stationcfg::channel_list_length, list);
  }
  char line[stationcfg::number_line_size];
  switch (d.setting) {
    case iv_number_setting: {
      char field[stationcfg::number_field_size];
      typed_field(d.new_value, field);
      const char* list[stationcfg::iv_number_list_length];
      stationcfg::iv_number_lines(field, line, list);
      return run_change(step, stationcfg::iv_number_list_length, list);
    }
    case aon_setting: {
      const char* list[stationcfg::aon_toggle_list_length];
      stationcfg::aon_toggle_lines(d.new_value == 1, list);
      return run_change(step, stationcfg::aon_toggle_list_length, list);
    }
    case aon_number_setting: {
      char field[stationcfg::number_field_size];
      typed_field(d.new_value, field);
      const char* list[stationcfg::aon_number_list_length];
      stationcfg::aon_number_lines(field, line, list);
      return run_change(step, stationcfg::aon_number_list_length, list);
    }
    default: {
      const stationcfg::level_setting levels[] = {stationcfg::level_setting::transmit,
                                                  stationcfg::level_setting::detect, stationcfg::level_setting::gain};
      char field[stationcfg::level_field_size];
      typed_field(d.new_value, field);
      char level_line[stationcfg::level_line_size];
      const char* list[stationcfg::level_list_length];
      // The profile's reader has taken only values the level dialog takes.
      if (!stationcfg::level_lines(levels[d.setting - tx_level_setting], field, level_line, list))
        return list_result::not_confirmed;
      return run_change(step, stationcfg::level_list_length, list);
    }
  }
}

// The commands of a run, in order: the channel differences together, the others one each.
std::vector<command> commands_of(const std::vector<difference>& diffs) {
  std::vector<command> out;
  for (const difference& d : diffs) {
    if (is_channel(d.setting) && !out.empty() && is_channel(out.back().diffs.front()->setting)) {
      out.back().diffs.push_back(&d);
      continue;
    }
    out.push_back({{&d}, is_channel(d.setting) ? "setting channels" : "setting " + setting_defs[size_t(d.setting)].name});
  }
  return out;
}

}  // namespace

std::vector<difference> differences(const profile& wanted, const profile& current) {
  std::vector<difference> out;
  for (int i = 0; i < setting_count; ++i) {
    const auto& want = wanted.values[size_t(i)];
    if (!want) continue;
    const auto& now = current.values[size_t(i)];
    if (setting_defs[size_t(i)].reported && now == want) continue;
    out.push_back({i, setting_defs[size_t(i)].reported ? now : std::nullopt, *want});
  }
  return out;
}

std::string differences_text(const std::vector<difference>& diffs) {
  std::string out;
  for (const difference& d : diffs) {
    std::string old = d.old_value ? value_text(d.setting, *d.old_value) : "(not reported)";
    out += setting_defs[size_t(d.setting)].name + ": " + old + " -> " + value_text(d.setting, d.new_value) + "\n";
  }
  return out;
}

namespace {

// What the run has done so far, for the last words of a program ended in its middle.
struct run_so_far {
  bool running = false;
  std::vector<std::string> made, failed;  // made: confirmed, not yet checked
} so_far;

void record(audit_trail& audit, const std::string& port, const std::string& serial, const command& c,
            const char* outcome) {
  for (const difference* d : c.diffs) audit.record(port, serial, d->setting, d->old_value, d->new_value, outcome);
}

// A command cut short or not confirmed after the line that makes its change is "stored": the
// station has it, and only the rest of the command (its report) is missing.
const char* audit_outcome(list_result r, bool made) {
  if (r == list_result::confirmed) return "confirmed";
  if (made) return "stored";
  return r == list_result::cut ? "interrupted" : "not_confirmed";
}

}  // namespace

apply_outcome changes_ended_at_once(int sig) {
  apply_outcome out;
  out.status = 128 + sig;
  if (!so_far.running) return out;
  out.sent = so_far.made;
  out.failed = so_far.failed;
  if (flying.c) {
    bool made = change_made();
    record(*flying.audit, *flying.port, *flying.serial, *flying.c, made ? "stored" : "interrupted");
    for (const difference* d : flying.c->diffs) (made ? out.sent : out.failed).push_back(setting_defs[size_t(d->setting)].name);
    flying = {};
  }
  so_far = {};
  return out;
}

namespace {

apply_outcome send_and_check(const profile& wanted, const std::vector<difference>& diffs, audit_trail& audit,
                             const std::string& port, const std::string& serial) {
  apply_outcome result;
  profile current = reported_settings();
  std::vector<std::string>& confirmed = so_far.made;
  auto interrupted = [&](const std::string& where) {
    result.sent = confirmed;
    result.status = 128 + interruption();
    result.reason = "interrupted by " + signal_name(interruption()) + " " + where;
    return result;
  };
  for (const command& c : commands_of(diffs)) {
    if (interruption()) return interrupted(confirmed.empty() ? "before any change was sent" : "between two commands");
    flying = {&c, &audit, &port, &serial, never_made};
    list_result sent = send_command_for(c.diffs, current, c.step);
    bool made = sent != list_result::confirmed && change_made();
    flying = {};
    if (sent == list_result::not_sent)
      return interrupted(confirmed.empty() ? "before any change was sent" : "between two commands");
    record(audit, port, serial, c, audit_outcome(sent, made));
    const std::string& name = setting_defs[size_t(c.diffs.front()->setting)].name;
    for (const difference* d : c.diffs)
      (sent == list_result::confirmed || made ? confirmed : result.failed).push_back(setting_defs[size_t(d->setting)].name);
    so_far.failed = result.failed;
    if (sent == list_result::cut)
      return interrupted(made ? "once the station had stored " + name + ", before the rest of its command"
                              : "in the middle of the command for " + name);
    if (sent == list_result::not_confirmed) {
      result.sent = confirmed;
      result.status = status_not_taken;
      result.reason = made ? "the station stored " + name + " but did not confirm the rest of its command"
                           : "the station did not confirm the command for " + name;
      return result;
    }
  }
  if (diffs.empty()) return result;

  const char* const report[] = {stationcfg::cmd_report};
  list_result check = run_list("reading report", 1, report);
  if (check == list_result::not_sent) return interrupted("before the check of the changes");
  std::string unreadable;
  if (check != list_result::confirmed || !make_report_readable(unreadable)) {
    result.sent = confirmed;
    if (interruption()) return interrupted("before the check of the changes");
    result.status = status_not_taken;
    result.reason = check != list_result::confirmed ? "the station did not send its report after the changes"
                                                    : unreadable + "; the changes are not checked";
    return result;
  }
  profile after = reported_settings();
  for (int i = 0; i < setting_count; ++i) {
    const auto& want = wanted.values[size_t(i)];
    if (!want || !setting_defs[size_t(i)].reported || after.values[size_t(i)] == want) continue;
    const std::string& name = setting_defs[size_t(i)].name;
    std::string shows = after.values[size_t(i)] ? value_text(i, *after.values[size_t(i)]) : "nothing";
    audit.record(port, serial, i, after.values[size_t(i)], *want, "not_taken");
    result.failed.push_back(name);
    if (result.reason.empty())
      result.reason = "the station did not take " + name + " = " + value_text(i, *want) + " (its report shows " +
                      shows + ")";
  }
  for (const std::string& name : confirmed) {
    if (std::find(result.failed.begin(), result.failed.end(), name) != result.failed.end()) continue;
    // The АОН number is not in the report: confirmed, never checked.
    bool checked = setting_defs[size_t(find_setting(name))].reported;
    (checked ? result.changed : result.sent).push_back(name);
  }
  if (!result.failed.empty()) result.status = status_not_taken;
  if (interruption()) {
    result.status = 128 + interruption();
    result.reason = "interrupted by " + signal_name(interruption()) + " after the changes were checked";
  }
  return result;
}

}  // namespace

apply_outcome apply_differences(const profile& wanted, const std::vector<difference>& diffs, audit_trail& audit,
                                const std::string& port, const std::string& serial) {
  so_far = {};
  so_far.running = true;
  apply_outcome result = send_and_check(wanted, diffs, audit, port, serial);
  so_far = {};
  return result;
}

std::string outcome_json(const apply_outcome& outcome) {
  return "{\"schema\":1,\"status\":" + std::to_string(outcome.status) + ",\"changed\":" + json_strings(outcome.changed) +
         ",\"sent\":" + json_strings(outcome.sent) + ",\"failed\":" + json_strings(outcome.failed) + "}\n";
}

}  // namespace stationctl
