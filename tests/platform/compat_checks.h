// What every way of platform/compat.h must give, checked once for the way
// this system takes and once for the plain POSIX one
// (compat_posix_fallback_test.cpp).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
