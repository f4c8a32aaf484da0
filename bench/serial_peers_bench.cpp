// SPDX-License-Identifier: GPL-2.0-or-later
// term beside picocom on the same work: each in its own 80x25 pty, each on its own serial pty,
// both fed the same text at once at 115200 bit/s (11520 characters a second), in 1 ms, 10 ms
// and 100 ms pieces. For each program: the CPU it took (its tasks' run time from
// /proc/PID/task/*/schedstat), the read and write system calls it made per received character
// (/proc/PID/io's syscr and syscw; poll is not among them), its wake-ups per received character
// (voluntary context switches: each is a poll that blocked), how far its screen fell behind the
// line at worst (each numbered line of the text against the time its last character is due at
// 115200 bit/s from the start, read from the screen libvterm keeps, to within a couple of
// milliseconds) and, before the text starts, its wake-ups a second at rest (voluntary context
// switches). Rounds repeat the whole, and the figures are given per round and as the median
// (the screen's lag: the worst round), so that a shared machine shows in their spread.
// Each piece size runs twice: with the programs straight in their ptys, and with each inside a
// tmux server of its own (an attached client in the pty), where the tmux server's CPU is what
// drawing the program's output costs the user's terminal side.
// Last, stationcfg's wake-ups a second at rest at its menu, the simulated station on COM1: it has
// no handler on the timer, so it waits for a key without waking at the ticks.
// Picocom is Debian's package; the benchmark installs it with apt-get when it runs as root.
//
// Arguments: [rounds (default 3)] [seconds of text per run (default 5)].
// Or: alone PIECE_MS SECONDS [LEAD_S]: term by itself, fed in PIECE_MS pieces, its process id
// printed first and the text started LEAD_S seconds (default 2) later, for a profiler to attach
// (perf record -p, strace -p); then its CPU, its wake-ups, reads and writes a second and how far
// its screen fell behind the line.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_process.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double chars_per_s = 115200.0 / 10;  // 8N1: ten bits a character
constexpr int rest_s = 3;
constexpr const char* key_alt_p = "\x1b" "p";

// What a program has used so far, added up over its tasks.
struct usage {
  double cpu_s = 0;
  long long syscalls = 0;
  long long writes = 0;  // of the syscalls
  long long wakeups = 0;
};

long long field_after(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + key.size());
}

std::string file_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

usage usage_of(pid_t pid) {
  usage u;
  std::string dir = "/proc/" + std::to_string(pid);
  std::string io = file_text(dir + "/io");
  u.writes = field_after(io, "syscw:");
  u.syscalls = field_after(io, "syscr:") + u.writes;
  if (DIR* tasks = opendir((dir + "/task").c_str())) {
    while (dirent* e = readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      std::string task = dir + "/task/" + e->d_name;
      u.cpu_s += double(std::atoll(file_text(task + "/schedstat").c_str())) / 1e9;
      u.wakeups += field_after(file_text(task + "/status"), "voluntary_ctxt_switches:");
    }
    closedir(tasks);
  }
  return u;
}

// A serial line as a pty pair: the benchmark writes the far end, the program opens the device.
struct line_pty {
  int master = -1, slave = -1;
  std::string path;
  line_pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    path = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~line_pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// How far a program's screen falls behind the line: each numbered line of the text is due on
// the line when its last character is (at the line's rate from the start); it is late by the
// time from then until the screen first shows it or a later line.
struct lag_watch {
  std::vector<size_t> line_end;  // where each numbered line ends in the text
  clock_type::time_point start;
  long seen = -1;  // the newest numbered line shown so far
  size_t output_looked_at = 0;
  double worst_ms = 0;

  void begin(const std::string& text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) line_end.push_back(at + 1);
    line_end.pop_back();  // the end-of-round line is not numbered
    start = clock_type::now();
  }
  void look(const test::pty_process& proc) {
    if (line_end.empty() || proc.raw_output().size() == output_looked_at) return;
    output_looked_at = proc.raw_output().size();
    long newest = -1;
    for (int row = 0; row < 25; ++row) {
      std::string text = proc.row_text(row);
      if (text.size() < 12 || text.find_first_not_of("0123456789") != 8 || text.compare(8, 4, " the") != 0) continue;
      newest = std::max(newest, std::atol(text.c_str()));
    }
    newest = std::min(newest, long(line_end.size()) - 1);
    if (newest <= seen) return;
    double now_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    // The oldest line that has just come into view waited longest.
    worst_ms = std::max(worst_ms, now_ms - double(line_end[size_t(seen + 1)]) / chars_per_s * 1000);
    seen = newest;
  }
};

struct peer {
  std::string name;
  line_pty line;
  std::unique_ptr<test::pty_process> proc;
  pid_t program = -1;      // the program itself (under tmux: the pane's process)
  pid_t tmux_server = -1;  // under tmux
  std::string tmux_socket;
  size_t sent = 0;  // of the text
  usage before, tmux_before;
  lag_watch lag;
  ~peer() {
    if (!tmux_socket.empty())
      (void)std::system(("/usr/bin/tmux -L " + tmux_socket + " kill-server 2>/dev/null").c_str());
  }
};

// The program's argv as given, or inside a new tmux server of its own whose client is the pty.
std::vector<std::string> launcher(peer& p, bool in_tmux, std::vector<std::string> argv) {
  if (!in_tmux) return argv;
  static int servers = 0;
  p.tmux_socket = "kirsa-bench-" + std::to_string(getpid()) + "-" + std::to_string(++servers);
  std::string conf = "/tmp/" + p.tmux_socket + ".conf";
  std::ofstream(conf) << "set -g status off\nset -g default-terminal tmux-256color\n";
  std::vector<std::string> v = {"/usr/bin/tmux", "-L", p.tmux_socket, "-f", conf, "new-session"};
  v.insert(v.end(), argv.begin(), argv.end());
  return v;
}

// Under tmux: the server's and the pane's process ids, once the server is up.
bool find_pids(peer& p) {
  if (p.tmux_socket.empty()) {
    p.program = p.proc->pid();
    return true;
  }
  std::string cmd = "/usr/bin/tmux -L " + p.tmux_socket + " display -p '#{pid} #{pane_pid}' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return false;
  long server = -1, pane = -1;
  int n = std::fscanf(f, "%ld %ld", &server, &pane);
  pclose(f);
  std::remove(("/tmp/" + p.tmux_socket + ".conf").c_str());
  if (n != 2) return false;
  p.tmux_server = pid_t(server);
  p.program = pid_t(pane);
  return true;
}

std::string text_for(double seconds, int round) {
  std::string s;
  char line[96];
  for (unsigned n = 0; s.size() < size_t(seconds * chars_per_s) - 40; ++n) {
    int len = std::snprintf(line, sizeof line, "%08u the station reports channel %03u level %02u\r\n", n, n % 641, n % 40);
    s.append(line, size_t(len));
  }
  s += "end of round " + std::to_string(round) + "\r\n";
  return s;
}

void drain(std::vector<peer>& peers) {
  for (auto& p : peers) {
    p.proc->pump(0);
    p.lag.look(*p.proc);
    char buf[4096];
    while (read(p.line.master, buf, sizeof buf) > 0) {
    }
  }
}

void pump_for(std::vector<peer>& peers, double seconds) {
  auto end = clock_type::now() + std::chrono::duration<double>(seconds);
  while (clock_type::now() < end) {
    drain(peers);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The text to every peer's line in pieces of piece_ms, each piece when it is due.
void feed(std::vector<peer>& peers, const std::string& text, int piece_ms) {
  auto start = clock_type::now();
  for (int piece = 1;; ++piece) {
    size_t due = std::min(text.size(), size_t(double(piece * piece_ms) / 1000 * chars_per_s));
    bool all_sent = true;
    for (auto& p : peers) {
      if (p.sent < due) {
        ssize_t n = write(p.line.master, text.data() + p.sent, due - p.sent);
        if (n > 0) p.sent += size_t(n);
      }
      all_sent = all_sent && p.sent == text.size();
    }
    if (all_sent) return;
    auto next = start + std::chrono::milliseconds(piece * piece_ms);
    while (clock_type::now() < next) {
      drain(peers);
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(next - clock_type::now());
      if (left.count() > 0) std::this_thread::sleep_for(std::min(left, std::chrono::microseconds(2000)));
    }
  }
}

// Whether the peer's screen comes to show the text's last line within 30 s; every peer is read
// meanwhile, and its screen watched for lines falling behind.
bool shows_end(std::vector<peer>& peers, const peer& p, const std::string& last) {
  auto deadline = clock_type::now() + std::chrono::seconds(30);
  while (p.proc->screen_dump().find(last) == std::string::npos) {
    if (clock_type::now() >= deadline || p.proc->exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    drain(peers);
  }
  return true;
}

bool start_term(peer& p, bool in_tmux) {
  test::pty_process::options o;
  o.argv = launcher(p, in_tmux, {test::bin_path("term")});
  o.env = {{"TERM", "xterm-256color"}, {"COM1", p.line.path}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.cwd = "/tmp";
  p.proc = std::make_unique<test::pty_process>(o);
  if (!p.proc->wait_for_text("Press F1 for HELP") || !find_pids(p)) return false;
  p.proc->send(key_alt_p);
  if (!p.proc->wait_for_text("Enter parameters")) return false;
  p.proc->send("115200N81\r");
  return p.proc->wait_for_text("115200N81");
}

bool start_picocom(peer& p, bool in_tmux) {
  test::pty_process::options o;
  o.argv = launcher(p, in_tmux, {"/usr/bin/picocom", "-q", "-b", "115200", p.line.path});
  o.env = {{"TERM", "xterm-256color"}};
  o.cwd = "/tmp";
  p.proc = std::make_unique<test::pty_process>(o);
  p.proc->pump(500);
  return !p.proc->exited() && find_pids(p);
}

struct figures {
  double cpu_percent = 0, syscalls_per_char = 0, wakeups_per_s = 0, busy_wakeups_per_char = 0;
  double tmux_cpu_percent = 0;  // under tmux: its server's
  double lag_ms = 0;            // the most its screen fell behind the line
};

// One run: both programs started afresh, their rest measured, then the text in pieces.
bool run(int round, int piece_ms, double seconds, bool in_tmux, figures out[2]) {
  std::vector<peer> peers(2);
  peers[0].name = "term";
  peers[1].name = "picocom";
  if (peers[0].line.path.empty() || peers[1].line.path.empty()) return false;
  for (int k = 0; k < 2; ++k) {
    if (!(k == 0 ? start_term(peers[k], in_tmux) : start_picocom(peers[k], in_tmux))) {
      std::fprintf(stderr, "%s did not start: %s\n", peers[k].name.c_str(), peers[k].proc->screen_dump().c_str());
      return false;
    }
  }
  pump_for(peers, 1.0);
  for (auto& p : peers) p.before = usage_of(p.program);
  pump_for(peers, rest_s);
  for (int k = 0; k < 2; ++k)
    out[k].wakeups_per_s = double(usage_of(peers[k].program).wakeups - peers[k].before.wakeups) / rest_s;

  std::string text = text_for(seconds, round);
  for (auto& p : peers) {
    p.before = usage_of(p.program);
    if (p.tmux_server > 0) p.tmux_before = usage_of(p.tmux_server);
    p.lag.begin(text);
  }
  auto start = clock_type::now();
  feed(peers, text, piece_ms);
  std::string last = "end of round " + std::to_string(round);
  for (auto& p : peers) {
    if (!shows_end(peers, p, last)) {
      std::fprintf(stderr, "%s did not show the end of the text\n", p.name.c_str());
      return false;
    }
  }
  double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  for (int k = 0; k < 2; ++k) {
    usage now = usage_of(peers[k].program);
    out[k].cpu_percent = 100 * (now.cpu_s - peers[k].before.cpu_s) / wall;
    if (peers[k].tmux_server > 0)
      out[k].tmux_cpu_percent = 100 * (usage_of(peers[k].tmux_server).cpu_s - peers[k].tmux_before.cpu_s) / wall;
    out[k].syscalls_per_char = double(now.syscalls - peers[k].before.syscalls) / double(text.size());
    // Each wake-up is a wait (poll) that blocked.
    out[k].busy_wakeups_per_char = double(now.wakeups - peers[k].before.wakeups) / double(text.size());
    out[k].lag_ms = peers[k].lag.worst_ms;
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// stationcfg at its menu for rest_s seconds: its wake-ups a second, or -1 when it did not start.
double console_wakeups_at_rest() {
  test::pty_process::options o;
  o.argv = {test::bin_path("stationcfg")};
  o.env = {{"TERM", "xterm-256color"}, {"COM1", "sim"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.cwd = "/tmp";
  test::pty_process console(o);
  if (!console.wait_for_text("Соединение")) return -1;
  console.pump(1000);
  long long before = usage_of(console.pid()).wakeups;
  console.pump(rest_s * 1000);
  return double(usage_of(console.pid()).wakeups - before) / rest_s;
}

bool picocom_ready() {
  if (access("/usr/bin/picocom", X_OK) == 0) return true;
  if (geteuid() != 0) {
    std::printf("picocom is not installed: it is Debian's package picocom (make deps installs it)\n");
    return false;
  }
  return std::system("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends picocom >/dev/null") ==
             0 &&
         access("/usr/bin/picocom", X_OK) == 0;
}

// term by itself: see the arguments above.
int alone(int piece_ms, double seconds, double lead_s) {
  std::vector<peer> peers(1);
  peer& p = peers[0];
  p.name = "term";
  if (p.line.path.empty() || !start_term(p, false)) {
    std::fprintf(stderr, "term did not start\n");
    return 1;
  }
  std::printf("term pid %d\n", int(p.program));
  std::fflush(stdout);
  pump_for(peers, lead_s);
  std::string text = text_for(seconds, 1);
  p.before = usage_of(p.program);
  p.lag.begin(text);
  feed(peers, text, piece_ms);
  if (!shows_end(peers, p, "end of round 1")) {
    std::fprintf(stderr, "term did not show the end of the text\n");
    return 1;
  }
  double wall = std::chrono::duration<double>(clock_type::now() - p.lag.start).count();
  usage now = usage_of(p.program);
  std::printf("%d ms pieces: term %.2f %% CPU, %.1f wake-ups/s, %.1f reads/s, %.1f writes/s, screen %.0f ms behind the "
              "line at most\n",
              piece_ms, 100 * (now.cpu_s - p.before.cpu_s) / wall, double(now.wakeups - p.before.wakeups) / wall,
              double(now.syscalls - now.writes - p.before.syscalls + p.before.writes) / wall,
              double(now.writes - p.before.writes) / wall, p.lag.worst_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "alone") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: %s alone PIECE_MS SECONDS [LEAD_S]\n", argv[0]);
      return 2;
    }
    return alone(std::atoi(argv[2]), std::atof(argv[3]), argc > 4 ? std::atof(argv[4]) : 2);
  }
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  if (!picocom_ready()) return 1;
  std::printf("load average at start: %s", file_text("/proc/loadavg").c_str());
  const int pieces[] = {1, 10, 100};
  constexpr int piece_kinds = 3;
  std::vector<double> cpu[2][piece_kinds][2], calls[piece_kinds][2], tmux_cpu[piece_kinds][2], wakeups[2];
  std::vector<double> lag[piece_kinds][2];  // the worst of every round
  for (int round = 1; round <= rounds; ++round) {
    for (int tmux = 0; tmux < 2; ++tmux) {
      for (int i = 0; i < piece_kinds; ++i) {
        figures f[2];
        if (!run(round, pieces[i], seconds, tmux == 1, f)) return 1;
        std::printf("round %d, %3d ms pieces%s: term %.2f %% CPU, %.3f calls/char, %.3f wake-ups/char, %.1f "
                    "wake-ups/s at rest, screen %.0f ms behind at most; picocom %.2f %% CPU, %.3f calls/char, %.3f "
                    "wake-ups/char, %.1f wake-ups/s, screen %.0f ms behind; ratio %.2f",
                    round, pieces[i], tmux ? " in tmux" : "", f[0].cpu_percent, f[0].syscalls_per_char,
                    f[0].busy_wakeups_per_char, f[0].wakeups_per_s, f[0].lag_ms, f[1].cpu_percent,
                    f[1].syscalls_per_char, f[1].busy_wakeups_per_char, f[1].wakeups_per_s, f[1].lag_ms,
                    f[0].cpu_percent / f[1].cpu_percent);
        if (tmux) std::printf("; tmux server: term's %.2f %%, picocom's %.2f %%", f[0].tmux_cpu_percent, f[1].tmux_cpu_percent);
        std::printf("\n");
        for (int k = 0; k < 2; ++k) {
          cpu[tmux][i][k].push_back(f[k].cpu_percent);
          if (tmux) {
            tmux_cpu[i][k].push_back(f[k].tmux_cpu_percent);
          } else {
            lag[i][k].push_back(f[k].lag_ms);
            calls[i][k].push_back(f[k].syscalls_per_char);
            wakeups[k].push_back(f[k].wakeups_per_s);
          }
        }
      }
    }
  }
  std::printf("load average at end: %s", file_text("/proc/loadavg").c_str());
  for (int i = 0; i < piece_kinds; ++i) {
    double t = median(cpu[0][i][0]), p = median(cpu[0][i][1]);
    std::printf("median, %3d ms pieces: CPU term %.2f %%, picocom %.2f %%, ratio %.2f; read+write calls per character "
                "term %.3f, picocom %.3f; screen behind the line at most (worst round) term %.0f ms, picocom %.0f ms\n",
                pieces[i], t, p, t / p, median(calls[i][0]), median(calls[i][1]),
                *std::max_element(lag[i][0].begin(), lag[i][0].end()), *std::max_element(lag[i][1].begin(), lag[i][1].end()));
  }
  for (int i = 0; i < piece_kinds; ++i) {
    double t = median(cpu[1][i][0]), p = median(cpu[1][i][1]);
    double tt = median(tmux_cpu[i][0]), tp = median(tmux_cpu[i][1]);
    std::printf("median in tmux, %3d ms pieces: CPU term %.2f %%, picocom %.2f %%, ratio %.2f; tmux server for term "
                "%.2f %%, for picocom %.2f %%, ratio %.2f; together ratio %.2f\n",
                pieces[i], t, p, t / p, tt, tp, tt / tp, (t + tt) / (p + tp));
  }
  std::printf("median wake-ups a second at rest: term %.1f, picocom %.1f\n", median(wakeups[0]), median(wakeups[1]));
  double console = console_wakeups_at_rest();
  if (console < 0) {
    std::fprintf(stderr, "stationcfg did not show its menu\n");
    return 1;
  }
  std::printf("stationcfg at its menu, wake-ups a second at rest: %.1f\n", console);
  return 0;
}
