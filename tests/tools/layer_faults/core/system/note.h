#pragma once
// The frame comes from app/start.cpp.
