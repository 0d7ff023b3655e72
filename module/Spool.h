// The module's spool: rows that could not be stored because the database
// could not be reached wait in a journal (Journal.h) in the folder the
// settings name, and a thread of the module stores them once it answers.
//
// Off unless [spool] dir is set (SpoolSettings.h). Rows keep the Id they were
// given, so their alerts went out with the Id the row will have; a replayed
// row whose Id the table already holds was committed before (a commit whose
// answer was lost) and counts as stored.
#pragma once

#include "db/SecLogRow.h"

// True when the spool is on and its journal could be opened. The journal is
// opened on first use (the host's LoadModuleData starts the replay, which
// uses it): a folder that cannot be used is said then, once, and the module
// works as without the spool.
bool SpoolEnabled();

// Writes `row` to the journal durably and returns true, or returns false
// when the spool is off or unusable, full or cannot be written; writes what became of the
// row to the debugger output (nothing when the spool is off).
bool SpoolRow(const SecLogRow& row);

// The replay thread. Start starts it when the spool is on and it does not
// run; Stop stops it and waits until it has ended (entries not stored stay
// in the journal for the next start). Both are for the host's calls into the
// module, never for the library's detach.
void StartSpoolReplay();
void StopSpoolReplay();

// For the library's detach. A replay thread that still runs is asked to end,
// without waiting (on Windows a detach must not wait for a thread: the loader
// lock is held); it keeps the library loaded while it runs, so a host that
// unloads the library without UnLoadModuleData leaves it loaded, not pulled
// from under the thread, and the detach that finally comes at the process's
// exit only signals. When no thread runs, the spool's objects are freed.
void ReleaseSpoolAtDetach();
