// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tty_termios.h"

namespace host {

namespace {

struct speed_entry {
  uint32_t baud;
  speed_t code;
};

constexpr speed_entry standard_speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr tcflag_t data_bits_flag[] = {CS5, CS6, CS7, CS8};

}  // namespace

termios tty_raw_termios(const termios& original) {
  termios t = original;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                         IXANY | IMAXBEL | IUCLC);
  // Errors and breaks come through as \377 \0 X, a real \377 as \377 \377.
  t.c_iflag |= PARMRK;
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void tty_apply_format(termios& t, const pc::line_format& format) {
  int bits = format.data_bits < 5 ? 5 : format.data_bits > 8 ? 8 : format.data_bits;
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_iflag &= ~tcflag_t(INPCK);
  t.c_cflag |= data_bits_flag[bits - 5];
  switch (format.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
  if (format.stop_bits >= 2) t.c_cflag |= CSTOPB;
  if (speed_t code = tty_standard_speed(format.baud); code != B0) {
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
}

speed_t tty_standard_speed(uint32_t baud) {
  for (const auto& e : standard_speeds)
    if (e.baud == baud) return e.code;
  return B0;
}

}  // namespace host
