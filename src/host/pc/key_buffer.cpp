#include "host/pc/key_buffer.h"

namespace {

struct KeyPress {
  uint8_t Character;  // 0 for a key without a character
  uint8_t Scan;
};

KeyPress Ring[KeyBufferCapacity];
int Head;       // index of the oldest press
int Count;      // presses waiting, 0..KeyBufferCapacity
bool ScanOwed;  // the 0 of an extended key was read, its scan code not yet
uint8_t OwedScan;

bool Push(KeyPress press) {
  if (Count == KeyBufferCapacity) return false;
  Ring[(Head + Count) % KeyBufferCapacity] = press;
  ++Count;
  return true;
}

}  // namespace

bool KeyBufferPushCharacter(uint8_t code) { return Push({code, 0}); }
bool KeyBufferPushExtended(uint8_t scan_code) { return Push({0, scan_code}); }
bool KeyBufferPush(const PcKeyPress& press) {
  return !press.Stored || Push({press.Character, press.Character == 0 ? press.Scan : uint8_t{0}});
}

bool KeyBufferAvailable() { return ScanOwed || Count > 0; }

uint8_t KeyBufferTake() {
  if (ScanOwed) {
    ScanOwed = false;
    return OwedScan;
  }
  const KeyPress press = Ring[Head];
  Head = (Head + 1) % KeyBufferCapacity;
  --Count;
  if (press.Character == 0) {
    ScanOwed = true;
    OwedScan = press.Scan;
  }
  return press.Character;
}

void KeyBufferClear() {
  Head = Count = 0;
  ScanOwed = false;
}
