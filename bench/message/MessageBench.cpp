// The message path at the database's limit: the loaded module behind the
// reference host's objects against a hand-written Connector/C loop doing the
// same INSERT + COMMIT of the same twelve values on the same server, in the
// same run, on 1 thread, on 8 and, when asked, on 16 (one connection each).
// Beside it, the same loop with the server committing each INSERT itself
// (autocommit: one round trip a row instead of two), the fastest a writer of
// one row per transaction gets.
//
//   bench_message --connection FILE [--module PATH] [--rows-1 N] [--rows-8 N]
//                 [--rows-16 N] [--turn-rows-1 N] [--turn-rows-8 N]
//                 [--turn-rows-16 N] [--cycles C] [--forms KEY,...] [--out FILE]
//
// FILE is the connection file scripts/db writes. The module reads its
// settings file (two folders above this program's folder, Config/sqlconn.ini)
// when it is loaded; it must name the same server. Its user and password are
// handed over in QUARVELIN_DB_USER and QUARVELIN_DB_PASSWORD, taken from FILE.
//
// An untimed round of every form on 8 threads warms the server first. Each
// cycle then empties the table and stores --rows-1 (--rows-8) rows of every
// form in turns of --turn-rows-1 (--turn-rows-8) rows: one turn of each form
// makes a group, and each group starts with the next form, so that no form
// always follows the same one. A form's rows per second in a cycle is its
// rows over the time of its turns, and its row below is the median over the
// cycles; its ratio to prepare-once is the median over every group of its
// turn's rate over prepare-once's turn's rate, neighbours in time. After every
// cycle the table must hold exactly the rows stored and the module must have
// reported no database failure, or the program stops.
//
// --forms runs only the named forms (prepare_once, prepare_once_again,
// prepare_per_row, autocommit, module), and --rows-1 0 or --rows-8 0 leaves
// that thread count out, e.g. to profile one form (16 threads run only with
// --rows-16); the paired ratios need prepare_once, and those to autocommit
// the autocommit form. The module runs with the settings file it reads, so
// a run with group_commit=on there measures group commit.
// prepare_once_again is the prepare-once loop a second time, paired with the
// first as the module is: its ratio is what this machine's noise alone makes
// of two identical forms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/message/ConnectionFile.h"
#include "bench/message/DirectConnection.h"
#include "bench/message/LoadedModule.h"
#include "bench/message/RowValues.h"
#include "bench/message/TurnRunner.h"
#include "saclient/SAConnection.h"

namespace bench {
namespace {

struct Options {
  std::string m_strConnection;
  std::string m_strModule = QUARVELIN_MODULE_PATH;
  size_t m_nRowsOneThread = 6000;
  size_t m_nRowsEightThreads = 24000;
  size_t m_nTurnRowsOneThread = 100;
  size_t m_nTurnRowsEightThreads = 400;
  size_t m_nRowsSixteenThreads = 0;
  size_t m_nTurnRowsSixteenThreads = 800;
  unsigned m_nCycles = 5;
  size_t m_nWarmup = 20; // per thread and form
  std::string m_strOut;
  std::string m_strForms = "prepare_once,prepare_once_again,prepare_per_row,autocommit,module";
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string strName = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(strName + " needs a value");
    const std::string strValue = argv[++i];
    if (strName == "--connection") options.m_strConnection = strValue;
    else if (strName == "--module") options.m_strModule = strValue;
    else if (strName == "--rows-1") options.m_nRowsOneThread = std::stoul(strValue);
    else if (strName == "--rows-8") options.m_nRowsEightThreads = std::stoul(strValue);
    else if (strName == "--turn-rows-1") options.m_nTurnRowsOneThread = std::stoul(strValue);
    else if (strName == "--turn-rows-8") options.m_nTurnRowsEightThreads = std::stoul(strValue);
    else if (strName == "--rows-16") options.m_nRowsSixteenThreads = std::stoul(strValue);
    else if (strName == "--turn-rows-16") options.m_nTurnRowsSixteenThreads = std::stoul(strValue);
    else if (strName == "--cycles") options.m_nCycles = static_cast<unsigned>(std::stoul(strValue));
    else if (strName == "--out") options.m_strOut = strValue;
    else if (strName == "--forms") options.m_strForms = strValue;
    else throw std::invalid_argument("unknown option " + strName);
  }
  if (options.m_strConnection.empty()) throw std::invalid_argument("--connection FILE is required");
  if (options.m_nCycles == 0) throw std::invalid_argument("--cycles must be at least 1");
  if (options.m_nTurnRowsOneThread == 0 || options.m_nTurnRowsEightThreads < 8 ||
      options.m_nTurnRowsSixteenThreads < 16)
    throw std::invalid_argument("a turn needs at least one row per thread");
  return options;
}

enum class Form { PrepareOnce, PrepareOnceAgain, PreparePerRow, Autocommit, Module };

struct FormInfo {
  Form m_form;
  const char* m_pszKey;
  const char* m_pszLabel;
};

constexpr FormInfo FORMS[] = {
    {Form::PrepareOnce, "prepare_once", "Connector/C, statement prepared once"},
    {Form::PrepareOnceAgain, "prepare_once_again", "Connector/C, statement prepared once, a second time"},
    {Form::PreparePerRow, "prepare_per_row", "Connector/C, statement prepared and closed per row"},
    {Form::Autocommit, "autocommit", "Connector/C, statement prepared once, the server committing each INSERT"},
    {Form::Module, "module", "module through the reference host"},
};
constexpr unsigned FORM_COUNT = sizeof FORMS / sizeof FORMS[0];
constexpr unsigned AUTOCOMMIT_FORM = 3;
static_assert(FORMS[AUTOCOMMIT_FORM].m_form == Form::Autocommit);

constexpr unsigned THREAD_COUNTS[] = {1, 8, 16};
constexpr unsigned THREAD_COUNTS_RUN = sizeof THREAD_COUNTS / sizeof THREAD_COUNTS[0];

struct FormResults {
  std::vector<double> m_rowsPerSecond; // one per cycle
  std::vector<double> m_ratios;        // one per group: this form's turn rate over prepare-once's
  std::vector<double> m_autocommitRatios; // the same over the autocommit loop's
  std::vector<double> m_latencies;     // every timed row of every cycle
  double m_dCpuSeconds = 0;            // the storing threads' own CPU time, every timed turn's
  size_t m_nCpuRows = 0;               // the rows of those turns
};

class CBenchmark {
public:
  CBenchmark(const Options& options, const DbConnection& connection, const std::vector<unsigned>& forms)
      : m_options(options), m_connection(connection), m_forms(forms), m_admin(connection),
        m_module(options.m_strModule) {
    const size_t nTurnRows = std::max({RowsPerCycle(1), RowsPerCycle(8), RowsPerCycle(16)});
    const size_t nMostRows = nTurnRows * forms.size() + forms.size() * 16 * options.m_nWarmup;
    m_records = GenerateRecords(nMostRows, 4126);
    m_values.reserve(m_records.size());
    for (const CRecordBody& body : m_records) m_values.push_back(ValuesOf(body));
  }

  size_t TurnRows(unsigned nThreads) const {
    return nThreads == 1   ? m_options.m_nTurnRowsOneThread
           : nThreads == 8 ? m_options.m_nTurnRowsEightThreads
                           : m_options.m_nTurnRowsSixteenThreads;
  }
  // Rows per form in one cycle, whole turns.
  size_t RowsPerCycle(unsigned nThreads) const {
    const size_t nRows = nThreads == 1   ? m_options.m_nRowsOneThread
                         : nThreads == 8 ? m_options.m_nRowsEightThreads
                                         : m_options.m_nRowsSixteenThreads;
    return nRows - nRows % TurnRows(nThreads);
  }

  // One cycle of `nGroups` groups on an emptied table; the first group starts
  // with form m_forms[nFirst]. Returns the turns in the order they ran, with
  // m_nForm an index into FORMS.
  std::vector<TurnTiming> Cycle(unsigned nThreads, size_t nGroups, size_t nFirst) {
    m_admin.Execute("TRUNCATE TABLE SecLog011103");
    const uint64_t nFailuresBefore = m_module.DatabaseFailures();
    std::vector<WriterFactory> factories;
    for (const unsigned f : m_forms) factories.push_back(Writers(FORMS[f].m_form));
    std::vector<unsigned> turnForms;
    for (size_t g = 0; g < nGroups; ++g) {
      for (size_t nStep = 0; nStep < m_forms.size(); ++nStep)
        turnForms.push_back(static_cast<unsigned>((nFirst + g + nStep) % m_forms.size()));
    }
    std::vector<TurnTiming> turns = RunTurns(nThreads, turnForms, TurnRows(nThreads), m_options.m_nWarmup, factories);
    const long long nExpected =
        static_cast<long long>(turnForms.size() * TurnRows(nThreads) + m_forms.size() * nThreads * m_options.m_nWarmup);
    const long long nStored = m_admin.QueryCount("SELECT COUNT(*) FROM SecLog011103");
    if (nStored != nExpected) {
      throw std::runtime_error("the table holds " + std::to_string(nStored) + " rows, " +
                               std::to_string(nExpected) + " were stored");
    }
    if (m_module.DatabaseFailures() != nFailuresBefore) throw std::runtime_error("the module reported database failures");
    for (TurnTiming& turn : turns) turn.m_nForm = m_forms[turn.m_nForm];
    return turns;
  }

private:
  WriterFactory Writers(Form form) {
    if (form == Form::Module) {
      return [this](unsigned) -> RowWriter {
        auto pConnection = std::make_shared<SAConnection>();
        // As quarvelin-host's workers do: alerts collect per thread and go out
        // in large pieces, not one locked write per alert. Made and destroyed
        // on the worker thread, with the writer.
        auto pAlertBuffer = std::make_shared<CAlertWriter::CThreadBuffer>(m_module.AlertWriter());
        return [this, pConnection, pAlertBuffer](size_t nRow) {
          CHostMessage message(m_records[nRow]);
          if (m_module.Handler().DoMessage(&message, 0, pConnection.get()) != 0)
            throw std::runtime_error("DoMessage refused a message");
        };
      };
    }
    const StatementUse use = form == Form::PreparePerRow ? StatementUse::PreparePerRow : StatementUse::PrepareOnce;
    const CommitUse commit = form == Form::Autocommit ? CommitUse::Autocommit : CommitUse::Explicit;
    return [this, use, commit](unsigned) -> RowWriter {
      auto pConnection = std::make_shared<CDirectConnection>(m_connection, commit);
      return [this, pConnection, use](size_t nRow) { pConnection->InsertRow(m_values[nRow], use); };
    };
  }

  const Options& m_options;
  const DbConnection& m_connection;
  const std::vector<unsigned> m_forms;
  CDirectConnection m_admin;
  CLoadedModule m_module;
  std::vector<CRecordBody> m_records;
  std::vector<RowValues> m_values;
};

// For the module, which reads its fallback credentials with getenv.
void SetEnvironment(const char* pszName, const std::string& strValue) {
#if defined(_WIN32)
  const int nResult = _putenv_s(pszName, strValue.c_str());
#else
  const int nResult = setenv(pszName, strValue.c_str(), 1);
#endif
  if (nResult != 0) throw std::runtime_error(std::string("cannot set ") + pszName);
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

// Indexes into FORMS of the comma-separated form keys, in FORMS' order.
std::vector<unsigned> SelectedForms(const std::string& strKeys) {
  std::vector<unsigned> forms;
  std::string strRest = strKeys + ",";
  for (size_t nComma = strRest.find(','); nComma != std::string::npos; nComma = strRest.find(',')) {
    const std::string strKey = strRest.substr(0, nComma);
    strRest.erase(0, nComma + 1);
    unsigned f = 0;
    while (f < FORM_COUNT && strKey != FORMS[f].m_pszKey) ++f;
    if (f == FORM_COUNT) throw std::invalid_argument("unknown form " + strKey);
    if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(f);
  }
  std::sort(forms.begin(), forms.end());
  return forms;
}

// Folds one cycle's turns into the results: each form's rate over the cycle,
// and, group by group, each form's turn rate over prepare-once's.
void AddCycle(const std::vector<TurnTiming>& turns, size_t nFormsRun, FormResults (&results)[FORM_COUNT]) {
  double seconds[FORM_COUNT] = {};
  size_t rows[FORM_COUNT] = {};
  for (size_t nGroup = 0; nGroup + nFormsRun <= turns.size(); nGroup += nFormsRun) {
    double rates[FORM_COUNT] = {};
    for (size_t i = nGroup; i < nGroup + nFormsRun; ++i) {
      const TurnTiming& turn = turns[i];
      rates[turn.m_nForm] = static_cast<double>(turn.m_nRows) / turn.m_dSeconds;
      seconds[turn.m_nForm] += turn.m_dSeconds;
      rows[turn.m_nForm] += turn.m_nRows;
      results[turn.m_nForm].m_latencies.insert(results[turn.m_nForm].m_latencies.end(), turn.m_latencies.begin(),
                                               turn.m_latencies.end());
      results[turn.m_nForm].m_dCpuSeconds += turn.m_dCpuSeconds;
      results[turn.m_nForm].m_nCpuRows += turn.m_nRows;
    }
    for (unsigned f = 0; f < FORM_COUNT; ++f) {
      if (rates[f] == 0) continue;
      if (rates[0] != 0) results[f].m_ratios.push_back(rates[f] / rates[0]);
      if (rates[AUTOCOMMIT_FORM] != 0) results[f].m_autocommitRatios.push_back(rates[f] / rates[AUTOCOMMIT_FORM]);
    }
  }
  for (unsigned f = 0; f < FORM_COUNT; ++f) {
    if (rows[f] != 0) results[f].m_rowsPerSecond.push_back(static_cast<double>(rows[f]) / seconds[f]);
  }
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const DbConnection connection = ReadConnectionFile(options.m_strConnection);
  // Read by the module once, when it attaches.
  SetEnvironment("QUARVELIN_DB_USER", connection.m_strUser);
  SetEnvironment("QUARVELIN_DB_PASSWORD", connection.m_strPassword);

  const std::vector<unsigned> forms = SelectedForms(options.m_strForms);
  CBenchmark benchmark(options, connection, forms);
  benchmark.Cycle(8, 1, 0);
  FormResults results[THREAD_COUNTS_RUN][FORM_COUNT];
  for (unsigned nCycle = 0; nCycle < options.m_nCycles; ++nCycle) {
    for (unsigned t = 0; t < THREAD_COUNTS_RUN; ++t) {
      const unsigned nThreads = THREAD_COUNTS[t];
      const size_t nGroups = benchmark.RowsPerCycle(nThreads) / benchmark.TurnRows(nThreads);
      if (nGroups == 0) continue;
      const std::vector<TurnTiming> turns = benchmark.Cycle(nThreads, nGroups, nCycle);
      AddCycle(turns, forms.size(), results[t]);
      for (const unsigned f : forms) {
        std::fprintf(stderr, "cycle %u: %-52s %u thread(s): %8.0f rows/s\n", nCycle + 1, FORMS[f].m_pszLabel,
                     nThreads, results[t][f].m_rowsPerSecond.back());
      }
    }
  }

  nlohmann::json output;
  output["description"] =
      "Each of " + std::to_string(options.m_nCycles) + " cycles stores " +
      std::to_string(benchmark.RowsPerCycle(1)) + " rows of every form on 1 thread and " +
      std::to_string(benchmark.RowsPerCycle(8)) + " on 8 threads" +
      (benchmark.RowsPerCycle(16) != 0 ? " and " + std::to_string(benchmark.RowsPerCycle(16)) + " on 16" : "") +
      " (one connection each), into an emptied table, after " + std::to_string(options.m_nWarmup) +
      " untimed warm-up rows per thread and form, the forms taking turns of " +
      std::to_string(benchmark.TurnRows(1)) + " rows on 1 thread and " + std::to_string(benchmark.TurnRows(8)) +
      " on 8; one turn of each form makes a group, and each group starts with the next form. Rows per second "
      "are a form's rows over the time of its turns, the median of the cycles. Latency is the time of one row "
      "(the module: one DoMessage call; Connector/C: bind, execute and commit), over every timed row of every "
      "cycle. Client CPU per row is the storing threads' own CPU time over their timed rows. Records come from the reference host's generator; the Connector/C loops store the values the "
      "module derives from them.";
  output["rows"] = nlohmann::json::array();
  for (unsigned t = 0; t < THREAD_COUNTS_RUN; ++t) {
    for (const unsigned f : forms) {
      const FormResults& result = results[t][f];
      if (result.m_rowsPerSecond.empty()) continue;
      nlohmann::json row = {{"form", FORMS[f].m_pszKey},
                            {"label", FORMS[f].m_pszLabel},
                            {"threads", THREAD_COUNTS[t]},
                            {"rows_per_second", Median(result.m_rowsPerSecond)},
                            {"cycles_rows_per_second", result.m_rowsPerSecond},
                            {"p50_seconds", Quantile(result.m_latencies, 0.50)},
                            {"p99_seconds", Quantile(result.m_latencies, 0.99)},
                            {"client_cpu_seconds_per_row",
                             result.m_dCpuSeconds / static_cast<double>(std::max<size_t>(result.m_nCpuRows, 1))}};
      if (!result.m_ratios.empty()) {
        row["paired_ratio_to_prepare_once"] = Median(result.m_ratios);
        row["paired_ratio_quartiles"] = {Quantile(result.m_ratios, 0.25), Quantile(result.m_ratios, 0.75)};
        row["paired_groups"] = result.m_ratios.size();
      }
      if (!result.m_autocommitRatios.empty()) {
        row["paired_ratio_to_autocommit"] = Median(result.m_autocommitRatios);
        row["paired_ratio_to_autocommit_quartiles"] = {Quantile(result.m_autocommitRatios, 0.25),
                                                       Quantile(result.m_autocommitRatios, 0.75)};
      }
      output["rows"].push_back(std::move(row));
    }
  }
  const std::string strJson = output.dump(2);
  if (options.m_strOut.empty()) {
    std::printf("%s\n", strJson.c_str());
  } else {
    std::FILE* pFile = std::fopen(options.m_strOut.c_str(), "w");
    if (pFile == nullptr) throw std::runtime_error("cannot write " + options.m_strOut);
    std::fprintf(pFile, "%s\n", strJson.c_str());
    std::fclose(pFile);
  }
  return 0;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_message: %s\n", error.what());
    return 1;
  }
}
