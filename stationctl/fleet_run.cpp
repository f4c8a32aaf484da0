// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>

#include "stationctl/fleet_child.h"
#include "stationctl/progress.h"

namespace stationctl {

namespace {

// The contract of the single-station program knows SIGINT and SIGTERM; any other stop is a
// SIGTERM to it.
int signal_for_station(int sig) { return sig == SIGINT ? SIGINT : SIGTERM; }

std::string last_line(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

struct running_station {
  size_t index;
  std::unique_ptr<fleet_child> child;
  std::string err, progress;
  bool signalled = false;
  std::string step_at_stop;  // where it was when the stop was passed on
};

class fleet_loop {
 public:
  fleet_loop(const fleet_plan& plan, const fleet_stop& stop, fleet_view& view) : plan_(plan), stop_(stop), view_(view) {
    result_.runs.resize(plan.stations.size());
    result_.started = fleet_clock::now();
  }

  fleet_result run() {
    size_t jobs = plan_.jobs == 0 ? plan_.stations.size() : plan_.jobs;
    for (;;) {
      look_for_stop();
      while (result_.stop_signal == 0 && running_.size() < jobs && next_ < plan_.stations.size()) start(next_++);
      if (running_.empty()) break;
      wait_once();
      view_.tick(result_);
    }
    result_.ended = fleet_clock::now();
    return std::move(result_);
  }

 private:
  void start(size_t i) {
    fleet_station_run& r = result_.runs[i];
    r.started = r.step_started = fleet_clock::now();
    auto child = std::make_unique<fleet_child>();
    std::string error;
    std::string line = plan_.line_text ? plan_.line_text(plan_.stations[i]) : "";
    int line_fd = line.empty() ? -1 : fleet_memory_file(line);
    bool started = (line.empty() || line_fd >= 0) &&
                   child->start(plan_.program, plan_.args(plan_.stations[i]), error, plan_.password_fd, line_fd);
    if (!line.empty() && line_fd < 0) error = std::string("cannot hand the mapping on: ") + std::strerror(errno);
    if (line_fd >= 0) ::close(line_fd);
    if (!started) {
      r.outcome = fleet_outcome::failed;
      r.status = EXIT_FAILURE;
      r.reason = error;
      r.ended = fleet_clock::now();
      view_.finished(result_, i);
      return;
    }
    r.outcome = fleet_outcome::running;
    running_.push_back({i, std::move(child), {}, {}, false, {}});
    view_.started(result_, i);
  }

  void wait_once() {
    std::vector<pollfd> fds;
    bool watch_stop = stop_.fd >= 0 && (result_.stop_signal == 0 || (!stopped_twice_ && stop_.count));
    if (watch_stop) fds.push_back({stop_.fd, POLLIN, 0});
    for (running_station& s : running_)
      for (int fd : {s.child->exit_fd(), s.child->out_fd(), s.child->err_fd(), s.child->progress_fd()})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    int timeout = plan_.tick_ms;
    if (result_.stop_signal != 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at_ - fleet_clock::now()).count();
      // Past the grace time the SIGKILLs are sent; their exits come on the pidfds.
      if (left > 0) timeout = int(std::min<long long>(left, timeout));
    }
    ::poll(fds.data(), fds.size(), timeout);
    if (watch_stop && (fds[0].revents & POLLIN)) {
      if (result_.stop_signal == 0) begin_stop();
      else stop_again();
    }
    for (size_t k = 0; k < running_.size();) {
      if (serve(running_[k]))
        running_.erase(running_.begin() + long(k));
      else
        ++k;
    }
    if (result_.stop_signal != 0 && fleet_clock::now() >= kill_at_)
      for (running_station& s : running_) s.child->signal(SIGKILL);
  }

  // A stop that came before the first start, or while a station was being reaped, must be
  // seen before the next station starts.
  void look_for_stop() {
    if (result_.stop_signal != 0 || stop_.fd < 0) return;
    pollfd p{stop_.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) begin_stop();
  }

  void begin_stop() {
    // One read: poll said there is something, and the descriptor is not looked at again.
    char drain[64];
    (void)!::read(stop_.fd, drain, sizeof drain);
    int sig = stop_.signal ? stop_.signal() : SIGTERM;
    result_.stop_signal = sig == 0 ? SIGTERM : sig;
    kill_at_ = fleet_clock::now() + std::chrono::milliseconds(plan_.grace_ms);
    view_.stopping(result_, result_.stop_signal);
    for (running_station& s : running_) {
      // Its steps up to now read first: the step it is at is the one the stop cuts.
      read_pipes(s);
      s.step_at_stop = result_.runs[s.index].step;
      s.signalled = true;
      s.child->signal(signal_for_station(result_.stop_signal));
    }
    // The read may have taken a second signal's byte with the first one's.
    pass_on_a_second_signal();
  }

  // A signal after the stop: passed on once it is a second ending signal, so that every station
  // ends at once, whatever it leaves.
  void stop_again() {
    char drain[64];
    (void)!::read(stop_.fd, drain, sizeof drain);
    pass_on_a_second_signal();
  }

  void pass_on_a_second_signal() {
    if (stopped_twice_ || !stop_.count || stop_.count() < 2) return;
    stopped_twice_ = true;
    // The other of the two: a signal sent again before the first is taken would be one signal.
    int again = signal_for_station(result_.stop_signal) == SIGINT ? SIGTERM : SIGINT;
    for (running_station& s : running_) s.child->signal(again);
  }

  // Reads what the station has for us; true once it has ended and been reaped.
  bool serve(running_station& s) {
    read_pipes(s);
    int status;
    if (!s.child->reap(status)) return false;
    // It is gone, so whatever it wrote is in the pipes now.
    read_pipes(s);
    finish(s, status);
    return true;
  }

  void read_pipes(running_station& s) {
    fleet_station_run& r = result_.runs[s.index];
    if (s.child->out_fd() >= 0) s.child->read_some(s.child->out_fd(), r.out);
    if (s.child->err_fd() >= 0) s.child->read_some(s.child->err_fd(), s.err);
    if (s.child->progress_fd() >= 0) s.child->read_some(s.child->progress_fd(), s.progress);
    take_steps(s);
  }

  void take_steps(running_station& s) {
    fleet_station_run& r = result_.runs[s.index];
    size_t nl;
    while ((nl = s.progress.find('\n')) != std::string::npos) {
      std::string line = s.progress.substr(0, nl);
      s.progress.erase(0, nl + 1);
      if (line == progress_unlocked_line) {
        r.left_unlocked = true;
        continue;
      }
      size_t tab = line.find('\t');
      r.step = line.substr(0, tab);
      r.step_expected = tab == std::string::npos ? 0 : std::strtod(line.c_str() + tab + 1, nullptr);
      r.step_started = fleet_clock::now();
      view_.stepped(result_, s.index);
    }
  }

  void finish(running_station& s, int status) {
    fleet_station_run& r = result_.runs[s.index];
    r.ended = fleet_clock::now();
    r.reason = last_line(s.err);
    if (WIFEXITED(status)) {
      r.status = WEXITSTATUS(status);
      r.outcome = r.status == 0 ? fleet_outcome::done : fleet_outcome::failed;
    } else {
      int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
      r.status = 128 + sig;
      bool ours = s.signalled && (sig == signal_for_station(result_.stop_signal) || sig == SIGKILL);
      r.outcome = ours ? fleet_outcome::interrupted : fleet_outcome::failed;
      if (ours) r.step = s.step_at_stop;
      if (!ours && r.reason.empty()) r.reason = std::string("ended by signal ") + ::sigabbrev_np(sig);
    }
    if (r.left_unlocked) r.reason = "a second signal ended it at once: the station may be left unlocked";
    view_.finished(result_, s.index);
  }

  const fleet_plan& plan_;
  const fleet_stop& stop_;
  fleet_view& view_;
  fleet_result result_;
  std::vector<running_station> running_;
  size_t next_ = 0;
  fleet_clock::time_point kill_at_;
  bool stopped_twice_ = false;
};

}  // namespace

fleet_result fleet_run(const fleet_plan& plan, const fleet_stop& stop, fleet_view& view) {
  return fleet_loop(plan, stop, view).run();
}

}  // namespace stationctl
