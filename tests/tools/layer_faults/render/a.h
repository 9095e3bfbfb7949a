#pragma once
#include "render/b.h"
