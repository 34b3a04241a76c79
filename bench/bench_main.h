#pragma once
// The main of the benchmark programs that need a Qt application object: one of App (offscreen
// unless told otherwise when it draws widgets), then the benchmarks the command line selects.

#include <type_traits>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCoreApplication>

#include "core/icons.h"
#include "core/theme.h"

// prepare runs once the application exists (fonts and icons of pages that are drawn).
template <typename App> int p4vRunBenchmarks(int argc, char **argv, void (*prepare)() = nullptr)
{
    if (std::is_same_v<App, QApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App application(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The program's fonts and icons, for benchmarks that draw its pages.
inline void p4vLoadBenchAssets()
{
    p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
}
