#pragma once

#include "ChartStream.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

// Points of a slide, read by the worker that writes it: pieces of arrays that nobody changes any more
// (loaded or appended arrays, kept alive here, and copies of the rest), one list of pieces per series.
class SlidePoints final : public platform::ChartStreamPoints {
public:
    struct Piece {
        const double* x;
        const double* y;
        std::size_t n;
    };
    std::vector<std::vector<Piece>> series;
    std::vector<std::shared_ptr<const void>> owners;
    std::vector<std::unique_ptr<double[]>> copies;

    std::size_t pointCount(std::size_t i) const override
    {
        std::size_t n = 0;
        for (const Piece& p : series[i])
            n += p.n;
        return n;
    }
    void copyTimes(std::size_t i, char* at) const override { copy(i, at, false); }
    void copyValues(std::size_t i, char* at) const override { copy(i, at, true); }

private:
    void copy(std::size_t i, char* at, bool values) const
    {
        for (const Piece& p : series[i]) {
            std::memcpy(at, values ? p.y : p.x, p.n * sizeof(double));
            at += p.n * sizeof(double);
        }
    }
};
