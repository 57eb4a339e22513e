#pragma once

#include <vector>

// One sample row: a value per series in series order, then the row's time (TDateTime, days).
struct datarecord {
    std::vector<double> values;
    double time = 0.0;
};
