// SPDX-License-Identifier: GPL-2.0-or-later
// How a machine is powered on: its host, its clock, its calendar, its video mode, its trace.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

class host_loop;

enum class clock_kind { real, virtual_clock };

struct machine_config {
  clock_kind clock = clock_kind::real;
  // The host's clock and wait (pc/host_loop.h), not owned: the real clock needs one; on the
  // virtual clock it is only asked to look at waitables, so a machine whose devices post none
  // may have none.
  host_loop* host = nullptr;
  // Local calendar time at power-on, in seconds since 1970 counted as if local time were UTC;
  // -1 takes the host's local time.
  int64_t calendar_start_s = -1;
  int video_mode = 3;  // 3 colour, 7 monochrome
  std::string trace_path;  // empty: no port trace
  // Virtual clock only: a program that goes this long without a key, a wire byte or any other
  // sign of life while nothing more is scripted is stuck; the machine throws pc::stuck.
  int64_t virtual_idle_limit_us = 3600LL * 1000000;
};

}  // namespace pc
