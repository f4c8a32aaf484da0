// Between a UART and its wire: when the wire's next character may be taken, and the host
// descriptor behind a host peer. The UART knows only "when can the next one come" and "take it".
//
// A character is taken no sooner than one character time after the previous one, and only
// while the UART has room (a full FIFO holds the wire back until it has room again): a fast
// peer behaves like one on a real line, the rest waiting in the kernel, which holds the sender
// back. An in-process peer says when its next character comes. A host peer's descriptor is
// watched until poll finds it readable; the wire then reads what the kernel has into a buffer
// of its own, and the characters are taken from there at the line's pace until it runs dry,
// when the descriptor is watched again. A hang-up found while characters are still buffered
// waits until they have been taken.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/wire.h"

namespace pc {

class host_line {
 public:
  explicit host_line(std::unique_ptr<wire> peer) : peer_(std::move(peer)) {}

  wire& peer() const { return *peer_; }
  // The earliest machine time (ns) at which the next character may be taken, or no_event. The
  // pace is compared in whole microseconds, as wires count time, so a peer keeping the line's
  // pace itself is not delayed.
  int64_t due_ns() const;
  // Take the next character at t_ns, the next one to come char_ns later at the earliest; false
  // when the wire has none after all (a host peer: nothing more until poll says so again).
  bool take(rx_char& c, int64_t t_ns, int64_t char_ns);
  // The UART's full receiver has room again at at_ns: the next character comes no sooner.
  void room_made(int64_t at_ns);
  // A host peer found readable: how many characters can be taken without a system call.
  size_t batch() const { return readable_ ? peer_->buffered() : 0; }
  // When the last character of the batch is taken at the line's pace.
  int64_t dry_ns(int64_t char_ns) const;

  // The descriptor to wait on until it is readable, when there is one to watch.
  void watch(std::vector<pollfd>& fds) const;
  // The descriptor to look at without waiting, for what came behind the batch.
  void look(std::vector<pollfd>& fds) const;
  // Poll found events on the entries that watch or look added.
  void ready(std::span<const pollfd> fds, int64_t now_us);

 private:
  std::unique_ptr<wire> peer_;
  int64_t next_ns_ = 0;      // the next character comes no sooner than this
  bool readable_ = false;    // poll found the descriptor readable; until the buffer runs dry
  bool hung_ = false;        // and then found it hung up, with characters still buffered
  int64_t readable_ns_ = 0;
};

}  // namespace pc
