#pragma once

// Marks the few functions a library shows to the program; everything else stays hidden.
#define CALDI_EXPORT __attribute__((visibility("default")))
