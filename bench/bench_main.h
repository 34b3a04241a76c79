#pragma once
// The main of the benchmark programs that need a Qt application object: one of App (offscreen
// unless told otherwise when it draws widgets), then the benchmarks the command line selects.

#include <type_traits>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCoreApplication>

template <typename App> int p4vRunBenchmarks(int argc, char **argv)
{
    if (std::is_same_v<App, QApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
