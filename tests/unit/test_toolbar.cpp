// The tool bar: button places, fixed height, wrapping, focus, clicks, images.
#include "Unit1.h"
#include "app/TApplication.h"
#include "controls/TImageList.h"
#include "controls/TToolBar.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

namespace {
using Style = TToolButton::ButtonStyle;

// A bar laid out like the window's: three buttons, a gap, three buttons.
struct Bar {
    TToolBar bar;
    TImageList images{nullptr};
    // Plain pointers in the order of the places, with the separator at index 3; the buttons are
    // made with the bar as their parent.
    QList<TToolButton*> buttons;

    Bar() {
        // The negative index marks the gap, which becomes a separator below.
        const int imageIndexes[] = {0, 1, 2, -1, 6, 5, 7};
        for (const int index : imageIndexes) {
            auto* button = new TToolButton(&bar);
            button->setImageIndex(index);
            if (index < 0)
                button->setButtonStyle(TToolButton::tbsSeparator);
            buttons.append(button);
        }
        bar.SetImages(&images);
        bar.resize(1080, 29);
        bar.show();
    }
};

// Buttons are 23 wide and the gap 8, so the button after the gap starts at 69 + 8 = 77 and the
// last one ends at 123 + 23 = 146.
const int ExpectedLefts[] = {0, 23, 46, 69, 77, 100, 123};
} // namespace

// The tests build their own form, bar or image list, so none relies on what another left behind.
class ToolBarTest : public QObject {
    Q_OBJECT
private slots:
    void windowBarHasTheButtonsInOneRowBelowTheEdge() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.ToolBar1->height(), 29);
        QCOMPARE(form.ToolBar1->Images(), form.ImageList1);
        const TToolButton* buttons[] = {form.ToolButton1, form.ToolButton2, form.ToolButton3,
                                        form.ToolButton4, form.ToolButton5, form.ToolButton6,
                                        form.ToolButton7};
        const int imageIndexes[] = {0, 1, 2, -1, 6, 5, 7};
        for (int i = 0; i < 7; ++i) {
            const int width = i == 3 ? 8 : 23;
            QCOMPARE(buttons[i]->geometry(), QRect(ExpectedLefts[i], 4, width, 22));
            QVERIFY(buttons[i]->isVisible());
            QVERIFY(buttons[i]->toolTip().isEmpty());
            // The gap's image index is left out of the comparison, as it has no image to show.
            if (i != 3)
                QCOMPARE(buttons[i]->ImageIndex(), imageIndexes[i]);
        }
        QCOMPARE(form.ToolButton4->Style(), TToolButton::tbsSeparator);
    }

    void heightIsFixedAndButtonsWrapToAHiddenRow() {
        Bar b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
        // Asks for a height of 60 as well, which the bar must turn back to 29. The width fits five
        // places exactly, 77 + 23 = 100, and the sixth would need 123.
        b.bar.resize(100, 60);
        // Waits for the width, since the window system may apply a new size later.
        QTRY_COMPARE(b.bar.width(), 100);
        QCOMPARE(b.bar.height(), 29);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(b.buttons[i]->pos(), QPoint(ExpectedLefts[i], 4));
            QVERIFY(b.buttons[i]->isVisible());
        }
        // The second row starts at 4 + 22 = 26, inside the bar's height of 29. Its top three
        // pixels would show if the buttons were merely placed there, so they must be hidden too.
        QCOMPARE(b.buttons[5]->pos(), QPoint(0, 26));
        QCOMPARE(b.buttons[6]->pos(), QPoint(23, 26));
        QVERIFY(!b.buttons[5]->isVisible());
        QVERIFY(!b.buttons[6]->isVisible());

        // Narrower than one button: a row still takes one, so the rows go down in steps of 22 with
        // a single button in each.
        b.bar.resize(10, 29);
        QTRY_COMPARE(b.bar.width(), 10);
        QCOMPARE(b.buttons[0]->pos(), QPoint(0, 4));
        QCOMPARE(b.buttons[1]->pos(), QPoint(0, 26));
        QCOMPARE(b.buttons[2]->pos(), QPoint(0, 48));

        // The exact width of the full row, 146, must bring everything back to one line and show
        // the hidden buttons again.
        b.bar.resize(146, 29);
        QTRY_COMPARE(b.bar.width(), 146);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(b.buttons[i]->pos(), QPoint(ExpectedLefts[i], 4));
            QVERIFY(b.buttons[i]->isVisible());
        }
    }

    // Their captions are never shown, so screen readers hear the menu item's.
    void screenReadersHearTheMenuItemsCaptions() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The menu gives its items their access keys as it opens.
        emit form.Soubor1->aboutToShow();
        // Makes sure the menu text really holds an access key mark; without it, the names below
        // would prove nothing about its removal.
        QVERIFY(form.novy1->text().contains(u'&'));
        const std::pair<TToolButton*, QString> named[] = {
            {form.ToolButton1, QStringLiteral("Nov\u00fd")},
            {form.ToolButton2, QStringLiteral("Otev\u0159\u00edt")},
            {form.ToolButton3, QStringLiteral("Ulo\u017eit")},
            {form.ToolButton5, QStringLiteral("Kop\u00edrovat")},
            {form.ToolButton6, QStringLiteral("Vyjmout")},
            {form.ToolButton7, QStringLiteral("Vlo\u017eit")},
        };
        for (const auto& [button, name] : named) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            // Stops here on a null interface, before the calls below would use it.
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Button);
            QCOMPARE(face->text(QAccessible::Name), name);
            QVERIFY(face->actionInterface());
            QVERIFY(face->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            QVERIFY(button->toolTip().isEmpty());
        }
        QAccessibleInterface* gap = QAccessible::queryAccessibleInterface(form.ToolButton4);
        QVERIFY(gap);
        QCOMPARE(gap->role(), QAccessible::Separator);
        // Either form is accepted, no action interface or an empty list of actions, as both leave
        // a screen reader nothing to press.
        QVERIFY(!gap->actionInterface() || gap->actionInterface()->actionNames().isEmpty());
    }

    void buttonsTakeNoFocus() {
        TForm1 form;
        form.show();
        form.activateWindow();
        // The window must be active, not just exposed, since the application has no focus widget
        // without an active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(QApplication::focusWidget(), form.Memo1);
        QCOMPARE(form.ToolBar1->focusPolicy(), Qt::NoFocus);
        for (TToolButton* button : form.ToolBar1->findChildren<TToolButton*>())
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // New, Copy, Cut and Paste: the ones that open no dialog.
        for (TToolButton* button :
             {form.ToolButton1, form.ToolButton5, form.ToolButton6, form.ToolButton7}) {
            // The focus is compared after each click, so a button that takes it is caught before
            // the next click can hide that.
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), form.Memo1);
        }
        // Tab must stay with the text and not move the focus on to another control.
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Memo1);
    }

    void clickRunsOnceAndDoubleClickTwice() {
        Bar b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
        TToolButton* paste = b.buttons[6];
        QSignalSpy clicks(paste, &QAbstractButton::clicked);
        QTest::mouseClick(paste, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        // The button's geometry is in the bar's coordinates. The bar is a window of its own here,
        // so the same point serves for events sent to its window.
        const QPoint centre = paste->geometry().center();
        // Sent to the window rather than the button, so that Qt finds the target and delivers the
        // events as it would for a real mouse. Both presses must count: 1 click before and 2 now
        // make 3.
        QTest::mouseDClick(b.bar.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(clicks.size(), 3);

        // The spy would also catch a click passed on by the bar, as the event goes to the window
        // at the gap's centre and not straight to the separator.
        QSignalSpy separatorClicks(b.buttons[3], &QAbstractButton::clicked);
        QTest::mouseClick(b.bar.windowHandle(), Qt::LeftButton, {},
                          b.buttons[3]->geometry().center());
        QCOMPARE(separatorClicks.size(), 0);
    }

    void drawsEtchedEdgeAndCentredImages() {
        Bar b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
        const QImage bar = b.bar.grab().toImage();
        // Colours come from the bar's own palette, so the test holds under whatever colours the
        // system sets.
        const auto colour = [&](QPalette::ColorRole role) {
            return b.bar.palette().color(role).rgb();
        };
        // Column 200 lies right of the last button, which ends at 146, so the bar's own edge and
        // face are read there.
        QCOMPARE(bar.pixel(200, 0), colour(QPalette::Dark));
        QCOMPARE(bar.pixel(200, 1), colour(QPalette::Light));
        QCOMPARE(bar.pixel(200, 2), colour(QPalette::Button));
        // Column 72 is in the middle of the gap, 69 to 76: the separator must leave the plain face
        // colour, with no line drawn.
        QCOMPARE(bar.pixel(72, 10), colour(QPalette::Button));

        // The blank page's outline starts at (2, 1) of its image, which sits
        // at (3, 3) on the button and one pixel further while pressed.
        TToolButton* newButton = b.buttons[0];
        QCOMPARE(newButton->grab().toImage().pixel(5, 4), qRgb(0, 0, 0));
        newButton->setDown(true);
        const QImage pressed = newButton->grab().toImage();
        QCOMPARE(pressed.pixel(6, 5), qRgb(0, 0, 0));
        // The old place must have lost its outline, which shows that the image moved and was not
        // drawn a second time over the first.
        QVERIFY(pressed.pixel(5, 4) != qRgb(0, 0, 0));
    }

    void imageListHoldsSixteenTransparentImages() {
        const TImageList images(nullptr);
        QCOMPARE(images.Count(), 16);
        for (int i = 0; i < 16; ++i) {
            const QImage image = images.Image(i).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(image.pixelColor(15, 15).alpha(), 0);
            // Counts pixels with any alpha above 0, so partly transparent ones are included.
            int opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    opaque += image.pixelColor(x, y).alpha() > 0;
            // The last image is blank and must have no visible pixel. The others need more than 30
            // of their 256, which catches an image that failed to load or was cut from the wrong
            // place.
            QVERIFY2(i == 15 ? opaque == 0 : opaque > 30, qPrintable(QString::number(i)));
        }
        // One past the end and one before the start must give a null image, so an index of -1
        // draws nothing.
        QVERIFY(images.Image(16).isNull());
        QVERIFY(images.Image(-1).isNull());
    }
};

// Written out instead of using a QTest macro because the forms need a TApplication. It must exist
// before the first widget is made and outlive the tests.
int main(int argc, char** argv) {
    TApplication application(argc, argv);
    ToolBarTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_toolbar.moc"
