#pragma once

// Helpers shared by the fuzz targets: a failed expectation aborts, so libFuzzer records the input.

#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace larkspire::fuzz {

[[noreturn]] inline void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz expectation failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void expect(bool condition, const char* what, const QString& detail = {})
{
    if (!condition)
        fail(what, detail);
}

// Qt's text and regular-expression code wants an application object on some paths.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline QByteArrayView bytes(const uint8_t* data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace larkspire::fuzz
