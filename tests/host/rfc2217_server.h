// A small RFC 2217 server on the loopback for tests: it greets as ser2net does, answers every
// Com Port Control command with the value asked for (or one the test makes the remote port
// take instead), records every command and all the line data it receives, and sends modem
// and line-state notifications when the test asks. As a modem would, it can drop its carrier
// while DTR is off. It serves one connection at a time on a thread of its own, so a program
// in a pty can talk to it while the test waits on the screen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/rfc2217_codec.h"

namespace test {

class rfc2217_server {
 public:
  // refuse_com_port: a Telnet server without Com Port Control, which answers DONT.
  explicit rfc2217_server(bool refuse_com_port = false);
  ~rfc2217_server();
  rfc2217_server(const rfc2217_server&) = delete;
  rfc2217_server& operator=(const rfc2217_server&) = delete;

  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

  // What came in: the Com Port Control commands of every connection in order, the line data,
  // the connections accepted so far.
  std::vector<host::rfc2217_command> commands() const;
  std::string data() const;
  int connections() const;
  // The commands received after the first n.
  std::vector<host::rfc2217_command> commands_after(size_t n) const;
  // How much line data had come before command i.
  size_t data_before(size_t i) const;
  // Waits until done() holds, up to timeout_ms.
  bool wait(const std::function<bool()>& done, int timeout_ms = 5000) const;

  // The remote port takes value whenever code (a client command; for SET-CONTROL, the value
  // asked for) is asked.
  void take_instead(uint8_t code, uint32_t asked, uint32_t taken);
  // Drops DCD while the client holds DTR off, and raises it with DTR, with NOTIFY-MODEMSTATE.
  void carrier_follows_dtr(bool on);
  void notify_modem(uint8_t state);
  void notify_line(uint8_t state);
  // Line data to the client, as it is (IAC already doubled where the test wants it).
  void send_raw(const std::string& bytes);
  // Closes the connection now.
  void drop();

 private:
  void serve();
  void handle(const std::string& payload);
  void send_locked(const std::string& bytes);

  int listener_ = -1, port_ = 0, wake_[2] = {-1, -1};
  int peer_ = -1;
  std::atomic<bool> stop_{false}, drop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<host::rfc2217_command> commands_;
  std::vector<size_t> data_before_;
  std::string data_;
  int connections_ = 0;
  std::map<std::pair<uint8_t, uint32_t>, uint32_t> instead_;
  bool carrier_follows_dtr_ = false;
  const bool refuse_com_port_;
  std::thread thread_;
};

}  // namespace test
