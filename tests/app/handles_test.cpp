/*
 * Checks the owners of open files, folder streams and exit actions. Each owner must release what
 * it holds when its scope ends, and a move must hand ownership over without releasing anything. A
 * guard's action must run on every exit unless it was dismissed. Whether a descriptor is still
 * open is checked through fcntl, never through the owners themselves.
 */
#include "app/handles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "support/support.hpp"

namespace hb::test {
namespace {

// Whether the descriptor is open in this process.
bool isOpen(int fd) {
  // fcntl only asks whether the number is valid; errno is read only when that call failed, and
  // only EBADF counts as closed.
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Throws rather than returning -1, so a test never wraps a number it believes is open.
int openNull() {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open /dev/null failed");
  return fd;
}

TEST(UniqueFd, ClosesOnEveryWayOut) {
  int raw = openNull();
  { UniqueFd fd(raw); }
  EXPECT_FALSE(isOpen(raw));

  raw = openNull();
  UniqueFd moved;
  {
    UniqueFd first(raw);
    moved = std::move(first);
    EXPECT_FALSE(first);
  }
  EXPECT_TRUE(isOpen(raw)) << "the moved-from owner closed the descriptor";
  EXPECT_EQ(moved.get(), raw);
  EXPECT_EQ(moved.close(), 0);
  EXPECT_FALSE(isOpen(raw));
  EXPECT_EQ(moved.close(), 0) << "closing twice must not close another file's descriptor";

  // A failed open hands -1 to the owner, which must then test false.
  UniqueFd failed(::open("/no/such/file", O_RDONLY));
  EXPECT_FALSE(failed);
}

TEST(DirHandle, ClosesTheFolderStream) {
  TempDir dir;
  DIR* raw = ::opendir(dir.path().c_str());
  ASSERT_NE(raw, nullptr);
  const int fd = ::dirfd(raw);
  { DirHandle d(raw); }
  EXPECT_FALSE(isOpen(fd));
  DirHandle missing(::opendir((dir.path() / "missing").c_str()));
  EXPECT_FALSE(missing);
}

TEST(ScopeGuard, RunsUnlessDismissed) {
  int runs = 0;
  {
    ScopeGuard g([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeGuard g([&] { ++runs; });
    g.dismiss();
  }
  EXPECT_EQ(runs, 1);
  auto early = [&](bool fail) -> int {
    ScopeGuard g([&] { ++runs; });
    if (fail) return -1;
    g.dismiss();
    return 0;
  };
  EXPECT_EQ(early(true), -1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(early(false), 0);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace hb::test
