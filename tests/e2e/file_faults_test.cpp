// Every way the real juliascape can fail to write "julia.8rw", tried for
// real: the exact report, the exit code, the earlier file as it was and no
// temporary file left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/child_process.h"
#include "e2e/e2e_support.h"
#include "test_support.h"

namespace {

const std::vector<uint8_t> EarlierFile(4321, 0x3C);

struct FaultRun {
  ChildExit Exit;
  std::vector<std::string> Names;  // what the directory holds afterwards
};

// Runs juliascape (through `prefix`, e.g. a user switch) in `directory`.
FaultRun RunJuliascapeIn(const std::string& directory, const std::vector<std::string>& prefix = {},
                         const std::string& listed = "",
                         const std::string& program = JuliascapePath) {
  std::vector<std::string> argv = prefix;
  argv.push_back(program);
  ChildProcess child(argv, directory);
  FaultRun run{child.Wait(RunLimit), {}};
  run.Names = ListDirectory(listed.empty() ? directory : listed);
  return run;
}

// The run stopped at the file with the given report, after nothing else.
void ExpectReport(const FaultRun& run, const char* report) {
  EXPECT_FALSE(run.Exit.TimedOut);
  EXPECT_EQ(run.Exit.Signal, 0);
  EXPECT_EQ(run.Exit.ExitCode, std::atoi(report + 14)) << run.Exit.Stderr;
  EXPECT_EQ(run.Exit.Stderr, std::string(report) + "\n");
  EXPECT_EQ(run.Exit.Stdout, "") << "no credits after a fatal error";
}

TEST(FileFaults, DiskFull) {
  SKIP_WITHOUT_DISPLAY();
  ScopedSmallFileSystem disk(32 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  WriteFileBytes(disk.Path() + "/julia.8rw", EarlierFile);
  const FaultRun run = RunJuliascapeIn(disk.Path());
  // The full disk is met by a write of a full buffer or by the close's flush.
  const bool at_write = run.Exit.Stderr == "Runtime error 101 at 0004:0002.\n";
  ExpectReport(run,
               at_write ? "Runtime error 101 at 0004:0002." : "Runtime error 101 at 0004:0003.");
  EXPECT_EQ(ReadFileBytes(disk.Path() + "/julia.8rw"), EarlierFile);
  EXPECT_EQ(run.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(FileFaults, ReadOnlyFileSystem) {
  SKIP_WITHOUT_DISPLAY();
  ScopedSmallFileSystem disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  WriteFileBytes(disk.Path() + "/julia.8rw", EarlierFile);
  ASSERT_TRUE(disk.MakeReadOnly());
  const FaultRun run = RunJuliascapeIn(disk.Path());
  ExpectReport(run, "Runtime error 150 at 0004:0001.");
  EXPECT_EQ(ReadFileBytes(disk.Path() + "/julia.8rw"), EarlierFile);
  EXPECT_EQ(run.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(FileFaults, AccessDeniedToAnUnprivilegedUser) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir, auth;
  WriteFileBytes(dir.File("julia.8rw"), EarlierFile);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  std::vector<std::string> prefix;
  std::string program = JuliascapePath;
  if (geteuid() == 0) {
    // Root may write anywhere: run it as nobody, who may not. Nobody gets
    // a copy of the program and of the display's cookie where it can read
    // them (the build tree may lie in a directory only root can enter).
    const char* cookie = std::getenv("XAUTHORITY");
    if (cookie == nullptr)
      GTEST_SKIP() << "XAUTHORITY is not set: cannot let another user reach the display";
    const std::string copy = auth.File("Xauthority");
    program = auth.File("juliascape");
    std::filesystem::copy_file(cookie, copy);
    std::filesystem::copy_file(JuliascapePath, program);
    chmod(copy.c_str(), 0644);
    chmod(program.c_str(), 0755);
    chmod(auth.Path().c_str(), 0755);
    prefix = {"setpriv",        "--reuid=65534", "--regid=65534",
              "--clear-groups", "env",           "XAUTHORITY=" + copy};
  }
  const FaultRun run = RunJuliascapeIn(dir.Path(), prefix, "", program);
  chmod(dir.Path().c_str(), 0755);
  ExpectReport(run, "Runtime error 005 at 0004:0001.");
  EXPECT_EQ(ReadFileBytes(dir.File("julia.8rw")), EarlierFile);
  EXPECT_EQ(run.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(FileFaults, NameTakenByADirectory) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  ASSERT_EQ(mkdir(dir.File("julia.8rw").c_str(), 0755), 0);
  WriteFileBytes(dir.File("julia.8rw") + "/inside", EarlierFile);
  const FaultRun run = RunJuliascapeIn(dir.Path());
  ExpectReport(run, "Runtime error 005 at 0004:0003.");
  EXPECT_EQ(ReadFileBytes(dir.File("julia.8rw") + "/inside"), EarlierFile);
  EXPECT_EQ(run.Names, std::vector<std::string>{"julia.8rw"});
}

TEST(FileFaults, CurrentDirectoryRemovedWhileItRuns) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory parent;
  const std::string dir = parent.File("gone");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // The program starts in the directory, which is removed under it.
  const FaultRun run =
      RunJuliascapeIn(dir, {"sh", "-c", "rmdir \"$PWD\" && exec \"$0\""}, parent.Path());
  ExpectReport(run, "Runtime error 003 at 0004:0001.");
  EXPECT_EQ(run.Names, std::vector<std::string>{}) << "nothing is left in the parent";
}

TEST(FileFaults, SymbolicLinkIsReplacedAndItsTargetNeverWritten) {
  SKIP_WITHOUT_DISPLAY();
  TempDirectory dir;
  WriteFileBytes(dir.File("target"), EarlierFile);
  ASSERT_EQ(symlink("target", dir.File("julia.8rw").c_str()), 0);
  // The file is written before the wait screen; the run is then ended in
  // the flight with a break, the quickest way out.
  ChildProcess child({"sh", "-c", "(sleep 3.5; kill -INT $$) & exec \"$0\"", JuliascapePath},
                     dir.Path());
  const ChildExit exit = child.Wait(RunLimit);
  EXPECT_FALSE(exit.TimedOut);
  EXPECT_EQ(exit.ExitCode, 255);
  EXPECT_EQ(exit.Stderr, "^C\n");
  EXPECT_EQ(ReadFileBytes(dir.File("target")), EarlierFile);
  struct stat info {};
  ASSERT_EQ(lstat(dir.File("julia.8rw").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself is replaced by the new file";
  EXPECT_EQ(ReadFileBytes(dir.File("julia.8rw")), JuliaMap());
  std::vector<std::string> names = ListDirectory(dir.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"julia.8rw", "target"}));
}

}  // namespace
