#pragma once

// The chart tests of the options frame use the shared chart fixture with scripted prompts.
#include "../scope/ScopeTestSupport.h"

inline constexpr double kSecond = 1.0 / 86400.0;
inline constexpr double kMinute = 1.0 / 1440.0;
inline constexpr double kDay0 = ScopeFrames::rampStart;

using ScopePair = ScopeFrames;
