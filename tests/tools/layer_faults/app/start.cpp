#include "render/frame.h"
#include "core/system/clock.h"
