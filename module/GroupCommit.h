// Group commit: rows of concurrent messages share one transaction.
//
// A call that finds no commit in flight and no row waiting before its own
// leads: it takes its own row and those of the calls waiting behind it (up to
// MAX_BATCH_ROWS, and up to BATCH_TEXT_UNITS of text after the first), stores
// them as one multi-row INSERT on its own connection and commits. Calls that
// arrive meanwhile wait; when the commit is done, each taken call returns
// with its own row's outcome, and the first of those still waiting leads the
// next transaction. No other call's connection is touched. A call alone
// leads at once: there is no timer.
//
// A batch that the server refuses (a duplicate Id, a value it will not take)
// is rolled back and its rows are stored again one by one on the leader's
// connection, one transaction each, so a bad row costs only itself. A batch
// whose session was lost is not retried: each of its rows is reported lost
// (its commit may or may not have happened; the spool's replay by Id tells).
//
// Waiting uses a mutex and a condition variable only.
#pragma once

#include <cstddef>
#include <string>

#include "db/SecLogRow.h"

class SAConnection;

// Text of the rows after a batch's first, in UTF-16 units, beyond which the
// leader leaves the rest for the next transaction: it keeps one statement's
// values well inside the server's packet limit.
inline constexpr size_t BATCH_TEXT_UNITS = 256 * 1024;

enum class RowOutcome {
  Stored,  // committed
  Refused, // the server refused the row on its own (or its commit)
  Lost,    // the session was lost under the row's statement or its commit
  NotTried // the leader stopped on an error of its own first: store it alone
};

struct GroupedRow {
  RowOutcome outcome;
  // The reason text (FailureReason.h) for Refused and Lost, taken from the
  // leader's connection when the row failed.
  std::u16string reason;
};

// Stores `row` as described above; `connection` is the caller's own, open.
// Returns only after the row's commit or failure. The row's texts must stay
// valid until then. Exceptions other than SAException (allocation failure)
// leave the leader after every row it took was given an outcome.
GroupedRow StoreInGroup(const SecLogRow& row, SAConnection& connection);

// Rows waiting to be taken by a leader, now (for tests and diagnostics).
size_t GroupCommitWaitingRows();
