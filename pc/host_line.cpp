// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_line.h"

#include <algorithm>

#include "pc/time_units.h"

namespace pc {

void host_line::advance(int64_t now_us) {
  if (peer_->outlook().step_us <= now_us) peer_->step(now_us);
}

int64_t host_line::due_ns() const {
  int64_t w = peer_->outlook().next_char_us;
  int64_t at = ns_of_us(w);
  if (readable_) at = std::min(at, readable_ns_);
  if (at == no_event) return no_event;
  return std::max(at, ns_of_us(us_of_ns(next_ns_)));
}

bool host_line::take(rx_char& c, int64_t t_ns, int64_t char_ns) {
  if (!peer_->receive(c, us_of_ns(t_ns))) {
    readable_ = hung_ = false;
    return false;
  }
  next_ns_ = std::max(t_ns, next_ns_) + char_ns;
  if (wire_outlook o = peer_->outlook(); !o.watch.none() && o.buffered == 0) {
    readable_ = hung_ = false;
    read_on(t_ns);
  }
  return true;
}

// The buffer has run dry: what the kernel has got meanwhile came while the line was busy, as
// far as anyone can tell, and follows at the line's pace, as on a line that never went quiet. A
// line whose peer keeps the line's rate would otherwise fall further behind at every batch.
void host_line::read_on(int64_t t_ns) {
  watched w{peer_->outlook().watch};
  if (look_at_host({&w, 1}) && w.readable) ready({&w, 1}, us_of_ns(t_ns));
}

void host_line::room_made(int64_t at_ns) { next_ns_ = std::max(next_ns_, at_ns); }

// The characters of a batch, while there is one: a host peer's buffer, taken with interrupts on.
size_t host_line::batch(const receiver_view& r) const {
  return readable_ && r.interrupts && r.room ? peer_->outlook().buffered : 0;
}

// When the last buffered character is taken. The pace runs one character time after another
// from its exact time, and each character is taken at the whole microsecond (see due_ns).
int64_t host_line::dry_ns(int64_t char_ns) const {
  int64_t first = due_ns();
  int64_t more = int64_t(peer_->outlook().buffered) - 1;
  if (more <= 0) return first;
  return ns_of_us(us_of_ns(std::max(first, next_ns_) + more * char_ns));
}

void host_line::plan(agenda& a, const receiver_view& r) const {
  const wire_outlook o = peer_->outlook();
  if (o.step_us != no_event) a.at(o.step_us);
  const waitable w = o.watch;
  // Watched until the host finds it readable, whether or not the UART has room: the wire reads
  // then, and the UART takes from its buffer at the line's pace.
  if (!w.none() && !readable_) {
    a.wait_readable(w);
    a.look_while_busy(w, busy_look_us);
  }
  if (size_t n = batch(r)) {
    // The characters below the trigger level show no sooner than the one that reaches it; the
    // last interrupt comes as long after the last character as the receiver says (the FIFO's
    // time-out; without the FIFO, the last character's own), and none of those can come before.
    // The first round ends when its share of the span from the first interrupt to the last is
    // over.
    int64_t first = due_ns() + std::max<int64_t>(std::min<int64_t>(r.until_interrupt, int64_t(n)) - 1, 0) * r.char_ns;
    int64_t dry = dry_ns(r.char_ns);
    int64_t span = std::max<int64_t>(dry + r.last_interrupt_after_ns - first, 0);
    // For a program that waits for no time only the screen shows when the interrupts ran: a
    // short batch waits a round too, and what keeps coming joins it.
    if (!a.program_waits_for_time()) span = std::max(span, rx_late_ns);
    int64_t rounds = std::max<int64_t>((span + rx_late_ns - 1) / rx_late_ns, 1);
    a.window(us_of_ns_up(first), us_of_ns_up(first + span / rounds));
    if (!hung_) a.look(w, us_of_ns_up(dry));
    return;
  }
  if (r.room) a.at(us_of_ns_up(due_ns()));
}

void host_line::ready(std::span<const watched> found, int64_t now_us) {
  for (const watched& p : found) {
    if (!p.ready()) continue;
    if (readable_) {
      if (p.hung_up) {
        hung_ = true;
        continue;
      }
    } else {
      readable_ = true;
      readable_ns_ = ns_of_us(now_us);
    }
    peer_->readable(now_us);
  }
}

}  // namespace pc
