/*
 * Adds rows to the folders of a QFileSystemModel for names that do not decode. Read runs when Qt's
 * model has loaded a folder and stores such names in a Folder. In a folder with n source rows,
 * rows 0 to n - 1 stay the source's and later rows count into the names. An index of an added row
 * carries its Folder's address, by which FolderOf tells it apart; the overrides answer for it
 * themselves and leave other rows to QIdentityProxyModel.
 */
#include "document/ByteNamesModel.h"

#include "document/files/NativeNames.h"

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileSystemModel>

ByteNamesModel::ByteNamesModel(QObject* parent) : QIdentityProxyModel(parent) {}

ByteNamesModel::~ByteNamesModel() = default;

void ByteNamesModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Indexes of added rows point into these folders, so they go only within a reset, which
    // invalidates those indexes.
    folders_.clear();
    QIdentityProxyModel::setSourceModel(source);
    if (!source) {
        endResetModel();
        return;
    }
    // Qt's identity model would take a row with no source row behind it for
    // a lost one when the source sorts its rows, and a view would lose its
    // current row; such rows stay where they are, after the others.
    disconnect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, nullptr);
    // Only the two layout signals are cut; the base class still passes on inserted, removed and
    // changed rows.
    disconnect(source, &QAbstractItemModel::layoutChanged, this, nullptr);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &ByteNamesModel::SourceLayoutAboutToChange);
    connect(source, &QAbstractItemModel::layoutChanged, this, &ByteNamesModel::SourceLayoutChanged);
    if (auto* files = qobject_cast<QFileSystemModel*>(source))
        connect(files, &QFileSystemModel::directoryLoaded, this, &ByteNamesModel::Read);
    endResetModel();
}

QFileSystemModel* ByteNamesModel::Files() const {
    return qobject_cast<QFileSystemModel*>(sourceModel());
}

const ByteNamesModel::Folder* ByteNamesModel::FolderOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // Ordinary rows carry a pointer that is not a Folder, so the pointer is only compared with
    // known addresses and never followed unchecked.
    for (const auto& [path, folder] : folders_)
        if (folder.get() == index.internalPointer())
            return folder.get();
    return nullptr;
}

bool ByteNamesModel::IsByteName(const QModelIndex& index) const {
    return FolderOf(index) != nullptr;
}

const ByteNamesModel::Folder* ByteNamesModel::Listed(const QModelIndex& sourceFolder) const {
    QFileSystemModel* files = Files();
    if (!files || !sourceFolder.isValid())
        return nullptr;
    const auto found = folders_.find(files->filePath(sourceFolder));
    // A record whose source index no longer matches counts as not listed until Read renews it.
    return found == folders_.end() || found->second->source != sourceFolder ? nullptr
                                                                            : found->second.get();
}

// What Qt's model has read of the folder is listed by then, and the rows
// that do not decode go after its rows.
void ByteNamesModel::Read(const QString& path) {
    QFileSystemModel* files = Files();
    const QModelIndex source = files ? files->index(path) : QModelIndex();
    if (!source.isValid())
        return;
    QStringList names;
    const bool hidden = files->filter().testFlag(QDir::Hidden);
    for (const QByteArray& name : UndecodableEntries(QFile::encodeName(path), hidden))
        names << QFile::decodeName(name);
    names.sort();
    // A folder once made stays, as rows may still point at it.
    auto& folder = folders_[path];
    if (!folder)
        folder = std::make_unique<Folder>(Folder{QPersistentModelIndex(source), path, {}});
    // The old names were listed under another source index, so they are dropped without announcing
    // a removal under the new one.
    if (folder->source != source) {
        folder->source = source;
        folder->names.clear();
    }
    // Leaving early keeps the existing rows, and with them a view's selection.
    if (folder->names == names)
        return;
    const QModelIndex parent = mapFromSource(source);
    const int first = files->rowCount(source);
    // With 5 source rows, 2 old names and 3 new ones, this removes rows 5 to 6 and then inserts 5
    // to 7. rowCount reads the names, so they change only between the begin and end calls.
    if (!folder->names.isEmpty()) {
        beginRemoveRows(parent, first, first + int(folder->names.size()) - 1);
        folder->names.clear();
        endRemoveRows();
    }
    if (names.isEmpty())
        return;
    beginInsertRows(parent, first, first + int(names.size()) - 1);
    folder->names = names;
    endInsertRows();
}

QList<QPersistentModelIndex>
ByteNamesModel::Mapped(const QList<QPersistentModelIndex>& sourceParents) const {
    QList<QPersistentModelIndex> parents;
    for (const QPersistentModelIndex& parent : sourceParents)
        if (parent.isValid())
            parents << QPersistentModelIndex(mapFromSource(parent));
    return parents;
}

void ByteNamesModel::SourceLayoutAboutToChange(const QList<QPersistentModelIndex>& parents,
                                               LayoutChangeHint hint) {
    // Sent before the persistent indexes are gathered, so that any a view makes in response are
    // included.
    emit layoutAboutToBeChanged(Mapped(parents), hint);
    moving_.clear();
    movingSource_.clear();
    for (const QModelIndex& index : persistentIndexList())
        if (!IsByteName(index)) {
            // Entry i of one list belongs to entry i of the other. The persistent source index
            // follows its row through the sort, which later gives the new place.
            moving_ << index;
            movingSource_ << QPersistentModelIndex(mapToSource(index));
        }
}

void ByteNamesModel::SourceLayoutChanged(const QList<QPersistentModelIndex>& parents,
                                         LayoutChangeHint hint) {
    for (qsizetype i = 0; i < moving_.size(); ++i)
        changePersistentIndex(moving_.at(i), mapFromSource(movingSource_.at(i)));
    moving_.clear();
    movingSource_.clear();
    emit layoutChanged(Mapped(parents), hint);
}

QModelIndex ByteNamesModel::index(int row, int column, const QModelIndex& parent) const {
    // An added row is a file and has no children.
    if (FolderOf(parent) || row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    const QModelIndex sourceParent = mapToSource(parent);
    const int sourceRows = sourceModel() ? sourceModel()->rowCount(sourceParent) : 0;
    if (row < sourceRows)
        return QIdentityProxyModel::index(row, column, parent);
    const Folder* folder = Listed(sourceParent);
    // With 5 source rows and 2 names, rows 5 and 6 exist; row 7 gives 7 - 5 = 2 and is refused.
    if (!folder || row - sourceRows >= folder->names.size())
        return {};
    return createIndex(row, column, const_cast<Folder*>(folder));
}

QModelIndex ByteNamesModel::parent(const QModelIndex& child) const {
    // The base class would go by the internal pointer, which here is a Folder; the stored source
    // index gives the parent instead.
    if (const Folder* folder = FolderOf(child))
        return mapFromSource(folder->source);
    return QIdentityProxyModel::parent(child);
}

QModelIndex ByteNamesModel::sibling(int row, int column, const QModelIndex& index) const {
    // The parameter hides the method of the same name, hence this->.
    if (IsByteName(index))
        return this->index(row, column, parent(index));
    return QIdentityProxyModel::sibling(row, column, index);
}

int ByteNamesModel::rowCount(const QModelIndex& parent) const {
    if (FolderOf(parent))
        return 0;
    const int rows = QIdentityProxyModel::rowCount(parent);
    // The top level, an invalid parent, never has added rows.
    const Folder* folder = parent.isValid() ? Listed(mapToSource(parent)) : nullptr;
    return folder ? rows + int(folder->names.size()) : rows;
}

bool ByteNamesModel::hasChildren(const QModelIndex& parent) const {
    // mapToSource turns an added row into an invalid index, which means the root, so without this
    // check a file would report the root's children.
    return !FolderOf(parent) && QIdentityProxyModel::hasChildren(parent);
}

bool ByteNamesModel::canFetchMore(const QModelIndex& parent) const {
    return !FolderOf(parent) && QIdentityProxyModel::canFetchMore(parent);
}

QModelIndex ByteNamesModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (IsByteName(proxyIndex))
        return {};
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QModelIndexList ByteNamesModel::match(const QModelIndex& start, int role, const QVariant& value,
                                      int hits, Qt::MatchFlags flags) const {
    // The identity model would search the source, which lacks the added rows; the basic search
    // walks this model's own rows and data.
    return QAbstractItemModel::match(start, role, value, hits, flags);
}

QVariant ByteNamesModel::data(const QModelIndex& index, int role) const {
    const Folder* folder = FolderOf(index);
    if (!folder)
        return QIdentityProxyModel::data(index, role);
    // The place is worked out from the current source row count: row 6 after 5 source rows is
    // names[1]. The range check covers a row that no longer matches.
    const qsizetype at = index.row() - sourceModel()->rowCount(folder->source);
    if (at < 0 || at >= folder->names.size())
        return {};
    const QString& name = folder->names.at(at);
    const bool first = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return first ? QVariant(name) : QVariant();
    case QFileSystemModel::FileNameRole:
        return name;
    case QFileSystemModel::FilePathRole:
        // The root folder's path already ends in a slash, so none is added there.
        return folder->path.endsWith(u'/') ? folder->path + name : folder->path + u'/' + name;
    case Qt::DecorationRole:
        // Files() is not null here: only Read makes folders, it needs a QFileSystemModel, and a
        // new source clears them.
        if (first && Files()->iconProvider())
            return Files()->iconProvider()->icon(QAbstractFileIconProvider::File);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ByteNamesModel::flags(const QModelIndex& index) const {
    if (IsByteName(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}
