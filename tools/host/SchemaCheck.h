// Reading the columns of seclog.SecLog011103 from the server's catalogue, over
// a plain client connection made with the module's settings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "module/DbSettings.h"

// The twelve columns the module writes, in the order of its statement.
inline constexpr std::array<std::string_view, 12> kSecLogColumns = {
    "Id",          "MachineID",  "MachineGroupID", "MachineIP", "IntIP",    "UserId",
    "UserGroupId", "ModProject", "ModType",        "ModDetails", "LogGrade", "AddTime"};

struct TableColumns {
  bool bListed = false;             // the catalogue was read; false with `error` set
  std::string error;                // why not, as the client reports it (never a password)
  std::vector<std::string> columns; // in table order; empty when the table does not exist
};

TableColumns ListSecLogColumns(const DbSettings& settings);

// The module's columns that `columns` lacks, in the module's order.
std::vector<std::string> MissingSecLogColumns(const std::vector<std::string>& columns);
