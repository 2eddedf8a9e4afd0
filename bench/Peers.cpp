/*
 * Holds the peer editors' command lines and settings and builds the surroundings each run starts
 * in. SetUpHome writes the settings below a home folder, and RunEnvironment returns the variables
 * that point an editor at that same folder, so the paths in the two must agree. The cache is
 * passed separately, which lets it outlive a home made for one run.
 */
#include "Peers.h"

#include <QFile>
#include <QFileInfo>

namespace {

// GTK reads this without a settings daemon.
constexpr const char* GtkSettings = "[Settings]\ngtk-cursor-blink=false\n";

// The window size of the real program's main window, where the settings
// take one, so that each shows about as much text.
const std::vector<Peer> PeerList = {
    {"geany",
     {"geany", "--new-instance", "--no-session"},
     {{".config/geany/geany.conf", "[geany]\nline_wrapping=true\n"}}},
    {"l3afpad",
     {"l3afpad"},
     {{".config/l3afpad/l3afpadrc", "0.8.18.1.11\n1088\n751\nMonospace 12\n1\n0\n0\n8\n"}}},
    {"mousepad",
     {"mousepad"},
     {{".config/glib-2.0/settings/keyfile", "[org/xfce/mousepad/preferences/view]\n"
                                            "word-wrap=true\n\n"
                                            "[org/xfce/mousepad/state/window]\n"
                                            "width=1088\nheight=751\n"}}},
    // Wraps by default.
    {"featherpad", {"featherpad", "--standalone"}, {}},
    {"gedit",
     {"gedit", "--standalone"},
     {{".config/glib-2.0/settings/keyfile", "[org/gnome/gedit/preferences/editor]\n"
                                            "wrap-mode='word'\n\n"
                                            "[org/gnome/gedit/state/window]\n"
                                            "size=(1088, 751)\n"}}},
    // Wraps by default; -f keeps it in the process that was started.
    {"gvim", {"gvim", "-f", "-c", "set guicursor+=a:blinkon0"}, {}},
    // Dynamic word wrap is on by default.
    {"kwrite", {"kwrite"}, {}},
};

bool WriteSetting(const QDir& home, const char* path, const char* content) {
    const QString file = home.filePath(QString::fromLatin1(path));
    QFile out(file);
    // The folders come first, as opening a file for writing does not create them. A partial write
    // counts as failure.
    return home.mkpath(QFileInfo(file).path()) && out.open(QIODevice::WriteOnly) &&
           out.write(content) == qint64(qstrlen(content));
}

} // namespace

const std::vector<Peer>& Peers() {
    // Callers may keep pointers to the elements, since the list is constant and lives as long as
    // the program.
    return PeerList;
}

bool SetUpHome(const QDir& home, const Peer* peer) {
    // XDG_RUNTIME_DIR will name this folder, and the XDG rules want it open to its owner alone.
    bool written = WriteSetting(home, ".config/gtk-3.0/settings.ini", GtkSettings) &&
                   home.mkpath(QStringLiteral("run")) &&
                   QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                         QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
    // A null peer stands for the real program and gets an empty list, so just the shared GTK
    // settings are written. The decltype does not read through the pointer.
    for (const auto& [path, content] : peer ? peer->settings : decltype(peer->settings){}) {
        written = written && WriteSetting(home, path, content);
    }
    return written;
}

std::vector<std::string> RunEnvironment(const QDir& home, const QString& cache,
                                        const std::string& display) {
    const std::string root = home.absolutePath().toStdString();
    // The keyfile backend is what makes GSettings read the glib-2.0/settings/keyfile written under
    // .config. The bus address names a socket that SetUpHome does not create, which keeps an
    // editor from reaching the user's session bus and handing its file to an instance already
    // running there.
    return {"DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
            "HOME=" + root,
            "XDG_CONFIG_HOME=" + root + "/.config",
            "XDG_DATA_HOME=" + root + "/.local/share",
            "XDG_CACHE_HOME=" + cache.toStdString(),
            "XDG_STATE_HOME=" + root + "/.local/state",
            "XDG_RUNTIME_DIR=" + root + "/run",
            "GSETTINGS_BACKEND=keyfile",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/run/no-bus",
            "NO_AT_BRIDGE=1"};
}
