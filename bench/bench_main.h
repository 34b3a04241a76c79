#pragma once
// The main of a benchmark program: the application object it needs (widgets draw offscreen),
// then Google Benchmark with the command line.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

template <typename Application = QCoreApplication> int p4vBenchmarkMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
