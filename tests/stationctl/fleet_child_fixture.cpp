// SPDX-License-Identifier: GPL-2.0-or-later
// A test fixture standing in for the single-station stationctl in fleet tests: it takes the
// same command line and keeps the same contract (progress lines on --progress-fd, one JSON
// line with --json, its reason as the last line of standard error, death by SIGINT or
// SIGTERM after letting its "line" go), and does what its mapping tells it instead of
// talking to a station:
//   fixture:steps=N,status=S,reason=WORDS_WITH_UNDERSCORES,held=DIR,gate=FIFO,stubborn,die=SIG
// held=DIR: a file DIR/<pid>.held stands for the line while the fixture runs, and the
// number of such files at its start (the stations running side by side) is in its output;
// gate=FIFO: after its steps it waits for a byte from that FIFO, or for a stop signal (a test
// that writes nothing holds it until it is stopped), so it needs no time of its own;
// stubborn: SIGINT and SIGTERM are ignored; die=SIG: it ends by that signal of its own.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stop_signal = 0;
void note(int sig) { stop_signal = sig; }

std::string held_file;

int count_held(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".held")) ++n;
    closedir(d);
  }
  return n;
}

[[noreturn]] void let_go_and_die(int sig) {
  if (!held_file.empty()) unlink(held_file.c_str());
  std::fprintf(stderr, "line let go\n");
  std::fflush(stderr);
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Until a byte comes from the FIFO (another fixture may take one first) or a stop signal: the
// signals are let in only inside ppoll, so none comes between the look and the wait.
void wait_at_gate(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &before);
  for (;;) {
    if (stop_signal != 0) let_go_and_die(stop_signal);
    pollfd p{fd, POLLIN, 0};
    char byte;
    if (ppoll(&p, 1, nullptr, &before) > 0 && (read(fd, &byte, 1) == 1 || (p.revents & POLLHUP))) break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(fd);
}

std::string option(const std::string& mapping, const std::string& key, const std::string& fallback) {
  size_t start = mapping.find(':') + 1;
  while (start > 0 && start <= mapping.size()) {
    size_t end = mapping.find(',', start);
    std::string item = mapping.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (item == key) return "1";
    if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fallback;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char** argv) {
  std::string mapping, password_file, audit, command;
  int progress = -1;
  bool json = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!command.empty()) args.push_back(a);
    else if (a == "--line" && i + 1 < argc) mapping = argv[++i];
    else if (a == "--password-file" && i + 1 < argc) password_file = argv[++i];
    else if (a == "--audit" && i + 1 < argc) audit = argv[++i];
    else if (a == "--progress-fd" && i + 1 < argc) progress = std::atoi(argv[++i]);
    else if (a == "--json") json = true;
    else command = a;
  }
  if (command.empty() || mapping.rfind("fixture:", 0) != 0) {
    std::fprintf(stderr, "fixture: usage\n");
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = option(mapping, "stubborn", "") == "1" ? SIG_IGN : note;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::string held = option(mapping, "held", "");
  if (!held.empty()) {
    held_file = held + "/" + std::to_string(getpid()) + ".held";
    std::fclose(std::fopen(held_file.c_str(), "w"));
  }
  int running = held.empty() ? 0 : count_held(held);
  int steps = std::atoi(option(mapping, "steps", "2").c_str());
  FILE* progress_file = progress >= 0 ? fdopen(progress, "w") : nullptr;
  for (int s = 1; s <= steps; ++s) {
    if (progress_file) {
      std::fprintf(progress_file, "step %d\t1\n", s);
      std::fflush(progress_file);
    }
  }
  std::string gate = option(mapping, "gate", "");
  if (!gate.empty()) wait_at_gate(gate);
  if (stop_signal != 0) let_go_and_die(stop_signal);
  if (progress_file) {
    std::fprintf(progress_file, "done\t0\n");
    std::fflush(progress_file);
  }
  if (json) {
    std::string list;
    for (const std::string& a : args) list += (list.empty() ? "" : ",") + quoted(a);
    std::printf("{\"mapping\":%s,\"command\":%s,\"args\":[%s],\"password_file\":%s,\"audit\":%s,\"running\":%d}\n",
                quoted(mapping).c_str(), quoted(command).c_str(), list.c_str(), quoted(password_file).c_str(),
                quoted(audit).c_str(), running);
  } else {
    std::string words;
    for (const std::string& a : args) words += " " + a;
    std::printf("%s of %s%s\n", command.c_str(), mapping.c_str(), words.c_str());
  }
  std::fflush(stdout);
  if (!held_file.empty()) unlink(held_file.c_str());
  std::string die = option(mapping, "die", "");
  if (!die.empty()) raise(std::atoi(die.c_str()));
  int status = std::atoi(option(mapping, "status", "0").c_str());
  if (status != 0) {
    std::string reason = option(mapping, "reason", "failed");
    for (char& c : reason)
      if (c == '_') c = ' ';
    std::fprintf(stderr, "some earlier line\n%s\n", reason.c_str());
  }
  return status;
}
