#pragma once

#include <QByteArray>
#include <QString>

class TMemo;

// The text area's whole-text list: load and save of text files.
class TMemoStrings {
public:
    explicit TMemoStrings(TMemo* memo) : memo_(memo) {}

    void Clear();
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);

private:
    TMemo* memo_;
};
