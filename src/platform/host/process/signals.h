// SPDX-License-Identifier: MIT
// The process's signals.
//
// SIGINT, SIGTERM and SIGHUP are Ctrl-Break. A Ctrl-Break from any source (these,
// the window, a source's end) that the program has not answered by ending within
// a while is not waited for: from the program's next key test the host shuts it
// down itself with exit code 1 (break_overdue), and if even that does not come,
// a watch thread puts the terminal back, removes the writes in progress and ends
// the process, so that it is gone within two seconds of the Ctrl-Break.
//
// Every other signal that would end the process puts the terminal back and
// removes the temporary files of writes in progress, then ends it as the signal
// would, so that the exit status tells which it was. A signal that was ignored
// when the process started stays ignored (nohup). Ctrl-Z gives the shell its
// terminal back while the program is stopped.
#pragma once

namespace host::signals {

// Installs the handlers and starts the watch thread.
void install();

// A Ctrl-Break was noted: the first one starts the watch, which first wakes a
// processor halted in a key test. Async-signal-safe.
void break_noted();

// True once a Ctrl-Break was noted: a wait for something outside (a sound server)
// gives up then rather than hold the end up.
bool break_seen();

// True once a Ctrl-Break has gone unanswered for longer than a program takes to
// end after one.
bool break_overdue();

// Forgets the Ctrl-Break (tests).
void reset();

}  // namespace host::signals
