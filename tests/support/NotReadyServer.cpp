#include "tests/support/NotReadyServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "tests/support/LoopbackSocket.h"

namespace testdb {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int POLL_MS = 20;
// Protocol 4.1, secure (scrambled) authentication, plugin names, a default
// database in the login: what Connector/C needs. No TLS.
constexpr uint32_t CAPABILITIES = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x80000;
constexpr uint8_t COM_QUIT_CODE = 0x01;
constexpr uint8_t COM_QUERY_CODE = 0x03;

void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool SendAll(int socket, const Bytes& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t count = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

bool SendPacket(int socket, uint8_t sequence, const Bytes& payload) {
  Bytes packet;
  PutLe(packet, static_cast<uint32_t>(payload.size()), 3);
  packet.push_back(sequence);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return SendAll(socket, packet);
}

// Reads exactly `count` bytes; nothing when the peer closed, an error came or
// `stop` was set.
std::optional<Bytes> ReadExactly(int socket, size_t count, const std::atomic<bool>& stop) {
  Bytes data(count);
  size_t got = 0;
  while (got < count) {
    pollfd wanted{socket, POLLIN, 0};
    if (stop) return std::nullopt;
    const int ready = poll(&wanted, 1, POLL_MS);
    if (ready == 0) continue;
    if (ready < 0) return std::nullopt;
    const ssize_t read = recv(socket, data.data() + got, count - got, 0);
    if (read <= 0) return std::nullopt;
    got += static_cast<size_t>(read);
  }
  return data;
}

std::optional<Bytes> ReadPacket(int socket, const std::atomic<bool>& stop) {
  const std::optional<Bytes> header = ReadExactly(socket, 4, stop);
  if (!header) return std::nullopt;
  const size_t length = (*header)[0] | (*header)[1] << 8 | (*header)[2] << 16;
  return ReadExactly(socket, length, stop);
}

Bytes Greeting() {
  Bytes out;
  out.push_back(10);
  PutText(out, "5.5.5-10.11.6-MariaDB");
  out.push_back(0);
  PutLe(out, 7, 4);              // connection id
  PutText(out, "abcdefgh");      // scramble, first part
  out.push_back(0);
  PutLe(out, CAPABILITIES & 0xFFFF, 2);
  out.push_back(45);             // utf8mb4_general_ci
  PutLe(out, 2, 2);              // autocommit
  PutLe(out, CAPABILITIES >> 16, 2);
  out.push_back(21);             // scramble length
  out.insert(out.end(), 10, 0);  // reserved
  PutText(out, "ijklmnopqrst");  // scramble, second part
  out.push_back(0);
  PutText(out, "mysql_native_password");
  out.push_back(0);
  return out;
}

Bytes Ok() { return Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}; }

Bytes Error(uint16_t number, const std::string& message) {
  Bytes out{0xFF};
  PutLe(out, number, 2);
  PutText(out, "#08S01");
  PutText(out, message);
  return out;
}

} // namespace

CNotReadyServer::CNotReadyServer(uint16_t errorNumber, std::string message)
    : m_nErrorNumber(errorNumber), m_strMessage(std::move(message)), m_nListener(ListenOnLoopback(0, 64)) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &length);
  m_nPort = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { Accept(); });
}

CNotReadyServer::~CNotReadyServer() {
  m_bStop = true;
  m_acceptor.join();
  for (std::thread& session : m_sessions) session.join();
  close(m_nListener);
}

void CNotReadyServer::Accept() {
  pollfd wanted{m_nListener, POLLIN, 0};
  while (!m_bStop) {
    if (poll(&wanted, 1, POLL_MS) <= 0) continue;
    const int accepted = accept(m_nListener, nullptr, nullptr);
    if (accepted < 0) continue;
    ++m_nAccepted;
    const std::lock_guard<std::mutex> lock(m_sessionsMutex);
    m_sessions.emplace_back([this, accepted] {
      Serve(accepted);
      close(accepted);
    });
  }
}

void CNotReadyServer::Serve(int socket) {
  if (!SendPacket(socket, 0, Greeting())) return;
  const std::optional<Bytes> login = ReadPacket(socket, m_bStop);
  if (!login || !SendPacket(socket, 2, Ok())) return;
  ++m_nLogins;
  for (;;) {
    const std::optional<Bytes> command = ReadPacket(socket, m_bStop);
    if (!command || command->empty() || (*command)[0] == COM_QUIT_CODE) return;
    const bool isSet = (*command)[0] == COM_QUERY_CODE && command->size() >= 4 &&
                       std::memcmp(command->data() + 1, "SET", 3) == 0;
    if (isSet) {
      if (!SendPacket(socket, 1, Ok())) return;
      continue;
    }
    ++m_nRefused;
    if (!SendPacket(socket, 1, Error(m_nErrorNumber, m_strMessage))) return;
  }
}

} // namespace testdb
