#include "tests/support/LoginListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace testdb {

namespace {

constexpr int WAIT_MS = 10000;

// Capabilities of a MySQL 5.7 server without TLS: long passwords and flags,
// a database at connect, 4.1 protocol, transactions, 4.1 authentication,
// multiple statements and results, named login methods and long login data.
// CLIENT_SSL (0x800) is left out.
constexpr uint32_t CAPABILITIES = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 |
                                   0x200000;
constexpr char CHALLENGE[] = "0123456789abcdefghij"; // 20 bytes, as a server's scramble

void Append16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A packet: three bytes of length, the sequence number, the payload.
std::string Packet(uint8_t sequence, const std::string& payload) {
  std::string packet;
  Append16(packet, static_cast<uint32_t>(payload.size()));
  packet += static_cast<char>((payload.size() >> 16) & 0xff);
  packet += static_cast<char>(sequence);
  return packet + payload;
}

std::string Greeting(const std::string& method) {
  std::string payload(1, '\x0a');
  payload += std::string("5.7.99-login-listener") + '\0';
  payload += std::string("\x01\x00\x00\x00", 4); // connection id
  payload += std::string(CHALLENGE, 8) + '\0';
  Append16(payload, CAPABILITIES & 0xffff);
  payload += '\x21'; // utf8_general_ci
  Append16(payload, 0x0002); // autocommit
  Append16(payload, CAPABILITIES >> 16);
  payload += static_cast<char>(21); // challenge length with its terminator
  payload += std::string(10, '\0');
  payload += std::string(CHALLENGE + 8, 12) + '\0';
  return payload + method + '\0';
}

std::string AccessDenied() {
  return std::string("\xff\x15\x04#28000", 9) + "Access denied (the login listener lets nobody in)";
}

void SendAll(int socketFd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(socketFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return; // the client went away; what it sent is kept
    sent += static_cast<size_t>(n);
  }
}

bool WaitReadable(int socketFd, int timeoutMs) {
  pollfd entry{socketFd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

} // namespace

CLoginListener::CLoginListener(LoginScript script) : m_script(std::move(script)) {
  m_nListener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_nListener < 0 || bind(m_nListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_nListener, 1) != 0 || getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (m_nListener >= 0) close(m_nListener);
    throw std::runtime_error("the login listener cannot listen on 127.0.0.1");
  }
  m_nPort = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
}

CLoginListener::~CLoginListener() {
  if (m_thread.joinable()) m_thread.join();
  close(m_nListener);
}

std::string CLoginListener::Received() {
  if (m_thread.joinable()) m_thread.join();
  return m_strReceived;
}

// Answers the client's packets in turn: the first with the switch (when one
// is scripted) or a refusal, every later one with a refusal; reads until the
// client closes.
void CLoginListener::Serve() {
  if (!WaitReadable(m_nListener, WAIT_MS)) return;
  const int client = accept(m_nListener, nullptr, nullptr);
  if (client < 0) return;
  m_bClientCame = true;
  SendAll(client, Packet(0, Greeting(m_script.greetingMethod)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  size_t parsed = 0;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(client, static_cast<int>(left.count()))) break;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    m_strReceived.append(buffer, static_cast<size_t>(n));
    while (m_strReceived.size() - parsed >= 4) {
      const auto byte = [&](size_t at) { return static_cast<uint8_t>(m_strReceived[parsed + at]); };
      const size_t length = byte(0) | (byte(1) << 8) | (byte(2) << 16);
      if (m_strReceived.size() - parsed < 4 + length) break;
      const uint8_t sequence = byte(3);
      parsed += 4 + length;
      ++m_nPackets;
      const bool bSwitch = m_nPackets == 1 && !m_script.switchMethod.empty();
      SendAll(client, Packet(static_cast<uint8_t>(sequence + 1),
                             bSwitch ? '\xfe' + m_script.switchMethod + '\0' + m_script.switchData : AccessDenied()));
    }
  }
  close(client);
}

} // namespace testdb
