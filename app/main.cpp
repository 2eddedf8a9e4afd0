#include "Unit1.h"
#include "app/FontConfigWarmUp.h"
#include "app/StartupMessages.h"
#include "app/TApplication.h"

#include <exception>

int main(int argc, char** argv) {
    // The command line is not the program's to read: Qt sees only the name.
    static char fallbackName[] = "pero";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // The window keeps its stored place and size in screen pixels on every
    // screen; only the font follows the screen's resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    HoldStartupMessages();
    FontConfigWarmUp fonts;
    TApplication application(qtArgc, qtArgv);
    fonts.Join();
    PassOnStartupMessages();
    try {
        // Before the window is built: a session that ends meanwhile still
        // ends the program as a quit request.
        application.ListenForQuitSignals();
        Form1 = new TForm1();
        application.SetMainForm(Form1);
        application.Run();
    } catch (...) {
        ShowStartupFailure(std::current_exception());
        return 1;
    }
    return 0;
}
