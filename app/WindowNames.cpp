#include "app/WindowNames.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace {
xcb_connection_t* Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct TextAtoms {
    xcb_atom_t netName = XCB_ATOM_NONE;
    xcb_atom_t netIconName = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
};

// Asked for together, in one round trip, the first time a name is written.
const TextAtoms& Atoms(xcb_connection_t* connection) {
    static const TextAtoms atoms = [connection] {
        const char* const names[] = {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "UTF8_STRING"};
        xcb_intern_atom_cookie_t cookies[3];
        for (int i = 0; i < 3; ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(strlen(names[i])), names[i]);
        xcb_atom_t found[3];
        for (int i = 0; i < 3; ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
        }
        return TextAtoms{found[0], found[1], found[2]};
    }();
    return atoms;
}

void Write(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
           const QByteArray& bytes) {
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        uint32_t(bytes.size()), bytes.constData());
}

// A text as _NET_WM_* carries it, in UTF-8, and as the older property: Latin-1
// where it fits, as ICCCM asks, else UTF-8 as current X libraries write it.
void WriteText(xcb_connection_t* connection, QWidget* widget, xcb_atom_t netProperty,
               xcb_atom_t property, const QString& text) {
    const auto window = xcb_window_t(widget->winId());
    const TextAtoms& atoms = Atoms(connection);
    const QByteArray utf8 = text.toUtf8();
    Write(connection, window, netProperty, atoms.utf8, utf8);
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text)
        Write(connection, window, property, XCB_ATOM_STRING, latin1);
    else
        Write(connection, window, property, atoms.utf8, utf8);
    xcb_flush(connection);
}

// Qt writes WM_CLASS while it makes a window, before it announces the new
// surface; the window is mapped later, so the manager reads this one.
class ClassNamer : public QObject {
public:
    ClassNamer(QObject* parent, QByteArray instance, QString className)
        : QObject(parent), instance_(std::move(instance)), className_(std::move(className)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            SetClassName(static_cast<QWindow*>(watched), instance_, className_);
        return false;
    }

private:
    QByteArray instance_;
    QString className_;
};
} // namespace

void SetCaption(QWidget* window, const QString& caption) {
    if (xcb_connection_t* connection = Connection())
        WriteText(connection, window, Atoms(connection).netName, XCB_ATOM_WM_NAME, caption);
}

void SetIconName(QWidget* window, const QString& name) {
    // Qt writes _NET_WM_ICON_NAME again from its own copy whenever it renews
    // the window's names, so that copy holds the name too.
    window->setWindowIconText(name);
    if (xcb_connection_t* connection = Connection())
        WriteText(connection, window, Atoms(connection).netIconName, XCB_ATOM_WM_ICON_NAME, name);
}

void SetClassName(QWindow* window, const QByteArray& instance, const QString& className) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return;
    const QByteArray value = instance + '\0' + className.toLocal8Bit() + '\0';
    Write(connection, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, value);
    xcb_flush(connection);
}

void NameClassOfEveryWindow(const QByteArray& instance, const QString& className) {
    qGuiApp->installEventFilter(new ClassNamer(qGuiApp, instance, className));
}
