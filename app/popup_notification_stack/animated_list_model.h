#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane::popups {

// One entry of the stack: a random version-4 UUID given when it was added, and its notification.
struct AnimatedListItemModel {
    QString uuid;
    QVariant notification;
};

// The stack's entries, newest first, mirrored into the rows a list view shows. A removed entry
// leaves the entries at once; its row stays (marked leaving, without UUID) while it animates out,
// until the view reports the animation done with finishRemoval().
class AnimatedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a notification stack")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(int rowCount READ rowCountProperty NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int insertionDuration READ insertionDuration CONSTANT FINAL)

public:
    enum Role { KeyRole = Qt::UserRole + 1, UuidRole, NotificationRole, AnimateInRole, LeavingRole };
    Q_ENUM(Role)

    static constexpr int insertionDurationMs = 300;

    explicit AnimatedListModel(QObject *parent = nullptr);

    // Entries.
    void insert(int index, const AnimatedListItemModel &entry, bool animate);
    // The removed notification, or none when no entry has that UUID.
    std::optional<QVariant> removeUUID(const QString &uuid, bool isInstantRemoval);
    void removeAll();
    std::optional<AnimatedListItemModel> where(const QString &uuid) const;
    const AnimatedListItemModel &at(int index) const { return m_entries.at(index); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    int count() const { return int(m_entries.size()); }
    int insertionDuration() const { return insertionDurationMs; }
    Q_INVOKABLE QString uuidAt(int index) const;

    // Rows.
    int rowCount(const QModelIndex &parent = {}) const override;
    int rowCountProperty() const { return rowCount(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The view's row with this key finished animating out.
    Q_INVOKABLE void finishRemoval(const QString &key);
    Q_INVOKABLE int leavingRows() const;

Q_SIGNALS:
    void countChanged();
    void rowsChanged();

private:
    struct Row {
        QString key;
        QString uuid;
        QVariant notification;
        bool animateIn = false;
        bool leaving = false;
    };

    int rowOfUuid(const QString &uuid) const;
    int rowOfEntry(int entryIndex) const;
    void markLeaving(int row, bool instant);

    QList<AnimatedListItemModel> m_entries;
    QList<Row> m_rows;
    quint64 m_nextKey = 0;
};

} // namespace corvane::popups
