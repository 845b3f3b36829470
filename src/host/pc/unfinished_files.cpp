#include "host/pc/unfinished_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// A run writes one file at a time (the dump file, a screenshot); a few
// slots leave room for writers that overlap.
constexpr int SlotCount = 4;

// A slot is Free, being Filled with a name, or Armed: only an armed name is
// read by RemoveUnfinishedFiles, and the release store that arms it makes
// the name visible to a handler running on any thread.
enum SlotState : int { Free, Filling, Armed };

struct Slot {
  std::atomic<int> State{Free};
  char Name[4096];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

Slot Slots[SlotCount];

// Every signal held off for a scope; the earlier mask comes back after.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

int CreateUnfinishedFile(const char* name, int flags, int& slot) {
  slot = -1;
  const size_t length = std::strlen(name);
  Slot* free_slot = nullptr;
  for (Slot& s : Slots) {
    int expected = Free;
    if (s.State.compare_exchange_strong(expected, Filling)) {
      free_slot = &s;
      break;
    }
  }
  if (free_slot == nullptr || length >= sizeof free_slot->Name) {
    if (free_slot != nullptr) free_slot->State.store(Free);
    errno = free_slot == nullptr ? EMFILE : ENAMETOOLONG;
    return -1;
  }
  std::memcpy(free_slot->Name, name, length + 1);

  const SignalsHeld held;
  const int fd = open(name, flags | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    const int error = errno;
    free_slot->State.store(Free);
    errno = error;
    return -1;
  }
  free_slot->State.store(Armed, std::memory_order_release);
  slot = static_cast<int>(free_slot - Slots);
  return fd;
}

void MarkFinished(int& slot) {
  if (slot < 0 || slot >= SlotCount) return;
  Slots[slot].State.store(Free, std::memory_order_release);
  slot = -1;
}

void RemoveUnfinishedFiles() {
  for (Slot& s : Slots)
    if (s.State.load(std::memory_order_acquire) == Armed) unlink(s.Name);
}
