/*
 * Creates the Qt application object that this benchmark build needs: widgets, GUI or core, chosen
 * at compile time. It then passes the command line to Google Benchmark and runs every registered
 * benchmark.
 */
#include <QCoreApplication>
#if defined(LARKSPIRE_BENCH_WIDGETS)
#include <QApplication>
#elif defined(LARKSPIRE_BENCH_GUI)
#include <QGuiApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
#ifdef LARKSPIRE_BENCH_GUI
    // GUI builds default to the offscreen platform so they run without a display; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef LARKSPIRE_BENCH_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
#else
    QCoreApplication app(argc, argv);
#endif
    ::benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library does not recognise end the run with exit code 1 before
    // anything is measured.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
