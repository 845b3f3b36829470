// The keyboard buffer as the PC BIOS kept it, shared by the host backends.
//
// A press is stored as one entry: its character code, or 0 and a scan code
// for a key without a character. The buffer holds 15 presses, as the BIOS
// one did; a press that finds it full is dropped. Reading an extended key
// takes two bytes: the 0 first, then the scan code, which stays owed (and
// counts as waiting) in between.
#pragma once

#include <cstdint>

#include "host/pc/pc_keyboard.h"
#include "host/pc/pc_keys.h"

constexpr int KeyBufferCapacity = 15;

// Queues a character key (code 1..255); false when the buffer was full.
bool KeyBufferPushCharacter(uint8_t code);
// Queues a key without a character; false when the buffer was full.
bool KeyBufferPushExtended(uint8_t scan_code);
// Queues what the BIOS stores for a press (nothing when it stores
// nothing); false when the buffer was full.
bool KeyBufferPush(const PcKeyPress& press);
// A byte is waiting: a queued press, or a scan code still owed.
bool KeyBufferAvailable();
// The next byte; only called when KeyBufferAvailable() is true.
uint8_t KeyBufferTake();
// Forgets every press and any owed scan code.
void KeyBufferClear();
