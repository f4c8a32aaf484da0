// SPDX-License-Identifier: GPL-2.0-or-later
// A serial device or pty as a UART's wire.
//
// Principles of operation. The device is opened non-blocking and without becoming the
// controlling terminal, taken exclusively with flock (which the kernel releases with the
// process, however it ends; no TIOCEXCL, which a killed program would leave behind) and put
// in raw mode; the program's own terminal is refused; its own
// settings are kept and put back when the wire is shut. The UART's format is applied as the
// UART hands it over; DTR and RTS follow its modem control register, starting low as after a
// PC's reset. The device is read only when poll has found it readable, as much as the
// kernel has up to the wire's buffer (kilobytes: a handful of system calls per burst);
// receive() takes one character at a time from that buffer without a system call, and the
// UART asks at the line's pace, so what it has not taken waits in the buffer and the kernel. A device that
// refuses the modem-line calls (a Linux pty answers ENOTTY) reads as CTS, DSR and DCD up.
// A device that goes away (a USB adapter pulled, the far end of a pty closed) leaves the wire
// silent with its lines down, whichever call found it gone; the wire tries the same path
// again at most once a second of machine time, without blocking, and sets it up as before
// when it is back. A link is followed again to whatever device it leads to. A pty the wire
// has lost is another matter: the kernel gives its number to the next pty anyone makes. That
// may be the station's own again (a restarted stationsim --pty, or socat, gets the lowest free
// number), or another program's, or someone's login or terminal window. So when a wire takes
// a pty it notes which program holds its other side (host/pty_holder.h), and a pty with a
// lost number is taken again only when it is the user's, no session's controlling terminal,
// and its other side is held by that program run the same way again (the same executable and
// arguments); a link made again since the wire last took its device (a
// restarted socat's, pointed anew) is followed as the user's choice without that last
// check. Otherwise the pty is let go untouched and the user is told once whose it is.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/host_wire.h"
#include "host/pty_holder.h"
#include "host/read_buffer.h"
#include "host/tty_marks.h"
#include "host/write_queue.h"

namespace host {

class tty_wire final : public host_wire {
 public:
  enum class accept { any_tty, real_uart_only };
  // The wire on an opened device, or nullptr with a reason (for "COMn=PATH: reason"). With
  // real_uart_only, a device that is not a UART (or cannot be opened) gives nullptr and
  // not_uart set; a UART that cannot be taken gives a reason.
  static std::unique_ptr<tty_wire> open(const std::string& path, std::string& error,
                                        accept which = accept::any_tty, bool* not_uart = nullptr);
  ~tty_wire() override;

  std::string name() const override { return path_; }
  void set(const pc::line_setting& setting) override;
  pc::modem_lines modem() override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  void readable(int64_t now_us) override;
  void step(int64_t now_us) override { try_reopen(now_us); }
  pc::wire_outlook outlook() const override;
  void wipe_spent() override;
  void shut() override;

  // Whether the device is open now (false while it is gone, and after shut).
  bool present() const { return fd_ >= 0; }
  // Whether the device refuses the modem-line calls, as a pty does.
  bool lines_fixed() const { return lines_refused_; }

 private:
  tty_wire(std::string path, int fd, const termios& saved);
  void apply(const pc::line_format& format);
  void apply(pc::line_control wanted);
  void apply(pc::line_break brk);
  void set_up();
  void apply_format();
  void apply_control();
  void flush_output(int64_t now_us);
  void lost(int64_t now_us);
  void try_reopen(int64_t now_us);
  void took(dev_t device);

  std::string path_;
  int fd_ = -1;
  termios saved_{};
  bool shut_ = false;
  int64_t next_reopen_us_ = 0;
  dev_t device_ = 0;                   // the device open now, or last
  process_run holder_;                 // who held its other side, when it is a pty
  std::string link_mark_;              // the link that led to it, as it was then ("" for none)
  struct lost_pty {
    dev_t device;
    process_run holder;
  };
  std::vector<lost_pty> lost_ptys_;  // ptys this wire had and lost, and who held each

  pc::line_format format_;
  bool format_given_ = false;
  bool dtr_ = false, rts_ = false, break_on_ = false;
  bool lines_refused_ = false;
  pc::modem_lines last_lines_{};

  read_buffer in_;
  tty_marks marks_;
  write_queue out_;  // bytes the kernel could not take yet
};

// A device opened and taken as a tty_wire takes it (the same refusals, lock and holder's name),
// its settings in saved and guarded against a crash, for a program that serves the line
// itself; -1 with a reason.
int tty_open_device(const std::string& path, std::string& error, termios& saved);

// What is already known to keep a device from opening, found without opening it (so without
// changing or locking it): "No such file or directory", "Permission denied", "not a serial
// device", the program's own terminal. Empty when nothing is known: the open may still fail.
std::string tty_known_problem(const std::string& path);

// Who holds an exclusive lock on a path, as "picocom, pid 812" or "this program"; empty when
// no holder can be found.
std::string tty_lock_holder(const std::string& path);

}  // namespace host
