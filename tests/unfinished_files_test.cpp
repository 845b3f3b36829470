// The record of unfinished temporary files that a fatal end removes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/pc/unfinished_files.h"
#include "test_support.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnfinishedFiles, OnlyFilesStillBeingWrittenAreRemoved) {
  const std::string dir = MakeTempDirectory();
  int done = -1, open_one = -1, taken = -1;
  const int a = CreateUnfinishedFile((dir + "/done.tmp").c_str(), O_WRONLY | O_CLOEXEC, done);
  const int b = CreateUnfinishedFile((dir + "/open.tmp").c_str(), O_WRONLY | O_CLOEXEC, open_one);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(done, open_one);
  close(a);
  close(b);
  MarkFinished(done);
  EXPECT_EQ(done, -1);

  // A name that exists already is someone else's: it is not created, not
  // marked, and so never removed.
  WriteFileBytes(dir + "/other.tmp", {1, 2, 3});
  EXPECT_EQ(CreateUnfinishedFile((dir + "/other.tmp").c_str(), O_WRONLY | O_CLOEXEC, taken), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(taken, -1);

  RemoveUnfinishedFiles();
  EXPECT_EQ(Sorted(ListDirectory(dir)), (std::vector<std::string>{"done.tmp", "other.tmp"}));

  MarkFinished(open_one);
  unlink((dir + "/done.tmp").c_str());
  unlink((dir + "/other.tmp").c_str());
  rmdir(dir.c_str());
}

TEST(UnfinishedFiles, AFinishedSlotIsFreeForTheNextFile) {
  const std::string dir = MakeTempDirectory();
  // Many more files one after another than there are slots.
  for (int i = 0; i < 20; ++i) {
    int slot = -1;
    const std::string name = dir + "/" + std::to_string(i) + ".tmp";
    const int fd = CreateUnfinishedFile(name.c_str(), O_WRONLY | O_CLOEXEC, slot);
    ASSERT_GE(fd, 0) << i;
    close(fd);
    RemoveUnfinishedFiles();  // the one unfinished file goes
    MarkFinished(slot);
  }
  EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{});
  rmdir(dir.c_str());
}

}  // namespace
