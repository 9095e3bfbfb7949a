#include "core/system/clock.h"
