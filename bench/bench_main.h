#pragma once
// The main of the benchmark programs that build widgets: offscreen unless told otherwise, one
// application object, then the benchmarks the command line selects.

#include <benchmark/benchmark.h>
#include <QApplication>

inline int p4vRunWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
