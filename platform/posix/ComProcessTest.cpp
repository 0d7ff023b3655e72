/*
 * Forks children to test platform::CoCreateGuid where a single process cannot: in a copy of the
 * parent's memory, and under a kernel that refuses getrandom. Each child reports through its exit
 * status, and the first also sends its GUIDs through a pipe. Children leave with _exit, so the
 * test framework copied by the fork never runs on in them.
 */
#include "platform/Com.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

std::string Bytes(const platform::GUID& guid) { return std::string(reinterpret_cast<const char*>(&guid), sizeof guid); }

// The child inherits the parent's memory as it stood at the fork; what each
// side makes next must still differ.
TEST(Com, ForkedChildDoesNotRepeatItsParentsGuids) {
  constexpr int MADE = 64;
  platform::GUID guid = {};
  // Made before the fork, so that any state the generator keeps is already set up and gets copied
  // into the child.
  ASSERT_EQ(platform::CoCreateGuid(&guid), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    for (int i = 0; i < MADE; ++i) {
      platform::GUID made = {};
      if (platform::CoCreateGuid(&made) != 0 || write(pipeEnds[1], &made, sizeof made) != sizeof made) _exit(1);
    }
    _exit(0);
  }
  // While the parent holds a write end of its own, the read loop below would never see the end of
  // the pipe.
  close(pipeEnds[1]);
  std::set<std::string> seen;
  for (int i = 0; i < MADE; ++i) {
    ASSERT_EQ(platform::CoCreateGuid(&guid), 0);
    seen.insert(Bytes(guid));
  }
  platform::GUID fromChild = {};
  int received = 0;
  while (read(pipeEnds[0], &fromChild, sizeof fromChild) == sizeof fromChild) {
    ++received;
    seen.insert(Bytes(fromChild));
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, MADE);
  // A repeat within one side or across both shrinks the set: one shared GUID would leave 127 of
  // the 128.
  EXPECT_EQ(seen.size(), size_t(2 * MADE));
}

// A child whose kernel refuses getrandom (a seccomp filter answers ENOSYS)
// must get an error and an untouched GUID, never bytes of a known pattern.
TEST(Com, RefusedRandomSourceGivesAnErrorAndNoGuid) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The jump goes on to the ERRNO line when the call number is getrandom's and skips one line,
    // to ALLOW, for every other call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges, so the
    // order matters; status 77 tells the parent to skip.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(77);
    platform::GUID guid;
    std::memset(&guid, 0xAB, sizeof guid);
    const platform::GUID before = guid;
    const bool refused = platform::CoCreateGuid(&guid) < 0 && std::memcmp(&guid, &before, sizeof guid) == 0;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "seccomp filters are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
