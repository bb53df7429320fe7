// Must not build: the protocol layer sees no header of the core above it.
#include "core/device.h"
