// The command line of quarvelin-host: the run, generate and check commands.
#pragma once

// Parses the arguments, runs the chosen command and returns the exit status.
int RunCommandLine(int argc, char** argv);
