#include "tests/support/HostOutput.h"

#include <regex>
#include <sstream>

RunSummary ParseSummary(const std::string& standardError) {
  RunSummary summary;
  static const std::regex count(R"(^(messages|alerts) +([0-9]+)$)");
  static const std::regex failures(R"(^database failures +([0-9]+) \(connect ([0-9]+), insert ([0-9]+)\)$)");
  static const std::regex elapsed(R"(^elapsed +([0-9.]+) s$)");
  static const std::regex outcome(R"(^(stored|spooled|replayed|lost|still waiting|damaged|already stored) +([0-9]+)$)");
  std::istringstream lines(standardError);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, count)) {
      (match[1] == "messages" ? summary.messages : summary.alerts) = std::stoull(match[2]);
    } else if (std::regex_match(line, match, failures)) {
      summary.databaseFailures = std::stoull(match[1]);
      summary.connectFailures = std::stoull(match[2]);
      summary.insertFailures = std::stoull(match[3]);
    } else if (std::regex_match(line, match, elapsed)) {
      summary.seconds = std::stod(match[1]);
    } else if (std::regex_match(line, match, outcome)) {
      const uint64_t value = std::stoull(match[2]);
      const std::string name = match[1];
      (name == "stored"     ? summary.stored
       : name == "spooled"  ? summary.spooled
       : name == "replayed" ? summary.replayed
       : name == "lost"     ? summary.lost
       : name == "damaged"  ? summary.damaged
       : name == "already stored" ? summary.alreadyStored
                            : summary.waiting) = value;
    }
  }
  return summary;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A line that is not valid JSON makes parse throw.
    if (!line.empty()) values.push_back(nlohmann::json::parse(line));
  }
  return values;
}
