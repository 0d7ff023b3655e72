#include "tools/host/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "tools/host/CheckCommand.h"
#include "tools/host/Console.h"
#include "tools/host/ModuleLibrary.h"
#include "tools/host/RecordGenerator.h"
#include "tools/host/Runner.h"
#include "tools/host/Terminal.h"

namespace {

constexpr uint64_t DEFAULT_SEED = 4126;
constexpr int USAGE_ERROR = 2;
constexpr const char* SUBCOMMANDS[] = {"run", "generate", "check"};

// The most records one generate writes: at about 500 bytes a record, 50 GB.
// A count past it is a typo more often than a wish.
constexpr uint64_t MAX_GENERATE_COUNT = 100'000'000;
// The longest --drain and --stats interval: a longer wait for the spool is
// better served by leaving the rows in it, a longer interval by the summary.
constexpr uint64_t DAY_SECONDS = 86'400;

// A decimal number of digits only, from `least` to `most`. CLI11 alone would
// take "-1" for an unsigned option as 2^64 - 1, wrap a number past 2^64, and
// call a text that is no number "not in range".
CLI::Validator DecimalIn(uint64_t least, uint64_t most) {
  return CLI::Validator(
      [least, most](const std::string& text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
          const bool bSigned = text.size() > 1 && (text[0] == '-' || text[0] == '+') &&
                               text.find_first_not_of("0123456789", 1) == std::string::npos;
          return bSigned ? "'" + text + "' is not a whole number of " + std::to_string(least) + " or more"
                         : "'" + text + "' is not a number";
        }
        const size_t digits = text.size() - std::min(text.find_first_not_of('0'), text.size());
        uint64_t value = 0;
        bool bTooLarge = digits > 20;
        for (size_t index = text.size() - digits; !bTooLarge && index < text.size(); ++index) {
          const uint64_t digit = static_cast<uint64_t>(text[index] - '0');
          bTooLarge = value > (UINT64_MAX - digit) / 10;
          value = value * 10 + digit;
        }
        if (bTooLarge || value < least || value > most) {
          return text + " lies outside " + std::to_string(least) + "-" + std::to_string(most);
        }
        return std::string();
      },
      "");
}

int UsageError(const std::string& message) {
  std::cerr << "quarvelin-host: " << message << "\nRun with --help for more information.\n";
  return USAGE_ERROR;
}

// The first word that is not an option, when it names no subcommand.
std::optional<std::string> UnknownSubcommand(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view word = argv[index];
    if (word.starts_with("-")) continue;
    for (const char* name : SUBCOMMANDS) {
      if (word == name) return std::nullopt;
    }
    return std::string(word);
  }
  return std::nullopt;
}

// The host's version, and the name and key of the module it loads by default.
int ShowVersion(const std::string& modulePath) {
  std::cout << "quarvelin-host " << QUARVELIN_VERSION << "\n";
  try {
    const std::unique_ptr<CModuleLibrary> module = CModuleLibrary::Open(modulePath);
    const char* name = module->GetName();
    const char* key = module->GetModuleKey();
    std::cout << "module " << (name ? name : "") << " (key " << (key ? key : "") << ") from " << module->Path()
              << "\n";
  } catch (const CModuleError& error) {
    std::cout.flush();
    std::cerr << "quarvelin-host: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

int Generate(uint64_t count, uint64_t seed) {
  CRecordGenerator generator(seed);
  for (uint64_t index = 0; index < count; ++index) {
    const std::string line = generator.NextJsonLine();
    // A short write only ends the loop; the ferror test below turns it into the message and the 1.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) break;
  }
  // Output may still sit in the stream's buffer, so a full disk can show up only at this flush.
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
  app.require_subcommand(0, 1);
  bool bVersion = false;
  app.add_flag("--version", bVersion, "Show the version, and the name and key of the default module");

  RunOptions run;
  run.modulePath = DefaultModulePath();
  CLI::App* runCommand = app.add_subcommand("run", "Load the module and hand it every record of the FILEs");
  runCommand->add_option("--module", run.modulePath, "The module library to load")
      ->type_name("PATH")
      ->capture_default_str();
  runCommand
      ->add_option("--threads", run.threads, "Worker threads calling the module, each with its own connection")
      ->type_name("N")
      ->check(DecimalIn(1, MAX_THREADS))
      ->capture_default_str();
  runCommand
      ->add_option("--alerts", run.alertsPath,
                   "Append alerts (JSON Lines) to this file, not standard output; opened again on SIGHUP")
      ->type_name("FILE");
  runCommand
      ->add_option("--trace-log", run.traceLogPath,
                   "Append the module's trace records and debugger texts to this file, one line each after its "
                   "UTC time; opened again on SIGHUP")
      ->type_name("FILE");
  runCommand->add_flag("--binary", run.bBinary, "Each FILE holds one raw record body, not JSON Lines");
  runCommand
      ->add_option("--drain", run.drainSeconds,
                   "With the module's spool on: wait up to SECONDS for it to empty before unloading the module")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(DecimalIn(0, DAY_SECONDS));
  runCommand
      ->add_option("--stats", run.statsSeconds,
                   "Every SECONDS, write one line of counters to standard error: messages, stored, spooled, "
                   "replayed, lost, failures by error number, rows stored per second")
      ->type_name("SECONDS")
      ->check(DecimalIn(1, DAY_SECONDS));
  runCommand
      ->add_option("--summary-json", run.summaryJsonPath,
                   "Also write the summary at the end as one JSON object to this file")
      ->type_name("FILE");
  runCommand->footer(
      "Exit status: 0 when every record was handed to the module and no log was lost, 1 otherwise, 2 for a usage "
      "error. SIGINT and SIGTERM stop handing records over; the module is unloaded and the summary written. "
      "SIGHUP opens --alerts and --trace-log again by their names, as a log rotation expects, and does not end "
      "the run.");
  runCommand->add_option("FILE", run.inputs, "Records as JSON Lines; - is standard input")->required();

  uint64_t count = 0;
  uint64_t seed = DEFAULT_SEED;
  CLI::App* generateCommand =
      app.add_subcommand("generate", "Write synthetic records as JSON Lines to standard output");
  generateCommand
      ->add_option("--count", count, "How many records, at most " + std::to_string(MAX_GENERATE_COUNT))
      ->type_name("N")
      ->required()
      ->check(DecimalIn(0, MAX_GENERATE_COUNT));
  generateCommand->add_option("--seed", seed, "The same seed gives the same records (0 to 2^64 - 1)")
      ->type_name("S")
      ->capture_default_str()
      ->check(DecimalIn(0, UINT64_MAX));

  CLI::App* checkCommand = app.add_subcommand(
      "check", "Show the settings the module will read, connect, and check the table seclog.SecLog011103");
  checkCommand->footer(
      "The settings file is Config/sqlconn.ini two folders above this executable's folder. The report goes to "
      "standard output, a failure with its hint to standard error. Exit status: 0 when a probe row was taken "
      "(and rolled back) and the spool, when on, is usable; 1 otherwise.");

  if (const std::optional<std::string> word = UnknownSubcommand(argc, argv)) {
    return UsageError("unknown subcommand '" + *word + "': use run, generate or check");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help asked for is not an error; CLI11's own codes are not kept.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(error.what());
  }
  if (bVersion) return ShowVersion(run.modulePath);

  if (*runCommand) {
    // Alerts written to the same terminal would run through the status line.
    const bool bAlertsOnTerminal = run.alertsPath.empty() && StandardOutputIsTerminal();
    CConsole console(bAlertsOnTerminal ? StatusStyle::None : StandardErrorStatusStyle(), StandardErrorColumns);
    return RunRecords(run, console);
  }
  if (*generateCommand) return Generate(count, seed);
  if (*checkCommand) return CheckSettings(std::cout, std::cerr);
  return UsageError("a subcommand is required: run, generate or check");
}
