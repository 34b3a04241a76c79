#pragma once
// The main of a benchmark program that builds widgets: an application (offscreen unless the
// environment names a platform), with the program's fonts and icons when asked, then the
// benchmarks of the command line.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/icons.h"
#include "core/theme.h"

inline int p4vRunWidgetBenchmarks(int argc, char **argv, bool withAssets)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (withAssets) {
        p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
