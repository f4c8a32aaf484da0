// SPDX-License-Identifier: GPL-2.0-or-later
// A program that boots the PC as the real programs do, for the process tests of host boot.
// Each sets COM1 to 4800 8N1 first and then looks at COM4's line status once (COM2 and COM3
// are never touched). A first argument "terminal" opens the user's terminal.
//   boot_demo wait          wait on the DOS clock until a signal ends it
//   boot_demo exit CODE     wait for a byte on COM1, then end through DOS with CODE
//   boot_demo return        wait for a byte on COM1, then return from main
//   boot_demo abort         wait for a byte on COM1, then abort()
//   boot_demo fault         wait for a byte on COM1, then write to a page that cannot be written
#include <sys/mman.h>

#include <cstdlib>
#include <string>

#include "host/boot.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace {
constexpr uint16_t com1_base = 0x3F8, com4_base = 0x2E8;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lcr_dlab = 0x80, lcr_8n1 = 0x03;
constexpr uint8_t divisor_4800 = 24;

void say_bda() {
  pc::dos_printf("bda %04x %04x %04x %04x video %d\n", pc::bda_word(pc::bda_com_base), pc::bda_word(pc::bda_com_base + 2),
                 pc::bda_word(pc::bda_com_base + 4), pc::bda_word(pc::bda_com_base + 6), pc::bios_video_mode());
}

void program_com1() {
  pc::outp(com1_base + pc::uart_lcr, lcr_dlab);
  pc::outp(com1_base + pc::uart_dll, divisor_4800);
  pc::outp(com1_base + pc::uart_dlm, 0);
  pc::outp(com1_base + pc::uart_lcr, lcr_8n1);
}
}  // namespace

int main(int argc, char** argv) {
  bool terminal = argc > 1 && std::string(argv[1]) == "terminal";
  if (terminal) {
    --argc;
    ++argv;
  }
  host::boot({"boot_demo", terminal, {}, false, {}});
  say_bda();
  program_com1();
  pc::dos_printf("com4 lsr %02x\n", pc::inp(com4_base + pc::uart_lsr));
  say_bda();
  pc::dos_printf("ready\n");
  std::string mode = argc > 1 ? argv[1] : "wait";
  if (mode == "wait")
    for (;;) pc::rtl_clock_ms();
  while (!(pc::inp(com1_base + pc::uart_lsr) & lsr_data_ready)) pc::rtl_clock_ms();
  pc::dos_printf("got %02x\n", pc::inp(com1_base + pc::uart_rbr));
  if (mode == "exit") pc::dos_exit(argc > 2 ? std::atoi(argv[2]) : 0);
  if (mode == "abort") std::abort();
  if (mode == "fault") {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;  // SIGSEGV, a real one
  }
  return 0;
}
