// Building the alert for a stored hardware-change log and handing it to the host.
#pragma once

#include "host/ChangeRecords.h"
#include "host/HostApi.h"

// Fills `packet` from the record and the log's Id text: the two integers, then
// each text cut to its slot width minus one, terminated, and the rest of its
// slot zero, so that every byte of the packet is written. Record slots are read
// only up to their width.
void BuildChangeAlert(const ChangeLogRecord& record, const char16_t* szId, ChangeAlertPacket& packet);

// Creates a packet with the server object's PacketFactory, writes the 2,056
// bytes into it and sends it through the ConnectManager, which the caller has
// checked. Without a PacketFactory, or when it yields no packet, nothing is
// sent and a trace names the missing piece.
void ForwardChangeAlert(const ServerObject& serverObject, const ChangeAlertPacket& packet);
