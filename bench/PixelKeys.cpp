/*
 * Drives a second process that shows the editor on a private X server and times key presses
 * against it from outside. Control passes strictly in order: server, connection, child process,
 * mapped window, "ready" line in the child's output file, then the probe. Leaving the try block
 * destroys them in reverse, so the probe gives up its damage object while the connection is still
 * open.
 */
#include "PixelKeys.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

// Qt before Xlib, whose macros clash with its names.
#include <QFile>

#include "Clock.h"
#include "PixelProbe.h"
#include "Processes.h"
#include "Xvfb.h"

#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int Rounds = 5;
constexpr double StartMs = 120000;
constexpr double KeyTimeoutMs = 30000;

// Whether the editor side has printed its "ready" line.
bool Ready(const QString& output) {
    // Reads the whole file afresh at each poll; one that cannot be opened simply counts as not
    // ready yet.
    QFile file(output);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("ready\n");
}

} // namespace

PixelFigures MeasureKeysToPixels(const std::string& benchBinary, const QString& file) {
    PixelFigures figures;
    if (!HaveProgram("Xvfb")) {
        figures.problem = QStringLiteral("Xvfb is not installed");
        return figures;
    }
    const QString output = file + QStringLiteral(".ready");
    try {
        const XvfbServer server;
        const auto x = Connect(server);
        if (!x) {
            throw std::runtime_error("cannot connect to Xvfb");
        }
        // Selected and synced before the child starts, so that its map event cannot come before
        // anyone listens.
        XSelectInput(x.get(), DefaultRootWindow(x.get()), SubstructureNotifyMask);
        XSync(x.get(), False);
        Child editor({benchBinary, "--pixel-keys", file.toStdString()},
                     {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb"},
                     QFile::encodeName(output).constData());
        const Window window = WaitForMappedWindow(x.get(), StartMs);
        if (!window) {
            throw std::runtime_error("the editor side showed no window");
        }
        // A new clock: loading gets its own 120 s, whatever the window took.
        const Stopwatch loading;
        while (!Ready(output)) {
            if (loading.Milliseconds() > StartMs) {
                throw std::runtime_error("the editor side did not load the file");
            }
            usleep(2000);
        }
        Probe probe(x.get(), window);
        for (int round = 0; round < Rounds; ++round) {
            for (const Key& key : KeySequence) {
                // A key that times out is stored as -1, which makes its Median -1 too.
                figures.runs[QString::fromLatin1(key.name)].push_back(
                    probe.Time(key, KeyTimeoutMs));
            }
        }
    } catch (const std::runtime_error& failure) {
        figures.problem = QString::fromLocal8Bit(failure.what());
    }
    QFile::remove(output);
    return figures;
}

#else

PixelFigures MeasureKeysToPixels(const std::string&, const QString&) {
    PixelFigures figures;
    figures.problem =
        QStringLiteral("built without XTEST and XDAMAGE (libxtst-dev, libxdamage-dev)");
    return figures;
}

#endif
