// SPDX-License-Identifier: GPL-2.0-or-later
// The moving half of the serial driver: the interrupt handler and the character operations.
//
// com_interrupt serves every pending cause of the UART (receive and character time-out, line
// status, modem status, transmitter empty) before it acknowledges the 8259. A transmission
// is running exactly while the transmitter-empty interrupt is enabled: start_transmit writes
// the first character itself and enables it, the transmit service turns it off when it has
// nothing it may send. XON and XOFF are priority characters put in front of the queue.
#pragma once

#include <cstdint>

#include "pc/dos.h"
#include "serial/port.h"

// A character 0..255; -1 when nothing is waiting; -2 when the port is not hooked.
int16_t read_com();
// 0 when queued and sending; -1 when not hooked, when the ring is full (the character is
// dropped unless carrier_watch is set, in which case it waits for room), or when it was queued
// but is held by the peer's XOFF.
int16_t write_com(uint8_t ch);
// Zeroes the slots of both rings that hold nothing waiting (read, or sent): a password that
// went through leaves no copy behind. What is waiting stays.
void wipe_spent_rings();
// Queue ch ahead of everything once no other priority character is waiting.
void send_priority(uint8_t ch);

// The handler body shared by the records' entry points.
void com_interrupt(port_info& port);
// The entry point of record index (0..3) of port_table.
pc::isr com_entry(int index);
// With interrupts disabled: start sending if the transmitter is idle and the lines allow it.
void start_transmit(port_info& port);
// With interrupts disabled: put ch in front of the transmit queue.
void queue_priority(port_info& port, uint8_t ch);
