// SPDX-License-Identifier: GPL-2.0-or-later
// A Telnet connection with Com Port Control (RFC 2217) to a network serial server as a
// UART's wire: the remote port takes the UART's speed, format, DTR, RTS and break, and its
// CTS, DSR, RI and DCD come back.
//
// Principles of operation. On every connection (the first, once the machine looks at the wire,
// and each one the tcp_link makes again after a loss) the wire negotiates BINARY both ways and SUPPRESS-GO-AHEAD and offers
// COM-PORT-OPTION; every other option is refused. Nothing of Com Port Control is sent until
// the server has agreed (DO COM-PORT-OPTION): until then the UART's settings are only kept,
// and line data waits for the answer (at most answer_wait_us of machine time). Once agreed,
// the wire asks the remote port for the settings it has (value 0 asks without setting) where
// it does not know them yet, then sends the settled state: speed and format, no flow control
// either way, DTR and RTS once the program has set them (the UART's reset state before that
// is no choice of the program's, so a device watching DTR sees no pulse), a break that is on,
// and the masks for modem-state and line-state notifications; then the data held. A server
// that refuses the option (DONT) gets plain Telnet: the data goes through, and the user is
// told once that the speed, format and modem lines cannot be set. Line data goes out with IAC
// doubled, in BINARY from the start (the server asks for it too; only a refusal brings NVT
// text with CR NUL). Coming in, pump() is the one place that reads, once poll has found the
// socket readable: it splits the stream into data, queued for the UART, and Telnet commands,
// handled at once. The server's answer to a setting is what the remote port took; one that
// differs from what was asked is told to the user (and the port trace), naming both, unless
// a later request of the same setting had replaced it meanwhile; the answers to the first
// requests are the remote port's own settings, which shut() gives back (speed, format and
// flow control; those the server never told are left as they are). NOTIFY-MODEMSTATE sets the
// modem lines (a change shown only by a delta bit is seen as two edges); NOTIFY-LINESTATE
// errors go with the next received character, a break as a NUL with the break bit, as a UART
// receives it. While the server has suspended us (FLOWCONTROL-SUSPEND) data and commands are
// held, in order, until it resumes. While the connection is down the lines read as down and
// what is sent is lost. Each read takes at most a buffer's worth; a server that floods the
// connection with Telnet commands (which nothing paces as the line paces data) is let go, and
// connected again as after a connection it closed at once.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/host_wire.h"
#include "host/rfc2217_codec.h"
#include "host/tcp_link.h"
#include "host/telnet_codec.h"
#include "host/telnet_options.h"
#include "host/write_queue.h"

namespace host {

class rfc2217_wire final : public host_wire {
 public:
  // target as for tcp_wire. Waits up to timeout_ms for the connection; nullptr with a reason
  // otherwise.
  static std::unique_ptr<rfc2217_wire> open(const std::string& target, std::string& error,
                                            int timeout_ms = 5000);
  // Longest that line data waits for the server's answer to the offer of Com Port Control.
  static constexpr int64_t answer_wait_us = 2000000;
  ~rfc2217_wire() override { shut(); }

  std::string name() const override { return "rfc2217:" + target_; }
  void set(const pc::line_setting& setting) override;
  pc::modem_lines modem() override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  void readable(int64_t now_us) override;
  void step(int64_t now_us) override;
  pc::wire_outlook outlook() const override;
  void wipe_spent() override;
  // The remote port's own speed, format and flow control back, as far as the server told
  // them (an answer still to come is waited for up to answers_wait_ms), then the connection
  // closed.
  void shut() override;
  static constexpr int answers_wait_ms = 500;

  bool connected() const { return link_->connected(); }
  // Whether the server has agreed to Com Port Control on this connection.
  bool agreed() const { return options_.local_on(telnet::com_port); }
  const tcp_link& link() const { return *link_; }

 private:
  rfc2217_wire(std::string target, std::unique_ptr<tcp_link> link);
  void apply(const pc::line_format& format);
  void apply(pc::line_control wanted);
  void apply(pc::line_break brk);
  // The time of the next step of its own.
  int64_t step_us() const;
  // Brings the connection up to now_us; on a new connection, the set-up before anything else.
  bool link_up(int64_t now_us);
  // Connected, with Com Port Control agreed and the set-up done before this call (so a
  // setting is not sent twice).
  bool ready();
  // A new connection: the Telnet options offered.
  void set_up();
  // Com Port Control agreed: the requests, the settled state and the data held.
  void com_port_agreed();
  // Whether line data still waits for the server's answer to our offer.
  bool awaiting_answer() const;
  void send(const std::string& bytes);
  // Bytes for the server, held (in order) while it has suspended us; data is held also while
  // the answer to our offer is awaited, and while less than a command's room is left.
  void put(const std::string& bytes, bool data);
  // What is held goes, once nothing holds it.
  void release();
  void answered(std::deque<uint32_t>& asked, std::optional<uint32_t>& found, uint8_t code, uint32_t value);
  // Data waiting for the answer to our offer goes on once it has waited long enough.
  void wait_for_answer(int64_t now_us);
  // Whether a request for a setting that shut() gives back still waits for its answer.
  bool requests_outstanding() const;
  // At shut: reads the answers that have come, and those still to come to the requests for a
  // short while.
  void collect_answers();
  void deliver(const std::string& data, size_t& done, size_t upto);
  void pump(int64_t now_us);
  void handle(const telnet_event& e);
  void handle_com_port(const rfc2217_command& c);
  void command(const rfc2217_command& c);
  void control(uint8_t value);
  void take_lines(const pc::modem_lines& lines);

  std::string target_;
  std::unique_ptr<tcp_link> link_;
  uint64_t session_ = 0;
  int64_t now_us_ = 0;  // the latest machine time a call gave
  telnet_reader reader_;
  telnet_options options_;
  bool refusal_told_ = false;
  bool suspended_ = false;      // the server asked us to hold our data and commands
  bool answered_ = false;       // the server said DO or DONT to our offer
  bool answer_waited_ = false;  // data went on without the server's answer to our offer
  int64_t held_since_us_ = 0;   // when the first data held for the answer came
  bool shut_ = false;
  // The Telnet command bytes received in the second of machine time that began at the start.
  int64_t window_start_us_ = 0;
  size_t window_command_bytes_ = 0;

  // What the UART has set.
  std::optional<pc::line_format> format_;  // none until the UART gives one
  bool dtr_ = false, rts_ = false, break_ = false;
  bool control_given_ = false;
  // The values asked for that the server has not answered yet, oldest first (it answers in
  // order): per command code, and per SET-CONTROL group.
  std::array<std::deque<uint32_t>, rfc2217::set_stopsize + 1> asked_{};
  std::array<std::deque<uint32_t>, rfc2217::control_groups> asked_control_{};
  // The remote port's own settings, as the server answered our requests: per command code,
  // and per SET-CONTROL group (flow control both ways); none until it told.
  std::array<std::optional<uint32_t>, rfc2217::set_stopsize + 1> found_{};
  std::array<std::optional<uint32_t>, rfc2217::control_groups> found_control_{};

  pc::modem_lines seen_;               // the lines as the UART last read them
  std::deque<pc::modem_lines> lines_;  // news the UART has not read yet, oldest first
  uint8_t pending_errors_ = 0;          // for the next received character
  std::deque<pc::rx_char> in_;
  write_queue held_;  // what waits to go to the server
};

}  // namespace host
