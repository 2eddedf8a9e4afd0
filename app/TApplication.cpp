#include "app/TApplication.h"

#include "app/ErrorBox.h"
#include "app/ErrorText.h"
#include "app/QuitSignals.h"
#include "app/Title.h"
#include "app/WindowNames.h"
#include "document/Exceptions.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <new>

// The application icon at each size it is drawn in, compiled in as XPM arrays:
// decoding them directly skips the image reader's look-up of file types and
// image plugins.
#include "resources/icon/pero-16.xpm"
#include "resources/icon/pero-32.xpm"
#include "resources/icon/pero-48.xpm"

namespace {
const char* const* const MAINICON[] = {pero_16, pero_32, pero_48};

// One icon holding every size, so the window manager picks the one it needs.
QIcon MainIcon() {
    QIcon icon;
    for (const char* const* xpm : MAINICON)
        icon.addPixmap(QPixmap(xpm));
    return icon;
}

// Nothing is kept between runs: Qt's own file dialog would otherwise read and
// write its folders and history in a settings file.
void KeepNoSettings() {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
}

// Qt fills a tall gradient, such as a scroll bar's groove, in strips on a
// thread per processor, started the first time it needs them, in the first
// paint. The program draws nothing that needs them: one helper does.
void KeepOneDrawingThread() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

// Qt's own texts, those of the file dialogs and of the text area's edit
// menu, follow the desktop's language through Qt's own translations. The
// program's own texts, the menu bar and the error messages, are not
// translated.
void TranslateQtTexts(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// Hands any exception as one of ours to use, so nothing is passed over.
template <class Use> void WithFailure(std::exception_ptr failure, Use&& use) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        use(e);
    } catch (const std::bad_alloc&) {
        use(EOutOfMemory());
    } catch (const std::exception& e) {
        use(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        use(Exception(QStringLiteral("Unknown failure")));
    }
}
} // namespace

TApplication* Application() {
    return static_cast<TApplication*>(QCoreApplication::instance());
}

// Qt connects to the session bus before the window first shows, for
// accessibility and the menu bar. Where no bus is running, the D-Bus library
// has dbus-launch start one first, which takes longer than anything else at
// start-up; begun on the side, the connection is made while the window is built.
TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), sessionBusConnect_([] { QDBusConnection::sessionBus(); }) {
    title_ = TitleFromModulePath(ModulePath());
    // Names the program to the window manager (WM_CLASS); captions stay their own.
    setApplicationName(title_);
    setApplicationDisplayName(QString());
    // Qt puts the file name in place of an empty class; the class is the
    // title for every name, so it stays empty here too. The instance is the
    // file name the program was started by, as Qt writes it.
    if (title_.isEmpty())
        NameClassOfEveryWindow(
            QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()), title_);
    setQuitOnLastWindowClosed(false);
    KeepNoSettings();
    KeepOneDrawingThread();
    TranslateQtTexts(*this);
    setWindowIcon(MainIcon());
}

TApplication::~TApplication() {
    delete mainForm_;
}

void TApplication::SetMainForm(QMainWindow* form) {
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::ListenForQuitSignals() {
    InstallQuitSignals(this, [this] { RequestQuit(); });
}

void TApplication::Run() {
    if (mainForm_) {
        // The task-bar entry carries the title; the caption stays the form's.
        SetIconName(mainForm_, title_);
        mainForm_->show();
    }
    if (!quitPosted_)
        exec();
}

void TApplication::RequestQuit() {
    if (quitPosted_)
        return;
    quitPosted_ = true;
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
}

void TApplication::ReportFailure(const Exception& failure) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    ShowErrorBox(failure);
}

void TApplication::ShowErrorBox(const Exception& failure) {
    MessageBox(ErrorBoxText(failure.Message()), title_);
}

void TApplication::MessageBox(const QString& text, const QString& caption) {
    // Right after a file dialog closes no window is active yet; the box then
    // belongs to the main window and opens on its monitor.
    QWidget* active = QApplication::activeWindow();
    const QPointer<QWidget> owner = active ? active : mainForm_;
    ErrorBox box(owner, text, caption);
    box.exec();
    if (owner) {
        owner->activateWindow();
        owner->raise();
    }
}

void TApplication::HandleFailure(std::exception_ptr failure) noexcept {
    try {
        WithFailure(failure, [this](const Exception& e) { ReportFailure(e); });
    } catch (...) {
        // A failure while reporting one has nowhere left to go.
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleFailure(std::current_exception());
        return true;
    }
}

void ShowStartupFailure(std::exception_ptr failure) {
    QString text;
    WithFailure(failure, [&](const Exception& e) {
        text = StartupFailureText(e.ClassName(), LocateCode(e.Address()), e.Message());
    });
    ErrorBox box(nullptr, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                 QStringLiteral("Application Error"));
    box.exec();
}
