// The local time of day, as the hosts that run on a real clock give it.
#pragma once

#include "platform.h"

// Hour 0..23, minute and second 0..59, hundredths 0..99.
TimeOfDay LocalTimeOfDay();
