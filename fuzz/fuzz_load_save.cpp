// Load then save through real files: the text area must hold the file's
// bytes up to the first NUL with every line break made CR LF, the saved file
// must hold exactly those bytes, no temporary file may stay behind, and
// loading the saved file must change nothing.
//
// Input: one byte of choices, then the file's bytes.

#include "document/TMemo.h"
#include "document/TMemoStrings.h"
#include "document/text/TextBuffer.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "load and save: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what) {
    if (!holds)
        Fail(what);
}

// The text area's whole text, copied out of its pieces.
QByteArray Held(const TMemo& memo) {
    return memo.Buffer().Slice(0, memo.TextLength());
}

// CR LF, a lone CR and a lone LF each become CR LF; the text ends at NUL.
QByteArray Expected(const QByteArray& file) {
    QByteArray out;
    for (qsizetype i = 0; i < file.size() && file[i] != '\0'; ++i) {
        if (file[i] == '\r' || file[i] == '\n') {
            out += "\r\n";
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
        } else {
            out += file[i];
        }
    }
    return out;
}

void WriteAll(const std::string& path, const QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Require(fd >= 0, "cannot write the input file");
    const char* data = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t moved = ::write(fd, data, size_t(left));
        Require(moved > 0, "cannot write the input file");
        data += moved;
        left -= moved;
    }
    ::close(fd);
}

QByteArray ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0, "the saved file is missing");
    QByteArray bytes;
    char chunk[65536];
    for (ssize_t moved; (moved = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, moved);
    ::close(fd);
    return bytes;
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* listing = ::opendir(dir.c_str());
    Require(listing != nullptr, "cannot list the folder");
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(listing);
    return names;
}

// A folder in memory when there is one: saves fsync every time.
std::string MakeFolder() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/pero-fuzz-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a folder");
    return pattern;
}

// The application, the text area and the folder live for the whole run.
struct Session {
    Session() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = std::make_unique<QApplication>(argc, argv);
        memo = std::make_unique<TMemo>();
        folder = MakeFolder();
    }
    ~Session() {
        for (const std::string& name : Entries(folder))
            ::unlink((folder + '/' + name).c_str());
        ::rmdir(folder.c_str());
        memo.reset();
        application.reset();
    }
    static Session& Current() {
        static Session session;
        return session;
    }

    int argc = 1;
    char name[5] = "fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    std::unique_ptr<TMemo> memo;
    std::string folder;
};

QString Name(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Session::Current();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Session& session = Session::Current();
    TMemoStrings& lines = *session.memo->Lines();
    const bool overExisting = data[0] & 1;
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray expected = Expected(file);
    const std::string in = session.folder + "/in";
    const std::string out = session.folder + (overExisting ? "/out" : "/fresh");

    WriteAll(in, file);
    lines.LoadFromFile(Name(in));
    Require(Held(*session.memo) == expected, "loaded text differs");

    lines.SaveToFile(Name(out));
    Require(ReadAll(out) == expected, "saved bytes differ");
    for (const std::string& name : Entries(session.folder))
        Require(name == "in" || name == "out" || name == "fresh", "a temporary file stayed behind");

    lines.LoadFromFile(Name(out));
    Require(Held(*session.memo) == expected, "reloading the saved file changed it");
    if (!overExisting)
        ::unlink(out.c_str());
    return 0;
}
