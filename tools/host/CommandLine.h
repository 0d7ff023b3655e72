// The command line of quarvelin-host: the run, generate and check commands.
#pragma once

// Parses the arguments, runs the chosen command and returns the exit status:
// the command's, or 2 for a usage error, whose message names the word at fault.
int RunCommandLine(int argc, char** argv);
