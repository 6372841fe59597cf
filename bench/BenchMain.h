#pragma once

// The main of the benchmarks that need a Qt core application.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace benchmain {

// Runs the benchmarks named on the command line under a Qt core application; atEnd runs after
// them, while the application still stands.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& atEnd = {})
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

} // namespace benchmain
