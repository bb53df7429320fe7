// Builds: an area sees the core and the layers below it (the control for the two probes that must fail).
#include "core/device.h"
#include "protocol/payload_builder.h"
