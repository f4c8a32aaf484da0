// SPDX-License-Identifier: GPL-2.0-or-later
// A small RFC 2217 server on the loopback for tests: it greets as ser2net does, answers every
// Com Port Control command with the value asked for (or one the test makes the remote port
// take instead), and a request for the present setting with the one its remote port has;
// it records every command and all the line data it receives, and sends modem
// and line-state notifications when the test asks. As a modem would, it can drop its carrier
// while DTR is off. It serves one connection at a time on a thread of its own, so a program
// in a pty can talk to it while the test waits on the screen. It reads and writes Com Port
// Control with its own table, written from RFC 2217's text, so that a wrong value in the code
// under test shows here as the wrong setting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// RFC 2217's values, as its text gives them.
namespace rfc {
constexpr uint8_t com_port_option = 44;
// Client commands; the server's answers and notifications add 100.
constexpr uint8_t signature = 0, set_baudrate = 1, set_datasize = 2, set_parity = 3, set_stopsize = 4,
                  set_control = 5, notify_linestate = 6, notify_modemstate = 7, flowcontrol_suspend = 8,
                  flowcontrol_resume = 9, set_linestate_mask = 10, set_modemstate_mask = 11, purge_data = 12;
constexpr uint8_t server_offset = 100;
// SET-PARITY and SET-STOPSIZE.
constexpr uint8_t parity_none = 1, parity_odd = 2, parity_even = 3, parity_mark = 4, parity_space = 5;
constexpr uint8_t stop_1 = 1, stop_2 = 2, stop_1_5 = 3;
// SET-CONTROL.
constexpr uint8_t flow_none_out = 1, flow_xon_xoff_out = 2, flow_hardware_out = 3, break_on = 5, break_off = 6,
                  dtr_on = 8, dtr_off = 9, rts_on = 11, rts_off = 12, flow_none_in = 14, flow_xon_xoff_in = 15,
                  flow_hardware_in = 16;
// NOTIFY-LINESTATE and SET-LINESTATE-MASK bits.
constexpr uint8_t ls_data_ready = 1, ls_overrun = 2, ls_parity = 4, ls_framing = 8, ls_break = 16;
// NOTIFY-MODEMSTATE and SET-MODEMSTATE-MASK bits.
constexpr uint8_t ms_delta_cts = 1, ms_delta_dsr = 2, ms_ri_trailing = 4, ms_delta_dcd = 8, ms_cts = 16,
                  ms_dsr = 32, ms_ri = 64, ms_dcd = 128;
}  // namespace rfc

// A Com Port Control command as the server read it: a baud rate is four bytes, every other
// value one (a SIGNATURE's text is not kept).
struct com_command {
  uint8_t code = 0;
  uint32_t value = 0;
  bool operator==(const com_command&) const = default;
};
void PrintTo(const com_command& c, std::ostream* os);

// The settings of the server's remote port, as RFC 2217 numbers them.
struct remote_port {
  uint32_t baud = 9600;
  uint8_t datasize = 8, parity = rfc::parity_none, stopsize = rfc::stop_1;
  uint8_t flow_out = rfc::flow_none_out, flow_in = rfc::flow_none_in;
  uint8_t brk = rfc::break_off, dtr = rfc::dtr_off, rts = rfc::rts_off;
  bool operator==(const remote_port&) const = default;
};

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
  std::vector<com_command> commands() const;
  std::string data() const;
  int connections() const;
  // The connections the client has closed so far (everything it sent before is in).
  int closes() const;
  // The commands received after the first n.
  std::vector<com_command> commands_after(size_t n) const;
  // How much line data had come before command i.
  size_t data_before(size_t i) const;
  // Waits until done() holds, up to timeout_ms.
  bool wait(const std::function<bool()>& done, int timeout_ms = 5000) const;

  // The remote port takes value whenever code (a client command; for SET-CONTROL, the value
  // asked for) is asked.
  void take_instead(uint8_t code, uint32_t asked, uint32_t taken);
  // The remote port's settings, as they are now and as the test has them.
  remote_port port() const;
  void set_port(const remote_port& port);
  // Commands go unanswered, though the remote port takes them (a server that never tells).
  void answer(bool on);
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
  std::vector<com_command> commands_;
  std::vector<size_t> data_before_;
  std::string data_;
  int connections_ = 0, closes_ = 0;
  std::map<std::pair<uint8_t, uint32_t>, uint32_t> instead_;
  bool carrier_follows_dtr_ = false;
  remote_port port_settings_;
  bool answer_ = true;
  const bool refuse_com_port_;
  std::thread thread_;
};

}  // namespace test
