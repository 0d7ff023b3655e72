// The host log server's objects as the module sees them.
//
// The folder host/ is the whole contract between a host and the module and
// holds nothing else: this header (the host's objects), Exports.h (the five
// exports), ChangeRecords.h (the message body and the alert packet) and
// FixedText.h (how both sides read and write the fixed text slots of those
// two). A host builds against these alone; what an operator's tools read of
// the module beyond them is module/operator/.
//
// Every object here belongs to the host: the module never creates or frees
// one. Only the operations the module calls are fixed; each interface may hold
// further operations in the real host, ahead of or between these, which the
// module never calls. The order of the virtual operations below is the order
// they hold in their interfaces.
#pragma once

#include <cstdint>

class SAConnection; // the host's database connection (saclient/)

class CClientCommand;

class MessageManager {
public:
  // Once registered, the host calls handler->DoMessage for every message of
  // `commandId`. Results are not read by the module.
  virtual int32_t RegisterCommand(int32_t commandId, CClientCommand* handler) = 0;
  virtual int32_t UnRegisterCommand(int32_t commandId) = 0;

protected:
  ~MessageManager() = default;
};

// Two machine words: the address of the message body, then a word the module
// sets to 0 and never reads.
struct MessageBodyInfo {
  const void* pBody;
  uintptr_t reserved;
};

class Message {
public:
  // The caller zeroes both words; afterwards pBody addresses the body, valid for
  // the rest of the DoMessage call.
  virtual void GetMessageBody(MessageBodyInfo* pBodyInfo) = 0;

protected:
  ~Message() = default;
};

class PacketBuffer {
public:
  // Stores `length` bytes as the packet's content. The result is not read.
  virtual int32_t WriteData(const void* pData, int32_t length) = 0;

protected:
  ~PacketBuffer() = default;
};

class PacketFactory {
public:
  // A new, empty packet; ownership stays with the host.
  virtual PacketBuffer* CreatePacket() = 0;

protected:
  ~PacketFactory() = default;
};

class ConnectManager {
public:
  // Takes the packet over for delivery; the caller keeps no reference.
  virtual int32_t SendPacket(PacketBuffer* pPacket) = 0;

protected:
  ~ConnectManager() = default;
};

// A plain record of four pointers; any of them may be null.
struct ServerObject {
  MessageManager* m_pMessageManager;
  void* m_pReserved; // a member this module does not touch
  ConnectManager* m_pConnectManager;
  PacketFactory* m_pPacketFactory;
};

// The host's base class for command handlers: exactly one virtual operation and
// no virtual destructor (handlers are never deleted through this type).
class CClientCommand {
public:
  // pMessage: the message; context: one machine word the module does not read;
  // pConnection: the host's database connection, connected or not.
  // Returns -1 or 0.
  virtual int32_t DoMessage(Message* pMessage, uintptr_t context, SAConnection* pConnection) = 0;

protected:
  ~CClientCommand() = default;
};
