// Must not build: the core sees no header of an area above it.
#include "services/settings.h"
