// A test fixture for the message path through the loaded module: the settings
// file names the fixture's server, the module is attached to a test server
// for each test, and the traces and debugger texts are captured from there on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "saclient/SAConnection.h"
#include "tests/support/AttachedModule.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestHost.h"
#include "tests/support/TraceCapture.h"

namespace testsupport {

class CMessagePathFixture : public ::testing::Test {
protected:
  // `modulePath` is the module to load; `machinePrefix` starts the machine id
  // that is unique to each test.
  CMessagePathFixture(std::string modulePath, std::string machinePrefix)
      : m_strModulePath(std::move(modulePath)), m_strMachinePrefix(std::move(machinePrefix)) {}

  void SetUp() override;
  void TearDown() override;

  // The handler's result for one message holding an exact copy of `body`.
  int32_t SendBody(std::vector<unsigned char> body, SAConnection* pConnection);

  // The rows of SecLog011103 whose MachineID is `machineId`, in the order of
  // AddTime and Id, every column in the table's order.
  std::vector<testdb::Row> Rows(const std::u16string& machineId);

  CTestServer m_server;
  CClientCommand* m_handler = nullptr;
  std::u16string m_machineId; // short enough for every slot it goes into
  CTraceCapture m_traces;
  CDebugCapture m_debug;
  SAConnection m_connection; // closed: the module connects it with the settings file
  testdb::CRawConnection m_raw;

private:
  std::string m_strModulePath;
  std::string m_strMachinePrefix;
  std::unique_ptr<CAttachedModule> m_pModule;
};

} // namespace testsupport
