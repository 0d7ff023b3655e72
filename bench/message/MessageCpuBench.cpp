// The module's CPU per message outside the database: each step of the message
// path that does not wait for the server, on the reference host's generated
// records (cycled, so every step sees the mix of details the replays carry).
// Timed hot, in a loop: on the message path each step starts with caches that
// the wait for the server has let go cold, and costs several times as much.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/message/RowValues.h"
#include "db/SecLogRow.h"
#include "host/ChangeRecords.h"
#include "host/FixedText.h"
#include "module/ChangeAlert.h"
#include "module/GuidText.h"
#include "module/ParseXml.h"
#include "platform/Com.h"
#include "saclient/SAClient.h"
#include "tools/host/AlertJson.h"
#include "tools/host/AlertWriter.h"
#include "tools/host/Console.h"
#include "tools/host/HostObjects.h"

namespace {

constexpr size_t RECORDS = 1024;
constexpr char NULL_DEVICE[] = "/dev/null"; // the benchmark is built for POSIX hosts only

const std::vector<CRecordBody>& Records() {
  static const std::vector<CRecordBody> records = bench::GenerateRecords(RECORDS, 4126);
  return records;
}

const ChangeLogRecord& RecordFor(size_t nIteration) { return Records()[nIteration % RECORDS].Record(); }

// Makes the records before the first timed iteration.
void MakeRecords(const benchmark::State&) { Records(); }

void Extraction(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    int32_t nType = 0;
    int32_t nProject = 0;
    const std::u16string_view details = CParseXml().ParseChangeInfo(ModDetailsOf(&RecordFor(i++)), nType, nProject);
    benchmark::DoNotOptimize(details.size());
    benchmark::DoNotOptimize(nType);
    benchmark::DoNotOptimize(nProject);
  }
}

void Id(benchmark::State& state) {
  for (auto _ : state) {
    platform::GUID guid = {};
    char16_t szId[64] = {};
    platform::CoCreateGuid(&guid);
    GuidToText(guid, szId);
    benchmark::DoNotOptimize(szId);
  }
}

void IntIP(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const ChangeLogRecord& record = RecordFor(i++);
    char16_t szMachineIP[32];
    CopyToSlot(szMachineIP, SlotText(record.MachineIP));
    benchmark::DoNotOptimize(MachineIpToInt(szMachineIP));
  }
}

// The row as the row writer renders it for the debugger output.
void Rendering(benchmark::State& state) {
  size_t i = 0;
  const char16_t szId[] = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
  for (auto _ : state) {
    const ChangeLogRecord& record = RecordFor(i++);
    const SecLogRow row{szId,           record.MachineID, record.MachineGroupID, record.MachineIP, 167772161,
                        record.UserId,  record.UserGroupId, 7, 2, ModDetailsOf(&record), record.LogGrade,
                        record.AddTime};
    const CSecLogInsertText rendering(row);
    benchmark::DoNotOptimize(rendering.View().data());
  }
}

void Alert(benchmark::State& state) {
  size_t i = 0;
  const char16_t szId[] = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
  for (auto _ : state) {
    ChangeAlertPacket packet;
    BuildChangeAlert(RecordFor(i++), szId, packet);
    benchmark::DoNotOptimize(&packet);
  }
}

// The client layer's part of ExecuteSql before the server is involved, as the
// row writer runs it: a command made for the row, then its statement set and
// its twelve values bound by the same function ExecuteSql calls. The row's
// texts are measured before the clock, as the row writer has them measured
// before this step.
void Parameters(benchmark::State& state) {
  SAConnection connection; // never opened: nothing here talks to the server
  static const char16_t szId[] = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
  std::vector<SecLogRow> rows;
  for (size_t n = 0; n < RECORDS; ++n) {
    const ChangeLogRecord& record = RecordFor(n);
    rows.push_back(SecLogRow{szId, SlotText(record.MachineID), SlotText(record.MachineGroupID),
                             SlotText(record.MachineIP), 167772161, SlotText(record.UserId),
                             SlotText(record.UserGroupId), 7, 2, ModDetailsOf(&record), record.LogGrade,
                             SlotText(record.AddTime)});
  }
  size_t i = 0;
  for (auto _ : state) {
    const std::array<SqlParam, 12> params = SecLogParams(rows[i++ % RECORDS]);
    SACommand command(&connection, SAString(), SA_CmdUnknown);
    SetStatement(command, INSERT_SEC_LOG_TEXT, params);
    benchmark::DoNotOptimize(&command);
  }
}

// The reference host's delivery of one alert: the packet as a JSON line.
void AlertLine(benchmark::State& state) {
  size_t i = 0;
  const char16_t szId[] = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
  for (auto _ : state) {
    ChangeAlertPacket packet;
    BuildChangeAlert(RecordFor(i++), szId, packet);
    std::string strLine = AlertToJsonLine(packet);
    benchmark::DoNotOptimize(strLine.data());
  }
}

// The alert's whole way on the worker's thread as the reference host runs it:
// built, forwarded through the host's packet factory and connect manager, and
// its line added to the thread's alert buffer (flushed to the null device).
void AlertDelivery(benchmark::State& state) {
  std::FILE* pOutput = std::fopen(NULL_DEVICE, "wb");
  if (!pOutput) {
    state.SkipWithError("the null device cannot be opened");
    return;
  }
  {
    CAlertWriter writer(pOutput);
    CConsole console(false);
    CHostServer server(writer, console);
    CAlertWriter::CThreadBuffer buffer(writer);
    size_t i = 0;
    const char16_t szId[] = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
    for (auto _ : state) {
      ChangeAlertPacket packet;
      BuildChangeAlert(RecordFor(i++), szId, packet);
      ForwardChangeAlert(server.serverObject, packet);
    }
  }
  std::fclose(pOutput);
}

} // namespace

BENCHMARK(Extraction)->Name("message_cpu/extraction")->Setup(MakeRecords);
BENCHMARK(Id)->Name("message_cpu/id")->Setup(MakeRecords);
BENCHMARK(IntIP)->Name("message_cpu/int_ip")->Setup(MakeRecords);
BENCHMARK(Rendering)->Name("message_cpu/rendering")->Setup(MakeRecords);
BENCHMARK(Alert)->Name("message_cpu/alert")->Setup(MakeRecords);
BENCHMARK(Parameters)->Name("message_cpu/parameters")->Setup(MakeRecords);
BENCHMARK(AlertLine)->Name("message_cpu/alert_line")->Setup(MakeRecords);
BENCHMARK(AlertDelivery)->Name("message_cpu/alert_delivery")->Setup(MakeRecords);

BENCHMARK_MAIN();
