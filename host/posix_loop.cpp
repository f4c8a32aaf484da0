// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/posix_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "host/waitable_fd.h"

namespace host {

namespace {

constexpr int64_t ns_per_s = 1000000000;

class posix_host_loop final : public pc::host_loop {
 public:
  int64_t now_ns() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * ns_per_s + ts.tv_nsec;
  }

  bool wait(std::span<pc::watched> list, int64_t until_ns) override {
    fill(list);
    timespec ts{};
    timespec* timeout = nullptr;
    if (until_ns != forever) {
      int64_t left = std::max<int64_t>(until_ns - now_ns(), 0);
      ts = {time_t(left / ns_per_s), long(left % ns_per_s)};
      timeout = &ts;
    }
    return tell(list, ::ppoll(fds_.data(), fds_.size(), timeout, nullptr));
  }

  bool look(std::span<pc::watched> list) override {
    fill(list);
    if (std::none_of(fds_.begin(), fds_.end(), [](const pollfd& p) { return p.fd >= 0; })) return tell(list, 0);
    return tell(list, ::poll(fds_.data(), fds_.size(), 0));
  }

 private:
  // A waitable that is none is left out, as poll leaves out a negative descriptor.
  void fill(std::span<const pc::watched> list) {
    fds_.clear();
    for (const pc::watched& w : list) fds_.push_back(pollfd{waitable_fd(w.what), POLLIN, 0});
  }

  bool tell(std::span<pc::watched> list, int n) {
    for (size_t i = 0; i < list.size(); ++i) {
      short got = n > 0 ? fds_[i].revents : 0;
      list[i].readable = (got & POLLIN) != 0;
      list[i].hung_up = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return n > 0;
  }

  std::vector<pollfd> fds_;  // kept between calls for its storage
};

}  // namespace

pc::host_loop& posix_loop() {
  static posix_host_loop loop;
  return loop;
}

}  // namespace host
