// The reference host's own objects behind the interfaces the module sees: the
// message manager the module registers with, the messages it reads, and the
// packet factory and connect manager through which its alerts arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "host/ChangeRecords.h"
#include "host/HostApi.h"
#include "tools/host/AlertWriter.h"
#include "tools/host/RecordBody.h"

class CConsole;

class CHostMessageManager final : public MessageManager {
public:
  int32_t RegisterCommand(int32_t commandId, CClientCommand* handler) override;
  int32_t UnRegisterCommand(int32_t commandId) override;

  // The handler registered for `commandId`, or null.
  CClientCommand* HandlerFor(int32_t commandId) const;

private:
  mutable std::mutex m_mutex;
  std::map<int32_t, CClientCommand*> m_handlers;
};

// A message whose body the host keeps alive for the whole DoMessage call.
class CHostMessage final : public Message {
public:
  explicit CHostMessage(const CRecordBody& body) : m_body(body) {}
  void GetMessageBody(MessageBodyInfo* pBodyInfo) override;

private:
  const CRecordBody& m_body;
};

// Content of exactly an alert's size is kept in the packet itself, so that an
// alert costs one allocation, the packet's own.
class CHostPacket final : public PacketBuffer {
public:
  // Leaves the alert's bytes unset: they are only read once written.
  CHostPacket() {}

  // Replaces the content; -1 for a null pointer with a length or a negative length.
  int32_t WriteData(const void* pData, int32_t length) override;
  std::span<const unsigned char> Content() const;
  // The content when it is exactly one alert packet, else null.
  const ChangeAlertPacket* Alert() const { return m_bAlert ? &m_alert : nullptr; }

private:
  ChangeAlertPacket m_alert;
  bool m_bAlert = false;
  std::vector<unsigned char> m_other; // content of any other size
};

// Packets belong to the host: the connect manager frees each one it is handed.
class CHostPacketFactory final : public PacketFactory {
public:
  PacketBuffer* CreatePacket() override;
  uint64_t Created() const { return m_nCreated.load(std::memory_order_relaxed); }

private:
  std::atomic<uint64_t> m_nCreated{0};
};

// Delivers every well-formed alert (exactly one ChangeAlertPacket) as a JSON
// line to the alert writer. Anything else is counted and, for the first few,
// described on the console.
class CHostConnectManager final : public ConnectManager {
public:
  CHostConnectManager(CAlertWriter& writer, CConsole& console) : m_writer(writer), m_console(console) {}
  int32_t SendPacket(PacketBuffer* pPacket) override;

  uint64_t Delivered() const { return m_nDelivered.load(std::memory_order_relaxed); }
  uint64_t Malformed() const { return m_nMalformed.load(std::memory_order_relaxed); }
  // Packets handed back, well-formed or not; null ones do not count.
  uint64_t Returned() const { return m_nReturned.load(std::memory_order_relaxed); }

private:
  static constexpr uint64_t MALFORMED_SHOWN = 5;

  CAlertWriter& m_writer;
  CConsole& m_console;
  std::atomic<uint64_t> m_nDelivered{0};
  std::atomic<uint64_t> m_nMalformed{0};
  std::atomic<uint64_t> m_nReturned{0};
};

// The server object and the managers it points to.
struct CHostServer {
  CHostServer(CAlertWriter& writer, CConsole& console) : connectManager(writer, console) {}

  CHostMessageManager messageManager;
  CHostConnectManager connectManager;
  CHostPacketFactory packetFactory;
  ServerObject serverObject{&messageManager, nullptr, &connectManager, &packetFactory};
};
