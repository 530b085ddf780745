// What every way of platform/compat.h must give, checked once for the way
// this system takes and once for the plain POSIX one
// (compat_posix_fallback_test.cpp).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/compat.h"
#include "tests/support/temp_dir.h"

namespace {

bool ClosesOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

void CheckPipe() {
  int fds[2];
  ASSERT_EQ(platform::compat::OpenPipe(fds, O_NONBLOCK), 0);
  EXPECT_TRUE(ClosesOnExec(fds[0]) && ClosesOnExec(fds[1]));
  EXPECT_TRUE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(write(fds[1], "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(fds[0]);
  close(fds[1]);
}

void CheckSocket() {
  const int fd = platform::compat::OpenUnixStreamSocket();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ClosesOnExec(fd));
  close(fd);
}

// A send to a peer that has gone is refused with EPIPE; no SIGPIPE ends the
// test. Without either way of asking for that, the system has no such send.
void CheckSendToAClosedPeer() {
#if PELMO_HAVE_MSG_NOSIGNAL || PELMO_HAVE_SO_NOSIGPIPE
  testing_support::TempDir directory;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = directory.File("s");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const int fd = platform::compat::OpenUnixStreamSocket();
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(accept(listening, nullptr, nullptr));
  errno = 0;
  EXPECT_EQ(platform::compat::SendWithoutSignal(fd, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fd);
  close(listening);
#endif
}

// The wait for keys: nothing yet, then input on the second of two
// descriptors, a terminal; a descriptor of -1 is passed over.
void CheckInputWait() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int fds[2];
  ASSERT_EQ(platform::compat::OpenPipe(fds), 0);

  pollfd waiting[3] = {{fds[0], POLLIN, 0}, {terminal, POLLIN, 0}, {-1, POLLIN, 0}};
  EXPECT_EQ(platform::compat::PollForInput(waiting, 3, 10), 0);
  ASSERT_EQ(write(master, "k\n", 2), 2);
  EXPECT_EQ(platform::compat::PollForInput(waiting, 3, 1000), 1);
  EXPECT_EQ(waiting[0].revents, 0);
  EXPECT_NE(waiting[1].revents & POLLIN, 0);
  EXPECT_EQ(waiting[2].revents, 0);
  close(fds[0]);
  close(fds[1]);
  close(terminal);
  close(master);
}

void CheckTemporaryFile() {
  testing_support::TempDir directory;
  std::string pattern = directory.File("data.XXXXXX");
  const int fd = platform::compat::MakeTemporaryFile(pattern.data());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ClosesOnExec(fd));
  EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(write(fd, "abc", 3), 3);
  EXPECT_EQ(platform::compat::SyncToDisk(fd), 0);
  close(fd);
  unlink(pattern.c_str());
}

// A name is opened, made or refused without ever following a link.
void CheckOpenWithoutLinks() {
  testing_support::TempDir directory;
  directory.Write("file", "x");
  ASSERT_EQ(symlink("file", directory.File("link").c_str()), 0);
  const int at = open(directory.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  const int file = platform::compat::OpenWithoutLinks(at, "file", O_RDONLY, 0);
  EXPECT_GE(file, 0);
  close(file);
  errno = 0;
  EXPECT_EQ(platform::compat::OpenWithoutLinks(at, "link", O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ELOOP);
  const int made = platform::compat::OpenWithoutLinks(at, "made", O_RDWR | O_CREAT | O_EXCL, 0600);
  EXPECT_GE(made, 0);
  close(made);
  close(at);
}

void CheckSignalsAndEnvironment() {
#if defined(SIGRTMAX)
  EXPECT_GT(platform::compat::kSignalLimit, SIGRTMAX);
#endif
  EXPECT_GT(platform::compat::kSignalLimit, SIGXFSZ);
  ASSERT_NE(platform::compat::ProcessEnvironment(), nullptr);
}

}  // namespace
