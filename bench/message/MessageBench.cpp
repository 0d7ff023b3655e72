// The message path at the database's limit: the loaded module behind the
// reference host's objects against a hand-written Connector/C loop doing the
// same INSERT + COMMIT of the same twelve values on the same server, in the
// same run, on 1 thread and on 8 (one connection each).
//
//   bench_message --connection FILE [--module PATH] [--rows-1 N] [--rows-8 N]
//                 [--cycles C] [--forms KEY,...] [--out FILE]
//
// FILE is the connection file scripts/db writes. The module reads its
// settings file (two folders above this program's folder, Config/sqlconn.ini)
// when it is loaded; it must name the same server. Its user and password are
// handed over in QUARVELIN_DB_USER and QUARVELIN_DB_PASSWORD, taken from FILE.
//
// An untimed run of every form on 8 threads warms the server first. Each cycle
// then runs every form on an emptied table, starting with a different form
// each time, so that no form always follows the same one; a form's rows per
// second is the median over the cycles, its latencies are pooled. After every form the
// table must hold exactly the rows stored and the module must have reported no
// database failure, or the program stops.
//
// --forms runs only the named forms (prepare_once, prepare_per_row, module),
// and --rows-1 0 or --rows-8 0 leaves that thread count out, e.g. to profile
// one form; the paired ratios need prepare_once.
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
#include "bench/message/FormRunner.h"
#include "bench/message/LoadedModule.h"
#include "bench/message/RowValues.h"
#include "saclient/SAConnection.h"

namespace bench {
namespace {

struct Options {
  std::string m_strConnection;
  std::string m_strModule = QUARVELIN_MODULE_PATH;
  size_t m_nRowsOneThread = 6000;
  size_t m_nRowsEightThreads = 24000;
  unsigned m_nCycles = 5;
  size_t m_nWarmup = 20; // per thread
  std::string m_strOut;
  std::string m_strForms = "prepare_once,prepare_per_row,module";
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
    else if (strName == "--cycles") options.m_nCycles = static_cast<unsigned>(std::stoul(strValue));
    else if (strName == "--out") options.m_strOut = strValue;
    else if (strName == "--forms") options.m_strForms = strValue;
    else throw std::invalid_argument("unknown option " + strName);
  }
  if (options.m_strConnection.empty()) throw std::invalid_argument("--connection FILE is required");
  if (options.m_nCycles == 0) throw std::invalid_argument("--cycles must be at least 1");
  return options;
}

enum class Form { PrepareOnce, PreparePerRow, Module };

struct FormInfo {
  Form m_form;
  const char* m_pszKey;
  const char* m_pszLabel;
};

constexpr FormInfo kForms[] = {
    {Form::PrepareOnce, "prepare_once", "Connector/C, statement prepared once"},
    {Form::PreparePerRow, "prepare_per_row", "Connector/C, statement prepared and closed per row"},
    {Form::Module, "module", "module through the reference host"},
};

struct FormResults {
  std::vector<double> m_rowsPerSecond; // one per cycle
  std::vector<double> m_latencies;     // every timed row of every cycle
};

class CBenchmark {
public:
  CBenchmark(const Options& options, const DbConnection& connection)
      : m_options(options), m_connection(connection), m_admin(connection), m_module(options.m_strModule) {
    const size_t nMostRows = std::max(options.m_nRowsOneThread, options.m_nRowsEightThreads) + 8 * options.m_nWarmup;
    m_records = GenerateRecords(nMostRows, 4126);
    m_values.reserve(m_records.size());
    for (const CRecordBody& body : m_records) m_values.push_back(ValuesOf(body));
  }

  FormTiming Run(Form form, unsigned nThreads, size_t nRows) {
    m_admin.Execute("TRUNCATE TABLE SecLog011103");
    const uint64_t nFailuresBefore = m_module.DatabaseFailures();
    FormTiming timing = RunForm(nThreads, nRows, m_options.m_nWarmup, Writers(form));
    const long long nExpected = static_cast<long long>(nRows + nThreads * m_options.m_nWarmup);
    const long long nStored = m_admin.QueryCount("SELECT COUNT(*) FROM SecLog011103");
    if (nStored != nExpected) {
      throw std::runtime_error("the table holds " + std::to_string(nStored) + " rows, " +
                               std::to_string(nExpected) + " were stored");
    }
    if (m_module.DatabaseFailures() != nFailuresBefore) throw std::runtime_error("the module reported database failures");
    return timing;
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
    const StatementUse use = form == Form::PrepareOnce ? StatementUse::PrepareOnce : StatementUse::PreparePerRow;
    return [this, use](unsigned) -> RowWriter {
      auto pConnection = std::make_shared<CDirectConnection>(m_connection);
      return [this, pConnection, use](size_t nRow) { pConnection->InsertRow(m_values[nRow], use); };
    };
  }

  const Options& m_options;
  const DbConnection& m_connection;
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

// Indexes into kForms of the comma-separated form keys, in kForms' order.
std::vector<unsigned> SelectedForms(const std::string& strKeys) {
  std::vector<unsigned> forms;
  std::string strRest = strKeys + ",";
  for (size_t nComma = strRest.find(','); nComma != std::string::npos; nComma = strRest.find(',')) {
    const std::string strKey = strRest.substr(0, nComma);
    strRest.erase(0, nComma + 1);
    unsigned f = 0;
    while (f < 3 && strKey != kForms[f].m_pszKey) ++f;
    if (f == 3) throw std::invalid_argument("unknown form " + strKey);
    if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(f);
  }
  std::sort(forms.begin(), forms.end());
  return forms;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const DbConnection connection = ReadConnectionFile(options.m_strConnection);
  // Read by the module once, when it attaches.
  SetEnvironment("QUARVELIN_DB_USER", connection.m_strUser);
  SetEnvironment("QUARVELIN_DB_PASSWORD", connection.m_strPassword);

  const std::vector<unsigned> forms = SelectedForms(options.m_strForms);
  CBenchmark benchmark(options, connection);
  for (const unsigned f : forms) benchmark.Run(kForms[f].m_form, 8, options.m_nRowsOneThread);
  const unsigned threadCounts[] = {1, 8};
  FormResults results[2][3];
  for (unsigned nCycle = 0; nCycle < options.m_nCycles; ++nCycle) {
    for (unsigned t = 0; t < 2; ++t) {
      const unsigned nThreads = threadCounts[t];
      const size_t nRows = nThreads == 1 ? options.m_nRowsOneThread : options.m_nRowsEightThreads;
      if (nRows == 0) continue;
      for (size_t nStep = 0; nStep < forms.size(); ++nStep) {
        const unsigned f = forms[(nCycle + nStep) % forms.size()];
        const FormTiming timing = benchmark.Run(kForms[f].m_form, nThreads, nRows);
        const double dRate = static_cast<double>(timing.m_nRows) / timing.m_dSeconds;
        std::fprintf(stderr, "cycle %u: %-52s %u thread(s): %8.0f rows/s\n", nCycle + 1, kForms[f].m_pszLabel,
                     nThreads, dRate);
        results[t][f].m_rowsPerSecond.push_back(dRate);
        results[t][f].m_latencies.insert(results[t][f].m_latencies.end(), timing.m_latencies.begin(),
                                         timing.m_latencies.end());
      }
    }
  }

  nlohmann::json output;
  output["description"] =
      "Rows per second are the median of " + std::to_string(options.m_nCycles) + " cycles; each cycle stores " +
      std::to_string(options.m_nRowsOneThread) + " rows on 1 thread and " +
      std::to_string(options.m_nRowsEightThreads) +
      " on 8 threads (one connection each) in every form, into an emptied table, after " +
      std::to_string(options.m_nWarmup) +
      " untimed warm-up rows per thread. Latency is the time of one row (the module: one DoMessage call; "
      "Connector/C: bind, execute and commit), over every timed row of every cycle. Records come from the "
      "reference host's generator; the Connector/C loops store the values the module derives from them.";
  output["rows"] = nlohmann::json::array();
  for (unsigned t = 0; t < 2; ++t) {
    const FormResults& base = results[t][0];
    for (const unsigned f : forms) {
      const FormResults& result = results[t][f];
      if (result.m_rowsPerSecond.empty()) continue;
      nlohmann::json row = {{"form", kForms[f].m_pszKey},
                            {"label", kForms[f].m_pszLabel},
                            {"threads", threadCounts[t]},
                            {"rows_per_second", Median(result.m_rowsPerSecond)},
                            {"cycles_rows_per_second", result.m_rowsPerSecond},
                            {"p50_seconds", Quantile(result.m_latencies, 0.50)},
                            {"p99_seconds", Quantile(result.m_latencies, 0.99)}};
      if (base.m_rowsPerSecond.size() == result.m_rowsPerSecond.size()) {
        std::vector<double> ratios;
        for (size_t c = 0; c < result.m_rowsPerSecond.size(); ++c)
          ratios.push_back(result.m_rowsPerSecond[c] / base.m_rowsPerSecond[c]);
        row["paired_ratio_to_prepare_once"] = Median(ratios);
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
