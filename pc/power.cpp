// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/power.h"

#include <memory>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/internal.h"
#include "pc/pic.h"
#include "pc/timer.h"
#include "pc/trace.h"

namespace pc {

void power_on(const machine_config& config) {
  if (powered()) power_off();
  detail::start_machine(config);
  auto& s = detail::m();
  pic& the_pic = attach_device(std::make_unique<pic>());
  claim_ports(0x20, 2, &the_pic);
  s.the_pic = &the_pic;
  attach_timer();
  detail::start_bios();
  detail::start_dos_clocks();
  detail::install_bios_vectors();
  if (!config.trace_path.empty()) trace_open(config.trace_path);
}

void power_off() { detail::stop_machine(); }

}  // namespace pc
