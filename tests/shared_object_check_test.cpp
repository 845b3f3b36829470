// The check a program makes of the recorder's module before the dynamic
// loader maps it (shared_object_check.h): every length of the module short
// of the whole is refused with its length and the length its headers ask,
// and files that are no module for this machine are told apart. The
// module's own headers, read here, say what each case expects.
#include "host/elf/shared_object_check.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);

// A file in memory holding the given bytes, for the check to read.
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<uint8_t>& bytes)
      : fd_(memfd_create("module", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int Fd() const { return fd_; }
  void CutTo(size_t length) { ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(length)), 0); }

 private:
  int fd_;
};

std::string Fault(const std::vector<uint8_t>& bytes) {
  const MemoryFile file(bytes);
  return SharedObjectFault(file.Fd());
}

// The real module, and views of its headers.
struct Module {
  std::vector<uint8_t> Bytes = ReadFileBytes(VIDEO_MODULE_PATH);

  Header& Elf() { return *reinterpret_cast<Header*>(Bytes.data()); }
  ProgramHeader& Segment(size_t i) {
    return reinterpret_cast<ProgramHeader*>(Bytes.data() + Elf().e_phoff)[i];
  }
  SectionHeader& Section(size_t i) {
    return reinterpret_cast<SectionHeader*>(Bytes.data() + Elf().e_shoff)[i];
  }
  uint64_t SegmentTableEnd() { return Elf().e_phoff + Elf().e_phnum * sizeof(ProgramHeader); }
  uint64_t SectionTableEnd() { return Elf().e_shoff + Elf().e_shnum * sizeof(SectionHeader); }
  // Where the last byte the loader maps from the file ends.
  uint64_t LoadedEnd() {
    uint64_t end = 0;
    for (size_t i = 0; i < Elf().e_phnum; ++i)
      if (Segment(i).p_type == PT_LOAD)
        end = std::max(end, Segment(i).p_offset + Segment(i).p_filesz);
    return end;
  }
  size_t FirstLoad() {
    for (size_t i = 0;; ++i)
      if (Segment(i).p_type == PT_LOAD) return i;
  }
};

std::string CutShort(uint64_t length, uint64_t needed, bool at_least) {
  return "the file is cut short (" + std::to_string(length) + " of " +
         (at_least ? "at least " : "") + std::to_string(needed) + " bytes)";
}

TEST(SharedObjectCheck, EveryLengthOfTheModuleShortOfTheWholeIsRefused) {
  Module module;
  const uint64_t length = module.Bytes.size();
  // The linker puts the section headers last: a cut anywhere takes some of
  // them, and the length they end at is the whole file's.
  ASSERT_EQ(module.SectionTableEnd(), length);
  MemoryFile file(module.Bytes);
  EXPECT_EQ(SharedObjectFault(file.Fd()), "");
  for (uint64_t cut = length; cut-- > 0;) {
    file.CutTo(cut);
    const std::string want = cut == 0               ? "the file is empty"
                             : cut < sizeof(Header) ? CutShort(cut, sizeof(Header), true)
                                                    : CutShort(cut, length, true);
    const std::string fault = SharedObjectFault(file.Fd());
    if (fault != want) {
      ADD_FAILURE() << "cut at " << cut << ": " << fault;
      break;
    }
  }
}

// Stripped of its section headers (as sstrip leaves a file), the module is
// only its loaded segments: the length it needs is where the last one ends,
// known exactly once the program headers are read.
TEST(SharedObjectCheck, WithoutSectionHeadersTheLoadedSegmentsSayTheLength) {
  Module module;
  module.Elf().e_shoff = 0;
  module.Elf().e_shnum = 0;
  module.Elf().e_shstrndx = SHN_UNDEF;
  const uint64_t loaded = module.LoadedEnd();
  const uint64_t table = module.SegmentTableEnd();
  ASSERT_LT(loaded, module.Bytes.size());
  MemoryFile file(module.Bytes);
  EXPECT_EQ(SharedObjectFault(file.Fd()), "");
  file.CutTo(loaded);
  EXPECT_EQ(SharedObjectFault(file.Fd()), "");
  for (const uint64_t cut : {loaded - 1, (loaded + table) / 2, table}) {
    file.CutTo(cut);
    EXPECT_EQ(SharedObjectFault(file.Fd()), CutShort(cut, loaded, false)) << cut;
  }
  file.CutTo(table - 1);  // the program headers cut off: only their end is known
  EXPECT_EQ(SharedObjectFault(file.Fd()), CutShort(table - 1, table, true));
}

struct Damage {
  const char* Name;
  void (*Make)(Module&);
  std::string Fault;  // what the check says; empty: see Expected()
};

std::string OwnKind() {
  Header own{};
  const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(pread(self, &own, sizeof own, 0), static_cast<ssize_t>(sizeof own));
  close(self);
  return std::string(own.e_ident[EI_CLASS] == ELFCLASS64 ? "64-bit" : "32-bit") +
         " little-endian, machine " + std::to_string(own.e_machine);
}

TEST(SharedObjectCheck, FilesThatAreNoModuleForThisMachineAreToldApart) {
  const std::string other = "built for another machine (";
  const std::string ours = "; this program is " + OwnKind() + ")";
  Module whole;
  const uint64_t length = whole.Bytes.size();
  const Damage cases[] = {
      {"a shell script",
       [](Module& m) {
         const char text[] = "#!/bin/sh\nexit 0\n";
         m.Bytes.assign(text, text + sizeof text - 1);
       },
       "not a shared object (no ELF header)"},
      {"another machine's", [](Module& m) { m.Elf().e_machine = EM_AARCH64; },
       other + "64-bit little-endian, machine " + std::to_string(EM_AARCH64) + ours},
      {"a 32-bit one", [](Module& m) { m.Elf().e_ident[EI_CLASS] = ELFCLASS32; },
       other + "32-bit little-endian, machine " + std::to_string(EM_X86_64) + ours},
      {"an object file", [](Module& m) { m.Elf().e_type = ET_REL; },
       "not a shared object (ELF type " + std::to_string(ET_REL) + ")"},
      {"a program not made to be placed anywhere", [](Module& m) { m.Elf().e_type = ET_EXEC; },
       "not a shared object (ELF type " + std::to_string(ET_EXEC) + ")"},
      {"program headers of another size", [](Module& m) { m.Elf().e_phentsize = 32; },
       "a damaged ELF header"},
      {"section headers past any file's end", [](Module& m) { m.Elf().e_shoff = UINT64_MAX - 8; },
       "a damaged ELF header"},
      {"a segment placed past any file's end",
       [](Module& m) { m.Segment(m.FirstLoad()).p_offset = UINT64_MAX - 8; },
       "damaged headers (a part of the file ends past any file's end)"},
      // Both tables whole: the length asked for is known exactly.
      {"a segment longer than the file",
       [](Module& m) { m.Segment(m.FirstLoad()).p_filesz = m.Bytes.size() + 4096; },
       CutShort(length, length + 4096, false)},
      {"a section longer than the file",
       [](Module& m) { m.Section(m.Elf().e_shnum - 1).sh_size = m.Bytes.size(); },
       CutShort(length, whole.Section(whole.Elf().e_shnum - 1).sh_offset + length, false)},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.Name);
    Module module;
    c.Make(module);
    EXPECT_EQ(Fault(module.Bytes), c.Fault);
  }
  // Not a file at all.
  const int folder = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(SharedObjectFault(folder), "not a regular file");
  close(folder);
}

}  // namespace
