#include "Unit1.h"

#include "app/TApplication.h"
#include "controls/MenuLevel.h"
#include "controls/TImageList.h"
#include "document/FileDialogs.h"
#include "document/TMemoStrings.h"

#include <QCloseEvent>
#include <QScreen>

TForm1* Form1 = nullptr;

namespace {
// The window's stored place and outer size, frame and title bar included.
// They are kept here and not in Unit1.ui: uic applies only a form's size,
// and that is the size inside the frame.
constexpr QPoint StoredFramePosition(383, 158);
constexpr QSize StoredOuterSize(1088, 751);
constexpr int StoredFontHeight = 11;
constexpr int StoredPixelsPerInch = 96;
} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    // The font first: the components made in the window take it as they are
    // made, instead of one font change through the whole tree afterwards.
    AdaptToScreen();
    setupUi(this);
    LeaveBackgroundToWindow();
    OpenDialog1 = new TOpenDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    ImageList1 = new TImageList(this);
    ToolBar1->SetImages(ImageList1);
    Memo1->SetFailureHandler(
        [](std::exception_ptr failure) { Application()->HandleFailure(failure); });
    BindHandlers();
    NameToolButtons();
    RefreshMenuLevel(MainMenu1);
    for (QMenu* menu : {Soubor1, Editace1})
        connect(menu, &QMenu::aboutToShow, menu, [menu] { RefreshMenuLevel(menu); });
    resize(StoredOuterSize);
    move(StoredFramePosition);
    Memo1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::BindHandlers() {
    const std::pair<QObject*, Handler> bindings[] = {
        {novy1, &TForm1::novy1Click},           {Otevrit1, &TForm1::Otevrit1Click},
        {Ulozit1, &TForm1::Ulozit1Click},       {Konec1, &TForm1::Konec1Click},
        {Koprovat1, &TForm1::Koprovat1Click},   {Vyjmout1, &TForm1::Vyjmout1Click},
        {Vloit1, &TForm1::Vloit1Click},         {ToolButton1, &TForm1::novy1Click},
        {ToolButton2, &TForm1::Otevrit1Click},  {ToolButton3, &TForm1::Ulozit1Click},
        {ToolButton5, &TForm1::Koprovat1Click}, {ToolButton6, &TForm1::Vyjmout1Click},
        {ToolButton7, &TForm1::Vloit1Click},
    };
    for (const auto& [source, handler] : bindings)
        Bind(source, handler);
}

void TForm1::NameToolButtons() {
    const std::pair<TToolButton*, QAction*> buttons[] = {
        {ToolButton1, novy1},     {ToolButton2, Otevrit1}, {ToolButton3, Ulozit1},
        {ToolButton5, Koprovat1}, {ToolButton6, Vyjmout1}, {ToolButton7, Vloit1},
    };
    for (const auto& [button, item] : buttons)
        button->NameAfter(item);
}

void TForm1::Bind(QObject* source, Handler handler) {
    const auto run = [this, source, handler] {
        Application()->Dispatch([&] { (this->*handler)(source); });
    };
    if (auto* action = qobject_cast<QAction*>(source))
        connect(action, &QAction::triggered, this, run);
    else if (auto* button = qobject_cast<QAbstractButton*>(source))
        connect(button, &QAbstractButton::clicked, this, run);
}

// Keeps the font's size in points on a screen of another resolution; the
// window's place and outer size stay as stored.
int TForm1::FontHeightAt(int pixelsPerInch) {
    // Rounded to the nearest whole pixel, halves away from zero.
    return (StoredFontHeight * pixelsPerInch + StoredPixelsPerInch / 2) / StoredPixelsPerInch;
}

void TForm1::AdaptToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const int pixelsPerInch =
        screen ? qRound(screen->logicalDotsPerInchY() * ratio) : StoredPixelsPerInch;
    const int height = FontHeightAt(pixelsPerInch);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(1, qRound(height / ratio)));
    setFont(font);
}

// The tool bar and the text area always cover the client area, and the
// window's own background, of the same colour, shows wherever they do not;
// two more fills of the whole area would only slow the first paint.
void TForm1::LeaveBackgroundToWindow() {
    ClientArea->viewport()->setAutoFillBackground(false);
    ClientContents->setAutoFillBackground(false);
}

// The frame's size is known only once the window manager has framed the
// window; then the client area is sized so that the outer frame is as stored.
void TForm1::PlaceOuterFrame() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (outerFramePlaced_ || frame == client)
        return;
    outerFramePlaced_ = true;
    resize(StoredOuterSize - (frame.size() - client.size()));
    move(StoredFramePosition);
}

bool TForm1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        PlaceOuterFrame();
        break;
    default:
        break;
    }
    return handled;
}

// Closing the window ends the program; the window stays until shutdown.
void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore();
    Application()->RequestQuit();
}

void TForm1::novy1Click(QObject*) {
    Memo1->Lines()->Clear();
}

void TForm1::Otevrit1Click(QObject*) {
    if (!OpenDialog1->Execute())
        return;
    const QString fileName = OpenDialog1->FileName();
    Memo1->Lines()->LoadFromFile(fileName);
}

void TForm1::Ulozit1Click(QObject*) {
    if (!SaveDialog1->Execute())
        return;
    const QString fileName = SaveDialog1->FileName();
    Memo1->Lines()->SaveToFile(fileName);
}

void TForm1::Konec1Click(QObject*) {
    Application()->RequestQuit();
}
void TForm1::Koprovat1Click(QObject*) {
    Memo1->CopyToClipboard();
}
void TForm1::Vyjmout1Click(QObject*) {
    Memo1->CutToClipboard();
}
void TForm1::Vloit1Click(QObject*) {
    Memo1->PasteFromClipboard();
}
