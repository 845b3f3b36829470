// The PC keyboard buffer the hosts deliver key bytes through.
#include <gtest/gtest.h>

#include <vector>

#include "host/pc/key_buffer.h"

namespace {

// Checks the order, the capacity and the clearing of the keyboard buffer. The buffer is shared by
// the whole process, so each test clears it before pushing anything. Drain takes bytes, not
// presses: an extended key adds two entries to its result, the 0 and the scan code.
std::vector<int> Drain() {
  std::vector<int> bytes;
  while (KeyBufferAvailable()) bytes.push_back(KeyBufferTake());
  return bytes;
}

TEST(KeyBuffer, ExtendedKeysGiveZeroThenTheirScanCode) {
  KeyBufferClear();
  KeyBufferPushCharacter('a');
  KeyBufferPushExtended(ScanCode::Left);
  KeyBufferPushCharacter(27);
  ASSERT_TRUE(KeyBufferAvailable());
  EXPECT_EQ(KeyBufferTake(), 'a');
  EXPECT_EQ(KeyBufferTake(), 0);
  EXPECT_TRUE(KeyBufferAvailable()) << "the owed scan code counts as waiting";
  EXPECT_EQ(KeyBufferTake(), ScanCode::Left);
  // Only the 27 is left, so the scan code was handed out once.
  EXPECT_EQ(Drain(), std::vector<int>{27});
  EXPECT_FALSE(KeyBufferAvailable());
}

TEST(KeyBuffer, HoldsFifteenPressesAndDropsTheRest) {
  KeyBufferClear();
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(KeyBufferPushCharacter(static_cast<uint8_t>('a' + i)));
  EXPECT_TRUE(KeyBufferPushExtended(ScanCode::Up));  // an extended key is one press
  // A full buffer refuses both kinds of key and keeps what it holds, as the drain below shows: 15
  // presses, 16 bytes.
  EXPECT_FALSE(KeyBufferPushCharacter('z'));
  EXPECT_FALSE(KeyBufferPushExtended(ScanCode::Down));
  std::vector<int> expected;
  for (int i = 0; i < 14; ++i) expected.push_back('a' + i);
  expected.push_back(0);
  expected.push_back(ScanCode::Up);
  EXPECT_EQ(Drain(), expected);
  // Taking frees the places again, and the ring wraps around.
  for (int round = 0; round < 3; ++round) {
    // Ten presses a round fit only if the drain before freed their places; with the first 15 that
    // makes 45 in all.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(KeyBufferPushCharacter('0'));
    EXPECT_EQ(Drain().size(), 10u);
  }
}

TEST(KeyBuffer, ClearForgetsAnOwedScanCode) {
  KeyBufferClear();
  KeyBufferPushExtended(ScanCode::Right);
  // Taking the 0 leaves the scan code owed, and clearing must drop that too, or it would be read
  // as the next key.
  EXPECT_EQ(KeyBufferTake(), 0);
  KeyBufferClear();
  EXPECT_FALSE(KeyBufferAvailable());
}

}  // namespace
