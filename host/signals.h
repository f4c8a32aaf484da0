// SPDX-License-Identifier: GPL-2.0-or-later
// Every signal that can end, crash or stop a program, and what is put back before it does.
//
// Principles of operation. Signals whose default action ends the process (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
// SIGSTKFLT and the real-time signals) are only noted by their handler, which also writes a
// byte to a self-pipe so that a machine waiting in poll wakes up. The machine notices the note
// at its next safe point, runs the one clean-up and then lets the signal take its default
// course, so the program still dies of it (status and core dump as the signal gives them) but
// with the terminal and every device put back.
//
// A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) cannot wait for a
// safe point: its handler restores, with async-signal-safe calls only, what was registered
// beforehand (the user's terminal settings and its leaving sequence, each device's settings,
// the words kept for after the screen), then raises the signal again with its default action.
// A device's lock needs nothing: it is an flock, which the kernel lets go with the process.
//
// SIGPIPE and SIGXFSZ end nothing: they are ignored, so a write to a closed socket or past the
// file-size limit fails with EPIPE or EFBIG and the caller deals with it as an error.
//
// A stop from outside (SIGTSTP, SIGTTIN, SIGTTOU) is noted too: at the next safe point the
// program gives the terminal back and stops as the signal would stop it; SIGCONT is noted so
// that the program can take the terminal again and redraw it.
#pragma once

#include <termios.h>

#include <string_view>

namespace host {

// Install the handlers; false when the self-pipe cannot be made.
bool signals_install();
// The first terminating signal received since installation, or 0.
int signals_caught();
// How many terminating signals have come since installation: 0, 1, or 2 for two or more.
int signals_ending_count();
// The read end of the self-pipe: readable once a signal has been caught.
int signals_fd();
// Empty the self-pipe, before the notes are looked at: a pipe left readable would end every
// later wait at once.
void signals_drain();
// Async-signal-safe: wake a machine waiting in poll (for a handler of another signal).
void signals_wake();
// Put the default action back and deliver sig again; does not return.
[[noreturn]] void signals_die(int sig);

// The stop signal noted since the last stop, or 0.
int signals_stop_noted();
// Whether SIGCONT came since the last call (the process was stopped and continued, by
// signals_stop or by a SIGSTOP from outside); clears the note.
bool signals_take_continue();
// Stops the process as sig's default action does and returns once it is continued. When it is
// continued in the background of terminal_fd (-1: no terminal) it stops again (as SIGTTOU),
// until it is continued in the foreground or the stop is discarded (an orphaned process group,
// which nobody could continue).
void signals_stop(int sig, int terminal_fd);

// What a crash handler puts back. The user's terminal: the settings for in_fd and the bytes
// that leave the program's screen on out_fd (kept at most leave_limit bytes).
constexpr size_t leave_limit = 256;
void signals_guard_terminal(int in_fd, int out_fd, const termios& saved, std::string_view leave);
void signals_release_terminal();
// What the crash handler writes to standard error after the terminal is back (kept at most
// farewell_limit bytes); empty: nothing.
constexpr size_t farewell_limit = 2048;
void signals_guard_farewell(std::string_view text);
// A device taken (locked with flock) with these settings saved; forgotten once fd no longer names the
// same device (closed, reused).
void signals_guard_device(int fd, const termios& saved);

}  // namespace host
