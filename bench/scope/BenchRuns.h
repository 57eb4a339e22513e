#pragma once

// Honest moments: each run is a fresh process (the program's first time, with no page of it mapped
// yet), started by the benchmark itself with a mode argument; the child prints one figure per line
// as "name value", the parent gathers them and prints min / median / max beside the goal.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace benchruns {

// Runs this program runs times with args; returns the figures by name (empty on a failed child).
inline std::map<QString, std::vector<double>> freshRuns(int runs, const QStringList& args)
{
    std::map<QString, std::vector<double>> figures;
    for (int r = 0; r < runs; ++r) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), args);
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d of %s failed\n", r, qPrintable(args.join(QLatin1Char(' '))));
            return {};
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            bool ok = false;
            const double v = parts.size() == 2 ? parts[1].toDouble(&ok) : 0.0;
            if (ok)
                figures[QString::fromLatin1(parts[0])].push_back(v);
        }
    }
    return figures;
}

// "label   min / median / max unit  (goal ...)"
inline void print(const char* label, std::vector<double> v, const char* unit, const char* goal)
{
    if (v.empty()) {
        std::printf("  %-44s no figure\n", label);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-44s %8.1f / %8.1f / %8.1f %s  (goal %s; %zu runs)\n", label, v.front(), v[v.size() / 2],
                v.back(), unit, goal, v.size());
}

} // namespace benchruns
