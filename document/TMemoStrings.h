#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TMemo;
class TStream;

// The text area's whole-text list: the text set as one piece, and its load
// from and save to text files. A text file is plain bytes; on loading CR, LF
// and CR LF each become CR LF and the text ends at the first NUL; on saving
// the bytes go out exactly as the text area holds them.
class TMemoStrings {
public:
    explicit TMemoStrings(TMemo* memo) : memo_(memo) {}

    // Normalises the line breaks and makes the result the whole text. A text
    // equal to the current one leaves the text area untouched (caret,
    // selection, scroll position and undo stay, no change notification).
    // Raises EInvalidOperation when the text area cannot hold it.
    void SetText(QByteArray text);
    void Clear();

    // Nested pairs; only the outermost switches the text area's drawing.
    void BeginUpdate();
    void EndUpdate();

    // Raise EFOpenError, EReadError, EInvalidOperation or EOutOfMemory, with
    // the text area's text then as it was.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(TStream& stream);
    // Raise EFCreateError or EWriteError; the old file is then as it was,
    // unless only the flush of its folder failed after the new content took
    // its place.
    void SaveToFile(const QString& fileName);
    void SaveToStream(TStream& stream);

private:
    void SetUpdateState(bool updating);
    // Raises EInvalidOperation when this many more bytes cannot be had.
    void RequireCapacity(qint64 bytes) const;

    TMemo* memo_;
    qint32 updateCount_ = 0;
};
