// The handler for command 4126, the hardware-change log.
#pragma once

#include <cstdint>

#include "host/HostApi.h"

class CBaseCommand : public CClientCommand {
public:
  CBaseCommand() = default;
  // Uninitialises COM for the thread that detaches the library.
  ~CBaseCommand();

  // Stores one row per message and forwards an alert for stored logs of grade
  // 2 and above. Returns -1 without a server object or a message, else 0.
  int32_t DoMessage(Message* pMessage, uintptr_t context, SAConnection* pConnection) override;

  ServerObject* m_pServerObject = nullptr;
};
