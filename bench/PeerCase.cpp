/*
 * Compares the real program with each installed peer editor on a series of generated files, all on
 * one private X server. RunPeerCases sets up the folder and the server and has WarmPeers fill the
 * peers' caches; RunPeerFile then plays the rounds for one file. Each run's figures gather in a
 * Collected per editor, and AddPeerRows sets the real program's against one peer's at a time.
 * Failures end up as notes in the table instead of leaving the function as runtime errors.
 */
#include "PeerCase.h"

#if defined(PERO_BENCH_X11) && defined(PERO_BENCH_XDAMAGE)

// Qt before Xlib, whose macros clash with its names.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "BenchFiles.h"
#include "PeerRun.h"
#include "Processes.h"
#include "Xvfb.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Decimal megabytes, so the 1 GB file has 1000000000 bytes.
constexpr qint64 MB = 1000 * 1000;
constexpr double OpenTimeoutMs = 60000;
// Shown in place of a peer's figures; must be changed together with OpenTimeoutMs.
const QString OpenTimeout = QStringLiteral("> 60 s");

struct PeerFile {
    QString name;
    qint64 size;
    FileShape shape;
    int rounds;
};

// Most telling first. Fewer rounds where a round takes minutes: the peers
// that time out on a file leave its later rounds, but one that takes half a
// minute does not.
const PeerFile PeerFiles[] = {
    {QStringLiteral("20 MB one line, JSON"), 20 * MB, FileShape::JsonLine, 3},
    {QStringLiteral("20 MB one line, CJK"), 20 * MB, FileShape::CjkLine, 3},
    {QStringLiteral("20 MB one line, Arabic"), 20 * MB, FileShape::ArabicLine, 3},
    {QStringLiteral("1 MB LF"), 1 * MB, FileShape::LfLines, 5},
    {QStringLiteral("100 MB LF"), 100 * MB, FileShape::LfLines, 3},
    {QStringLiteral("20 MB one line, words"), 20 * MB, FileShape::OneLine, 3},
    {QStringLiteral("20 MB one line, Devanagari"), 20 * MB, FileShape::DevanagariLine, 3},
    {QStringLiteral("20 MB one line, mixed"), 20 * MB, FileShape::MixedLine, 3},
    {QStringLiteral("100 MB 1-3 char LF lines"), 100 * MB, FileShape::ShortLines, 3},
    {QStringLiteral("1 GB LF"), 1000 * MB, FileShape::LfLines, 1},
};

// Every run of one editor on one file.
struct Collected {
    // Each list gets one entry per run taken in, so entries at the same place in open and peak
    // come from the same run.
    Runs open, peak;
    QMap<QString, Runs> keys;
    bool timedOut = false;
    QString problem;

    void Add(const EditorRun& run) {
        // One timeout marks the editor for good on this file: figures of earlier rounds stay, and
        // nothing is added from then on. A run that failed in another way still adds its figures,
        // with -1 for what was not measured. The last problem replaces earlier ones.
        timedOut = timedOut || run.timedOut;
        if (!run.problem.isEmpty()) {
            problem = run.problem;
        }
        if (timedOut) {
            return;
        }
        open.push_back(run.openMs);
        peak.push_back(run.peakBytes);
        for (auto it = run.keys.begin(); it != run.keys.end(); ++it) {
            keys[it.key()].push_back(it.value());
        }
    }
};

// The first text must equal a key's name in KeySequence, under which RunEditorOnce stores the
// time; a name that differs would find no figures. The second is the label in the table.
const char* const KeyNames[][2] = {
    {"ctrl_end_ms", "Ctrl+End"},
    {"key_end_ms", "key at the end"},
    {"key_end_again_ms", "next key there"},
    {"ctrl_home_ms", "Ctrl+Home"},
    {"key_start_ms", "key at the start"},
    {"pgdn_ms", "PgDn"},
};

void AddPeerRows(const QString& file, const QString& peer, const Collected& pero,
                 const Collected& other, Table& table) {
    // The real program's runs are shared, so the same figures appear in the rows of every peer for
    // this file.
    const QString at = file + QStringLiteral(", vs ") + peer + QStringLiteral(": ");
    const QString note = other.timedOut ? OpenTimeout : QString();
    const QString name = peer + QStringLiteral(", file on its command line");
    table.AddVersus(at + QStringLiteral("open to usable (Pero by its Open dialog)"), pero.open,
                    other.open, name, note, false);
    for (const auto& [key, label] : KeyNames) {
        table.AddVersus(at + QString::fromLatin1(label) + QStringLiteral(", to pixels"),
                        pero.keys.value(QString::fromLatin1(key)),
                        other.keys.value(QString::fromLatin1(key)), peer, note, false);
    }
    table.AddVersus(at + QStringLiteral("peak memory"), pero.peak, other.peak, peer, note, true);
    // A timeout already shows as the note in each row, so only other failures need a line of their
    // own.
    if (!other.problem.isEmpty() && !other.timedOut) {
        table.AddNote(at + QStringLiteral("failure"), other.problem);
    }
}

// Removes what a run left beside the file, such as a swap file, which would
// make the next run ask about it.
void RemoveLeftovers(const QDir& folder) {
    // Hidden has to be asked for, or the listing would leave out the very names sought. Folders
    // are not listed, so the caches stay, and so does the input file, whose name has no leading
    // dot.
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1Char('.'))) {
            QFile::remove(folder.filePath(name));
        }
    }
}

// The peers that are installed, each with its cache folder under folder,
// filled by a first run on a small file.
QMap<const Peer*, QString> WarmPeers(const RunPlace& place, const QDir& folder) {
    QMap<const Peer*, QString> caches;
    const QString small = folder.filePath(QStringLiteral("warm-up"));
    if (!WriteBenchFile(small, 1000, FileShape::LfLines)) {
        return caches;
    }
    // Taken by reference because the addresses of the list's own elements become the keys of the
    // map, and RunPeerFile looks them up again by address.
    for (const Peer& peer : Peers()) {
        const QString cache = folder.filePath(QStringLiteral("cache-%1").arg(peer.name));
        if (HaveProgram(peer.command.front()) && folder.mkpath(cache)) {
            std::fprintf(stderr, "bench: peers, warming %s up\n", peer.name);
            // The result is dropped: a peer whose warm-up fails still gets its cache entry and
            // takes part in the rounds.
            RunEditorOnce(place, &peer, cache, small, OpenTimeoutMs);
            RemoveLeftovers(folder);
            caches[&peer] = cache;
        }
    }
    QFile::remove(small);
    return caches;
}

void RunPeerFile(const PeerFile& file, const RunPlace& place, const QDir& folder,
                 const QMap<const Peer*, QString>& caches, Table& table) {
    const QString input = folder.filePath(QStringLiteral("input"));
    std::fprintf(stderr, "bench: peers, %s\n", qPrintable(file.name));
    if (!WriteBenchFile(input, file.size, file.shape)) {
        table.AddNote(file.name, QStringLiteral("cannot write %1").arg(input));
        return;
    }
    // Into the page cache, for every editor alike.
    TimeCommand({"cat", input.toStdString()});
    // Keeps the order of Peers(), which the map, sorted by address, does not promise.
    std::vector<const Peer*> peers;
    for (const Peer& peer : Peers()) {
        if (caches.contains(&peer)) {
            peers.push_back(&peer);
        }
    }
    const QString peroCache = folder.filePath(QStringLiteral("cache-pero"));
    Collected pero;
    QMap<QString, Collected> others;
    for (int round = 0; round < file.rounds; ++round) {
        for (const Peer* peer : peers) {
            // The real program runs once per round, ahead of the first peer, however many peers
            // there are: three peers and three rounds give it three runs, not nine. The test
            // stands outside the timeout check below, so it keeps its full number of rounds even
            // when the first peer has dropped out.
            if (peer == peers.front()) {
                pero.Add(RunEditorOnce(place, nullptr, peroCache, input, OpenTimeoutMs));
                RemoveLeftovers(folder);
            }
            // Creates the entry on first use. The reference is used only within this step, before
            // another entry can be inserted.
            Collected& other = others[QString::fromLatin1(peer->name)];
            if (!other.timedOut) {
                std::fprintf(stderr, "bench: peers, round %d, %s\n", round + 1, peer->name);
                other.Add(RunEditorOnce(place, peer, caches.value(peer), input, OpenTimeoutMs));
                RemoveLeftovers(folder);
            }
        }
    }
    for (const Peer* peer : peers) {
        const QString name = QString::fromLatin1(peer->name);
        AddPeerRows(file.name, name, pero, others.value(name), table);
    }
    if (!pero.problem.isEmpty()) {
        table.AddNote(file.name + QStringLiteral(": Pero failure"), pero.problem);
    }
    // The next case writes its own file under the same name, and the largest takes 1 GB of the
    // temporary folder.
    QFile::remove(input);
}

} // namespace

void RunPeerCases(const std::string& peroBinary, const QStringList& only, Table& table) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pero-peers-XXXXXX"));
    if (!folder.isValid() || !HaveProgram("Xvfb")) {
        table.AddNote(QStringLiteral("peers"), QStringLiteral("no temporary folder or no Xvfb"));
        return;
    }
    try {
        // Declared before the connection, so that the connection is closed first and the server
        // ends after it.
        const XvfbServer server;
        const auto x = Connect(server);
        if (!x) {
            throw std::runtime_error("cannot connect to Xvfb");
        }
        const RunPlace place{x.get(), server.Display(), peroBinary};
        const QDir dir(folder.path());
        // RunPeerFile only puts this path together and relies on the folder being there.
        dir.mkpath(QStringLiteral("cache-pero"));
        const QMap<const Peer*, QString> caches = WarmPeers(place, dir);
        if (caches.isEmpty()) {
            table.AddNote(QStringLiteral("peers"), QStringLiteral("no peer editor is installed"));
        }
        for (const PeerFile& file : PeerFiles) {
            if (Chosen(file.name, only)) {
                RunPeerFile(file, place, dir, caches, table);
            }
        }
    } catch (const std::runtime_error& failure) {
        // Rows added before the failure stay in the table; the files still to come are skipped.
        table.AddNote(QStringLiteral("peers"), QString::fromLocal8Bit(failure.what()));
    }
}

#else

// Same signature as the real one, so callers need no condition of their own.
void RunPeerCases(const std::string&, const QStringList&, Table& table) {
    table.AddNote(QStringLiteral("peers"),
                  QStringLiteral("built without XTEST and XDAMAGE (libxtst-dev, libxdamage-dev)"));
}

#endif
