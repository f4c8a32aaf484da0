#include "pc/host_line.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr int64_t ns_per_us = 1000;
}  // namespace

int64_t host_line::due_ns() const {
  int64_t w = peer_->next_event_us();
  int64_t at = w == no_event ? no_event : w * ns_per_us;
  if (readable_) at = std::min(at, readable_ns_);
  if (at == no_event) return no_event;
  return std::max(at, next_ns_ / ns_per_us * ns_per_us);
}

bool host_line::take(rx_char& c, int64_t t_ns, int64_t char_ns) {
  if (!peer_->receive(c, t_ns / ns_per_us)) {
    readable_ = hung_ = false;
    return false;
  }
  next_ns_ = std::max(t_ns, next_ns_) + char_ns;
  if (peer_->poll_fd() >= 0 && peer_->buffered() == 0) readable_ = hung_ = false;
  return true;
}

void host_line::room_made(int64_t at_ns) { next_ns_ = std::max(next_ns_, at_ns); }

// The pace runs one character time after another from its exact time, and each character is
// taken at the whole microsecond (see due_ns).
int64_t host_line::dry_ns(int64_t char_ns) const {
  int64_t first = due_ns();
  int64_t more = int64_t(peer_->buffered()) - 1;
  if (more <= 0) return first;
  return (std::max(first, next_ns_) + more * char_ns) / ns_per_us * ns_per_us;
}

// Watched until poll finds it readable, whether or not the UART has room: the wire reads
// then, and the UART takes from its buffer at the line's pace.
void host_line::watch(std::vector<pollfd>& fds) const {
  int fd = peer_->poll_fd();
  if (fd >= 0 && !readable_) fds.push_back(pollfd{fd, POLLIN, 0});
}

void host_line::look(std::vector<pollfd>& fds) const {
  int fd = peer_->poll_fd();
  if (fd >= 0 && readable_ && !hung_) fds.push_back(pollfd{fd, POLLIN, 0});
}

void host_line::ready(std::span<const pollfd> fds, int64_t now_us) {
  for (const pollfd& p : fds) {
    if (!p.revents) continue;
    if (readable_) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hung_ = true;
        continue;
      }
    } else {
      readable_ = true;
      readable_ns_ = now_us * ns_per_us;
    }
    peer_->readable(now_us);
  }
}

}  // namespace pc
