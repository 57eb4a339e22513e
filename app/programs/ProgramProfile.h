#pragma once

#include <QStringList>

#include <vector>

// The drawn profile of one program: what the profile view shows, kept apart from any widget so
// tests and the view read the same points.
namespace profileColours {
// TColor values (0x00BBGGRR)
constexpr unsigned yellow = 0x0000FFFF;
constexpr unsigned red = 0x000000FF;
constexpr unsigned blue = 0x00FF0000;
} // namespace profileColours

struct ProfilePoint {
    double time = 0;          // TDateTime since the program start (days)
    double temperature = 0;   // °C
    unsigned colour = 0;      // TColor; also fills the area from the previous point up to this one
};

struct ProgramProfile {
    std::vector<ProfilePoint> points;
    QStringList legend;       // two empty lines, then "n - name" per segment
    double axisMinimum = 18.0;
    double axisMaximum = 22.0;
};
