#pragma once

#include "ui_Unit1.h"

#include <QMainWindow>

class TImageList;
class TOpenDialog;
class TSaveDialog;

// The main window: its components come from Unit1.ui; the handlers are the
// seven commands.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TOpenDialog* OpenDialog1;
    TSaveDialog* SaveDialog1;
    TImageList* ImageList1;

    void novy1Click(QObject* Sender);
    void Otevrit1Click(QObject* Sender);
    void Ulozit1Click(QObject* Sender);
    void Konec1Click(QObject* Sender);
    void Koprovat1Click(QObject* Sender);
    void Vyjmout1Click(QObject* Sender);
    void Vloit1Click(QObject* Sender);

    // The font's pixel height on a screen of this resolution.
    static int FontHeightAt(int pixelsPerInch);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using Handler = void (TForm1::*)(QObject*);
    void BindHandlers();
    void Bind(QObject* source, Handler handler);
    void NameToolButtons();
    void AdaptToScreen();
    void LeaveBackgroundToWindow();
    void PlaceOuterFrame();

    bool outerFramePlaced_ = false;
};

extern TForm1* Form1;
