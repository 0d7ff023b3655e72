#include "tools/host/CommandLine.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/host/CheckCommand.h"
#include "tools/host/Console.h"
#include "tools/host/RecordGenerator.h"
#include "tools/host/Runner.h"

namespace {

constexpr uint64_t kDefaultSeed = 4126;

int Generate(uint64_t count, uint64_t seed) {
  CRecordGenerator generator(seed);
  for (uint64_t index = 0; index < count; ++index) {
    const std::string line = generator.NextJsonLine();
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("quarvelin-host: writing the records failed\n", stderr);
    return 1;
  }
  return 0;
}

} // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app{"The reference host of the Quarvelin processing module: loads the module as the log server "
               "does, replays hardware-change records through it and delivers its alerts.",
               "quarvelin-host"};
  app.require_subcommand(1);

  RunOptions run;
  run.modulePath = QUARVELIN_DEFAULT_MODULE;
  CLI::App* runCommand = app.add_subcommand("run", "Load the module and hand it every record of the FILEs");
  runCommand->add_option("--module", run.modulePath, "The module library to load")->capture_default_str();
  runCommand
      ->add_option("--threads", run.threads, "Worker threads calling the module, each with its own connection")
      ->check(CLI::Range(1u, kMaxThreads))
      ->capture_default_str();
  runCommand->add_option("--alerts", run.alertsPath, "Write alerts (JSON Lines) to this file, not standard output");
  runCommand->add_option("--trace-log", run.traceLogPath,
                         "Write the module's trace records and debugger texts to this file");
  runCommand->add_flag("--binary", run.bBinary, "Each FILE holds one raw record body, not JSON Lines");
  runCommand
      ->add_option("--drain", run.drainSeconds,
                   "With the module's spool on: wait up to SECONDS for it to empty before unloading the module")
      ->capture_default_str();
  runCommand->add_option("FILE", run.inputs, "Records as JSON Lines; - is standard input")->required();

  uint64_t count = 0;
  uint64_t seed = kDefaultSeed;
  CLI::App* generateCommand =
      app.add_subcommand("generate", "Write synthetic records as JSON Lines to standard output");
  generateCommand->add_option("--count", count, "How many records")->required();
  generateCommand->add_option("--seed", seed, "The same seed gives the same records")->capture_default_str();

  CLI::App* checkCommand = app.add_subcommand(
      "check", "Show the settings the module will read, connect, and check the table seclog.SecLog011103");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  if (*runCommand) {
    // Alerts written to the same terminal would run through the status line.
    const bool bAlertsOnTerminal = run.alertsPath.empty() && isatty(STDOUT_FILENO) == 1;
    CConsole console(CConsole::StandardErrorIsTerminal() && !bAlertsOnTerminal);
    return RunRecords(run, console);
  }
  if (*generateCommand) return Generate(count, seed);
  if (*checkCommand) return CheckSettings(std::cout);
  return 1;
}
