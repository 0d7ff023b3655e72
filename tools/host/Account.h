// The account the host runs as, for telling an operator why a file it needs
// may not be read and how to give it to the right account.
#pragma once

#include <string>

// The name of the account this process acts as; its number when the system
// knows no name for it.
std::string CurrentAccountName();

// The commands that give the file `path` to `account` and let no one else
// read it.
std::string OwnerOnlyCommand(const std::string& path, const std::string& account);
