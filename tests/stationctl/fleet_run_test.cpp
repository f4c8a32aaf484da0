// SPDX-License-Identifier: GPL-2.0-or-later
// Many children at once: the scheduler's limit, failures that stop nobody else, progress
// read as it comes, and a stop that lets every running station go and starts no other. The
// child is a fixture that keeps the single-station program's contract (see its source).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "stationctl/fleet_child.h"
#include "stationctl/fleet_run.h"
#include "tests/stationctl/fleet_gate.h"
#include "tests/support/process_helpers.h"

namespace {

using namespace stationctl;

// Notes what the run said, and stops it (through its stop pipe) at a chosen step.
class recording_view : public fleet_view {
 public:
  std::vector<std::string> events;
  std::string stop_at_step;  // the stop_after-th report of it stops the run
  size_t stop_after = 1;
  int stop_fd = -1;
  void started(const fleet_result&, size_t i) override { events.push_back(std::to_string(i) + " started"); }
  void stepped(const fleet_result& run, size_t i) override {
    events.push_back(std::to_string(i) + " " + run.runs[i].step);
    if (!stop_at_step.empty() && run.runs[i].step == stop_at_step && stop_fd >= 0 && --stop_after == 0) {
      char byte = 1;
      EXPECT_EQ(::write(stop_fd, &byte, 1), 1);
      stop_fd = -1;
    }
  }
  void finished(const fleet_result&, size_t i) override { events.push_back(std::to_string(i) + " finished"); }
  void stopping(const fleet_result&, int sig) override { events.push_back("stopping " + std::to_string(sig)); }
  void tick(const fleet_result&) override {}
};

// Lets the stations at the gate go in waves: once `wave` of them have reported their last
// step (or every station of the plan has), so that each wave has run side by side.
class wave_view : public recording_view {
 public:
  wave_view(test::fleet_gate& g, size_t wave, size_t total, std::string last_step)
      : gate_(g), wave_(wave), total_(total), last_step_(std::move(last_step)) {}
  void stepped(const fleet_result& run, size_t i) override {
    recording_view::stepped(run, i);
    if (run.runs[i].step != last_step_) return;
    ++at_gate_;
    if (at_gate_ - let_go_ == wave_ || at_gate_ == total_) {
      gate_.let_go(at_gate_ - let_go_);
      let_go_ = at_gate_;
    }
  }

 private:
  test::fleet_gate& gate_;
  size_t wave_, total_;
  std::string last_step_;
  size_t at_gate_ = 0, let_go_ = 0;
};

struct stop_pipe {
  int fds[2];
  stop_pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~stop_pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

fleet_plan plan_for(const std::vector<std::string>& mappings, size_t jobs = 0) {
  fleet_plan plan;
  for (size_t i = 0; i < mappings.size(); ++i) plan.stations.push_back({"s" + std::to_string(i), mappings[i], "", int(i + 1)});
  plan.program = FLEET_CHILD_FIXTURE;
  plan.args = [](const fleet_station& s) {
    return std::vector<std::string>{"stationctl", "--line", s.mapping, "--progress-fd", std::to_string(fleet_progress_fd),
                                    "--json", "report"};
  };
  plan.jobs = jobs;
  return plan;
}

fleet_result run_plan(const fleet_plan& plan, recording_view& view, int stop_fd = -1) {
  return fleet_run(plan, {stop_fd, [] { return SIGTERM; }}, view);
}

int running_seen(const fleet_station_run& r) {
  std::smatch m;
  static const std::regex running("\"running\":([0-9]+)");
  return std::regex_search(r.out, m, running) ? std::stoi(m[1]) : -1;
}

size_t held_files(const test::scratch_dir& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().extension() == ".held";
  return n;
}

TEST(fleet_run, every_station_ends_in_its_own_words_whatever_the_others_do) {
  auto plan = plan_for({"fixture:steps=3", "fixture:status=2,reason=no_station_found_on_COM1", "fixture:die=9",
                        "fixture:steps=1,status=4,reason=wrong_password"});
  recording_view view;
  auto result = run_plan(plan, view);
  ASSERT_EQ(result.runs.size(), 4u);
  EXPECT_EQ(result.runs[0].outcome, fleet_outcome::done);
  EXPECT_EQ(result.runs[0].status, 0);
  EXPECT_EQ(result.runs[0].step, "done");
  EXPECT_NE(result.runs[0].out.find("\"command\":\"report\""), std::string::npos) << result.runs[0].out;
  EXPECT_EQ(result.runs[1].outcome, fleet_outcome::failed);
  EXPECT_EQ(result.runs[1].status, 2);
  EXPECT_EQ(result.runs[1].reason, "no station found on COM1");
  EXPECT_EQ(result.runs[2].outcome, fleet_outcome::failed);
  EXPECT_EQ(result.runs[2].status, 128 + SIGKILL);
  EXPECT_EQ(result.runs[2].reason, "ended by signal KILL");
  EXPECT_EQ(result.runs[3].status, 4);
  EXPECT_EQ(result.runs[3].reason, "wrong password");
  EXPECT_EQ(result.stop_signal, 0);
  // Every step of the first station came through, in order.
  std::vector<std::string> first;
  for (const std::string& e : view.events)
    if (e.starts_with("0 ")) first.push_back(e);
  EXPECT_EQ(first, (std::vector<std::string>{"0 started", "0 step 1", "0 step 2", "0 step 3", "0 done", "0 finished"}));
}

TEST(fleet_run, a_program_that_cannot_start_is_one_failure_among_others) {
  auto plan = plan_for({"fixture:", "fixture:"});
  plan.program = "/nonexistent/stationctl";
  recording_view view;
  auto result = run_plan(plan, view);
  for (const fleet_station_run& r : result.runs) {
    EXPECT_EQ(r.outcome, fleet_outcome::failed);
    EXPECT_EQ(r.reason, "cannot run /nonexistent/stationctl: No such file or directory");
  }
}

TEST(fleet_run, at_most_jobs_stations_run_at_once_and_all_by_default) {
  test::scratch_dir dir("fleet-jobs");
  test::fleet_gate g(dir);
  std::string m = "fixture:steps=2,held=" + dir.path() + ",gate=" + g.path;
  for (size_t jobs : {size_t(2), size_t(0)}) {
    wave_view view(g, jobs == 0 ? 5 : jobs, 5, "step 2");
    auto result = run_plan(plan_for({m, m, m, m, m}, jobs), view);
    int most = 0;
    for (const fleet_station_run& r : result.runs) {
      EXPECT_EQ(r.outcome, fleet_outcome::done) << r.reason;
      most = std::max(most, running_seen(r));
    }
    EXPECT_EQ(most, jobs == 0 ? 5 : int(jobs)) << "jobs " << jobs;
    EXPECT_EQ(held_files(dir), 0u);
  }
}

TEST(fleet_run, a_stop_lets_every_running_station_go_and_starts_no_other) {
  test::scratch_dir dir("fleet-stop");
  test::fleet_gate g(dir);  // never written: the stations run until they are stopped
  std::string m = "fixture:steps=3,held=" + dir.path() + ",gate=" + g.path;
  auto plan = plan_for({"fixture:steps=1", m, m, m, m}, 3);
  stop_pipe stop;
  recording_view view;
  view.stop_at_step = "step 3";
  view.stop_after = 3;  // all three running, their stop handlers in place
  view.stop_fd = stop.fds[1];
  auto result = run_plan(plan, view, stop.fds[0]);
  EXPECT_EQ(result.stop_signal, SIGTERM);
  EXPECT_EQ(result.runs[0].outcome, fleet_outcome::done);
  for (size_t i : {1u, 2u, 3u}) {
    EXPECT_EQ(result.runs[i].outcome, fleet_outcome::interrupted) << i;
    EXPECT_EQ(result.runs[i].status, 128 + SIGTERM) << i;
    EXPECT_EQ(result.runs[i].reason, "line let go") << i;
  }
  EXPECT_EQ(result.runs[4].outcome, fleet_outcome::not_started);
  EXPECT_EQ(held_files(dir), 0u);
  EXPECT_NE(std::find(view.events.begin(), view.events.end(), "stopping 15"), view.events.end());
}

TEST(fleet_run, a_stop_before_the_start_starts_nothing) {
  stop_pipe stop;
  char byte = 1;
  ASSERT_EQ(::write(stop.fds[1], &byte, 1), 1);
  recording_view view;
  auto result = run_plan(plan_for({"fixture:", "fixture:"}), view, stop.fds[0]);
  EXPECT_EQ(result.stop_signal, SIGTERM);
  for (const fleet_station_run& r : result.runs) EXPECT_EQ(r.outcome, fleet_outcome::not_started);
}

TEST(fleet_run, a_station_that_ignores_the_stop_is_killed_after_the_grace_time) {
  test::scratch_dir dir("fleet-stubborn");
  test::fleet_gate g(dir);
  auto plan = plan_for({"fixture:steps=2,stubborn,gate=" + g.path});
  plan.grace_ms = 300;
  stop_pipe stop;
  recording_view view;
  view.stop_at_step = "step 2";
  view.stop_fd = stop.fds[1];
  auto started = fleet_clock::now();
  auto result = run_plan(plan, view, stop.fds[0]);
  EXPECT_EQ(result.runs[0].outcome, fleet_outcome::interrupted);
  EXPECT_EQ(result.runs[0].status, 128 + SIGKILL);
  EXPECT_LT(fleet_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
