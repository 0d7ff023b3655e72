// A table of bare Ids on a test server, for tests of the client layer that
// count which rows a connection stored where. Test support only; the including
// test links the client layer.
#pragma once

#include <string>

#include "saclient/SAClient.h"
#include "tests/support/TestDatabase.h"

namespace testdb {

// Makes `table` anew on the server of `settings`: one column, Id, its key.
inline void CreateItems(const TestDbSettings& settings, const std::string& table) {
  CRawConnection raw(settings);
  raw.Query("DROP TABLE IF EXISTS " + table);
  raw.Query("CREATE TABLE " + table + " (Id VARCHAR(64) PRIMARY KEY) CHARSET utf8mb4");
}

// Stores `id` in `table` through `connection` and commits; throws SAException
// as the layer does.
inline void InsertItem(SAConnection& connection, const std::string& table, const std::string& id) {
  SACommand command(&connection, Utf16("INSERT INTO " + table + " (Id) VALUES (?)"));
  command.SetParamText(1, Utf16(id));
  command.Execute();
  connection.Commit();
}

} // namespace testdb
