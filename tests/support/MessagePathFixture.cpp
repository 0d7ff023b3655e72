/*
 * Prepares one attached module per test and gives the test both ends of the path: SendBody puts a
 * message in through the handler, and Rows reads what reached the table over a separate raw
 * connection.
 */
#include "tests/support/MessagePathFixture.h"

#include <unistd.h>

#include <chrono>

#include "platform/Utf.h"
#include "tests/support/ModuleSettingsFile.h"

namespace testsupport {

void CMessagePathFixture::SetUp() {
  // Must come before the attach, which is when the module reads this file.
  testdb::WriteModuleSettingsFor(testdb::FixtureSettings());
  m_pModule = std::make_unique<CAttachedModule>(m_strModulePath, m_server);
  m_handler = &m_pModule->Handler();
  // The process id and a clock value keep the rows of parallel and repeated runs apart in the
  // shared table.
  m_machineId = testdb::Utf16(m_strMachinePrefix + std::to_string(getpid()) + "-" +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007));
  // Drops what loading and attaching traced.
  m_traces.Clear();
}

void CMessagePathFixture::TearDown() {
  m_pModule.reset();
  // The handler belongs to the module just released.
  m_handler = nullptr;
}

int32_t CMessagePathFixture::SendBody(std::vector<unsigned char> body, SAConnection* pConnection) {
  CTestMessage message(std::move(body));
  return m_handler->DoMessage(&message, 0, pConnection);
}

std::vector<testdb::Row> CMessagePathFixture::Rows(const std::u16string& machineId) {
  return m_raw.Query(
      "SELECT Id, MachineID, MachineGroupID, MachineIP, IntIP, UserId, UserGroupId, ModProject, ModType, "
      "ModDetails, LogGrade, AddTime FROM SecLog011103 WHERE MachineID = ? ORDER BY AddTime, Id",
      {platform::Utf16ToUtf8(machineId)});
}

} // namespace testsupport
