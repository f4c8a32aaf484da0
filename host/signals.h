// The signals that end a program: SIGTERM, SIGHUP, SIGINT and SIGQUIT.
//
// The handler only notes the signal and writes a byte to a self-pipe (so that a machine
// waiting in poll wakes up). The machine notices the note at its next safe point, runs the
// clean-up and then lets the signal take its default course, so the program still dies of it
// but with the terminal and every device put back.
#pragma once

namespace host {

// Install the handlers; false when the self-pipe cannot be made.
bool signals_install();
// The first terminating signal received since installation, or 0.
int signals_caught();
// The read end of the self-pipe: readable once a signal has been caught.
int signals_fd();
// Put the default action back and deliver sig again; does not return.
[[noreturn]] void signals_die(int sig);

}  // namespace host
