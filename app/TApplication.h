#pragma once

#include <QApplication>
#include <exception>
#include <thread>

class Exception;
class QMainWindow;

// The one application object: its title, the failure guard, the error box
// and the quit request.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const QString& Title() const { return title_; }
    // Takes ownership; the first form becomes the main window.
    void SetMainForm(QMainWindow* form);
    // The end of the session becomes a quit request from here on; raises
    // EOutOfResources when the program cannot listen for it.
    void ListenForQuitSignals();

    // Shows the main window and runs the event loop until a quit request.
    void Run();
    // Asks the event loop to end; harmless when said more than once.
    void RequestQuit();

    void ReportFailure(const Exception& failure);
    // Maps a failure onto the Exception hierarchy and reports it; a failure
    // while reporting it has nowhere left to go.
    void HandleFailure(std::exception_ptr failure) noexcept;
    void ShowErrorBox(const Exception& failure);

    // Runs work; whatever failure escapes it reaches ReportFailure once.
    template <class Work> void Dispatch(Work&& work) noexcept {
        try {
            work();
        } catch (...) {
            HandleFailure(std::current_exception());
        }
    }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void MessageBox(const QString& text, const QString& caption);

    // Begins the session bus connection on the side; joined at destruction.
    std::jthread sessionBusConnect_;
    QString title_;
    QMainWindow* mainForm_ = nullptr;
    bool quitPosted_ = false;
};

// The application object, as the rest of the program reaches it.
TApplication* Application();

// The text of the failure in flight and the box for a failure before the
// event loop runs; the caller exits with code 1 afterwards.
void ShowStartupFailure(std::exception_ptr failure);
