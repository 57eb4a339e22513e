#pragma once

// The record lives with the settings file in the channel layer.
#include "channel/ChannelSettings.h"
