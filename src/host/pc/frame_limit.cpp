/*
 * Counts frames up to the limit, then retries the Esc until the key buffer takes it.
 */
#include "host/pc/frame_limit.h"

#include "host/pc/key_buffer.h"

void CountFlightFrame(FrameLimit& limit) {
  if (limit.Frames == 0 || limit.Typed) return;
  if (limit.Counted < limit.Frames) ++limit.Counted;
  if (limit.Counted == limit.Frames) limit.Typed = KeyBufferPushCharacter(KeyByte::Escape);
}
