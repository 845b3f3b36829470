#include "host/elf/shared_object_check.h"

#include <elf.h>
#include <link.h>  // ElfW: the program's own ELF class
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// The program's own ELF header, where the linker put it (GNU ld, gold and
// lld define the symbol): the class, byte order and machine a module must
// share with it.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);

// Reads up to size bytes at offset; the bytes read (fewer at the file's
// end), or -1 with errno set.
ssize_t ReadAt(int fd, uint64_t offset, void* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n =
        pread(fd, static_cast<char*>(data) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The length the file must have: the farthest end of what its headers say
// is in it. An end past 2^64 can be no file's.
struct Extent {
  uint64_t Needed = 0;
  bool Impossible = false;

  void Holds(uint64_t offset, uint64_t size) {
    uint64_t end = 0;
    if (__builtin_add_overflow(offset, size, &end)) Impossible = true;
    if (end > Needed) Needed = end;
  }
};

std::string CutShort(uint64_t length, uint64_t needed, bool all_known) {
  return "the file is cut short (" + std::to_string(length) + " of " +
         (all_known ? "" : "at least ") + std::to_string(needed) + " bytes)";
}

// "64-bit little-endian, machine 62"
std::string Kind(unsigned char elf_class, unsigned char data, unsigned machine) {
  const char* bits = elf_class == ELFCLASS64 ? "64-bit" : elf_class == ELFCLASS32 ? "32-bit" : "?";
  const char* order = data == ELFDATA2LSB   ? "little-endian"
                      : data == ELFDATA2MSB ? "big-endian"
                                            : "?";
  return std::string(bits) + " " + order + ", machine " + std::to_string(machine);
}

}  // namespace

std::string SharedObjectFault(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  if (length == 0) return "the file is empty";

  Header header{};
  const ssize_t got = ReadAt(fd, 0, &header, sizeof header);
  if (got < 0) return std::strerror(errno);
  const size_t magic = got < SELFMAG ? static_cast<size_t>(got) : SELFMAG;
  if (std::memcmp(header.e_ident, ELFMAG, magic) != 0) return "not a shared object (no ELF header)";
  if (static_cast<size_t>(got) < sizeof header) return CutShort(length, sizeof header, false);

  const Header& own = __ehdr_start;
  const unsigned char elf_class = header.e_ident[EI_CLASS], data = header.e_ident[EI_DATA];
  if (elf_class != own.e_ident[EI_CLASS] || data != own.e_ident[EI_DATA] ||
      header.e_machine != own.e_machine)
    return "built for another machine (" + Kind(elf_class, data, header.e_machine) +
           "; this program is " + Kind(own.e_ident[EI_CLASS], own.e_ident[EI_DATA], own.e_machine) +
           ")";
  if (header.e_type != ET_DYN)
    return "not a shared object (ELF type " + std::to_string(header.e_type) + ")";
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT ||
      header.e_ehsize != sizeof header ||
      (header.e_phnum != 0 && header.e_phentsize != sizeof(ProgramHeader)) ||
      (header.e_shoff != 0 && header.e_shentsize != sizeof(SectionHeader)))
    return "a damaged ELF header";

  // The tables' lengths. A count too large for the header is in the first
  // section header (ELF's extended numbering), which is then read first.
  Extent extent;
  extent.Holds(0, sizeof header);
  uint64_t segments = header.e_phnum, sections = header.e_shnum;
  if (header.e_shoff != 0 && (sections == 0 || segments == PN_XNUM)) {
    SectionHeader first{};
    const ssize_t n = ReadAt(fd, header.e_shoff, &first, sizeof first);
    if (n < 0) return std::strerror(errno);
    if (static_cast<size_t>(n) < sizeof first) {
      extent.Holds(header.e_shoff, sizeof first);
      return CutShort(length, extent.Needed, false);
    }
    if (sections == 0) sections = first.sh_size;
    if (segments == PN_XNUM) segments = first.sh_info;
  }
  if (header.e_shoff == 0) sections = 0;  // none: a file stripped of its section headers
  // At most 2^32 segments of 56 bytes; sections counted in 64 bits.
  const uint64_t segment_bytes = segments * sizeof(ProgramHeader);
  uint64_t section_bytes = 0;
  if (__builtin_mul_overflow(sections, sizeof(SectionHeader), &section_bytes))
    return "a damaged ELF header";
  if (segments != 0) extent.Holds(header.e_phoff, segment_bytes);
  if (sections != 0) extent.Holds(header.e_shoff, section_bytes);
  if (extent.Impossible) return "a damaged ELF header";

  // What each table that is in the file places in it must be there too; a
  // table cut off leaves the whole length unknown. (No sum here overflows:
  // Holds found none.)
  const auto within = [length](uint64_t offset, uint64_t size) {
    return size == 0 || offset + size <= length;
  };
  bool all_known = true;
  if (within(header.e_phoff, segment_bytes)) {
    std::vector<ProgramHeader> table(segments);
    if (ReadAt(fd, header.e_phoff, table.data(), segment_bytes) < 0) return std::strerror(errno);
    for (const ProgramHeader& segment : table)
      if (segment.p_type == PT_LOAD) extent.Holds(segment.p_offset, segment.p_filesz);
  } else {
    all_known = false;
  }
  if (within(header.e_shoff, section_bytes)) {
    std::vector<SectionHeader> table(sections);
    if (ReadAt(fd, header.e_shoff, table.data(), section_bytes) < 0) return std::strerror(errno);
    for (const SectionHeader& section : table)
      if (section.sh_type != SHT_NULL && section.sh_type != SHT_NOBITS)
        extent.Holds(section.sh_offset, section.sh_size);
  } else {
    all_known = false;
  }
  if (extent.Impossible) return "damaged headers (a part of the file ends past any file's end)";
  if (extent.Needed > length) return CutShort(length, extent.Needed, all_known);
  return {};
}
