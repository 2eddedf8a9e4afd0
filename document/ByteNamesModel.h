#pragma once

#include <QIdentityProxyModel>
#include <QPersistentModelIndex>
#include <map>
#include <memory>

class QFileSystemModel;

// A file dialog's list with the files whose names do not decode, which
// Qt's own model leaves out: each folder, once read, lists them after its
// other rows, shown as Qt shows such names, with U+FFFD for each byte that
// does not decode. Such a row has no row in Qt's model behind it.
class ByteNamesModel : public QIdentityProxyModel {
public:
    explicit ByteNamesModel(QObject* parent = nullptr);
    ~ByteNamesModel() override;

    void setSourceModel(QAbstractItemModel* source) override;
    // A row of a name that does not decode.
    bool IsByteName(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    // Searches these rows too, as a view's type-ahead does.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    struct Folder {
        QPersistentModelIndex source;
        QString path;
        QStringList names;
    };

    QFileSystemModel* Files() const;
    const Folder* FolderOf(const QModelIndex& index) const;
    const Folder* Listed(const QModelIndex& sourceFolder) const;
    void Read(const QString& path);
    void SourceLayoutAboutToChange(const QList<QPersistentModelIndex>& parents,
                                   LayoutChangeHint hint);
    void SourceLayoutChanged(const QList<QPersistentModelIndex>& parents, LayoutChangeHint hint);
    QList<QPersistentModelIndex> Mapped(const QList<QPersistentModelIndex>& sourceParents) const;

    // Keyed by path; each folder's address marks its rows.
    std::map<QString, std::unique_ptr<Folder>> folders_;
    // Across a change of the source's layout: rows of this model that
    // stand for rows of the source, and those rows.
    QModelIndexList moving_;
    QList<QPersistentModelIndex> movingSource_;
};
