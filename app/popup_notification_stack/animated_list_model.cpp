/*
 * Keeps two lists for a notification stack: the entries, which count, look-up and removal use, and
 * the rows a list view draws. Rows hold the live entries in the same order, plus the leaving rows
 * among them. So an entry's row index is its entry index plus the leaving rows before it. Each row
 * gets a fresh numeric key, which the view uses to finish its removal after the UUID is cleared.
 */
#include "popup_notification_stack/animated_list_model.h"

namespace corvane::popups {

AnimatedListModel::AnimatedListModel(QObject *parent) : QAbstractListModel(parent) {
    // Both insertions and removals of rows notify rowsChanged, the signal of the rowCount
    // property.
    connect(this, &QAbstractItemModel::rowsInserted, this, &AnimatedListModel::rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &AnimatedListModel::rowsChanged);
}

int AnimatedListModel::rowOfUuid(const QString &uuid) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        // Skipping leaving rows keeps their cleared UUID from matching an empty one.
        if (!m_rows.at(i).leaving && m_rows.at(i).uuid == uuid)
            return i;
    }
    return -1;
}

// The row of the n-th entry: rows that are animating out keep their places but are no entries.
int AnimatedListModel::rowOfEntry(int entryIndex) const {
    int seen = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).leaving)
            continue;
        if (seen == entryIndex)
            return i;
        ++seen;
    }
    // Past the last live entry, the row is the end of the rows. For rows [A, leaving, B], entry 1
    // maps to row 2 and entry 2 to row 3.
    return int(m_rows.size());
}

void AnimatedListModel::insert(int index, const AnimatedListItemModel &entry, bool animate) {
    // Clamped: -1 inserts first, and any index past count appends.
    const int entryIndex = qBound(0, index, count());
    const int row = rowOfEntry(entryIndex);
    beginInsertRows({}, row, row);
    // The key is incremented first, so keys run "1", "2" and on in insertion order.
    m_rows.insert(row, Row{QString::number(++m_nextKey), entry.uuid, entry.notification, animate, false});
    endInsertRows();
    m_entries.insert(entryIndex, entry);
    Q_EMIT countChanged();
}

void AnimatedListModel::markLeaving(int row, bool instant) {
    if (instant) {
        // Nothing to show while it goes: the row is dropped at once.
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        return;
    }
    // Animated removal keeps the row but clears its UUID, so rowOfUuid and the view's uuid role no
    // longer find it.
    Row &r = m_rows[row];
    r.leaving = true;
    r.uuid.clear();
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {UuidRole, LeavingRole});
}

std::optional<QVariant> AnimatedListModel::removeUUID(const QString &uuid, bool isInstantRemoval) {
    qsizetype entryIndex = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).uuid == uuid) {
            entryIndex = i;
            break;
        }
    }
    if (entryIndex < 0)
        return std::nullopt;
    const AnimatedListItemModel removed = m_entries.takeAt(entryIndex);
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        markLeaving(row, isInstantRemoval);
    Q_EMIT countChanged();
    // Emitted whether or not a row was found, since the entries shrank either way.
    return removed.notification;
}

void AnimatedListModel::removeAll() {
    if (m_entries.isEmpty())
        return;
    // Each live row animates out; rows already leaving stay untouched. Indices stay valid because
    // animated marking removes no row.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).leaving)
            markLeaving(i, false);
    }
    m_entries.clear();
    Q_EMIT countChanged();
}

std::optional<AnimatedListItemModel> AnimatedListModel::where(const QString &uuid) const {
    for (const AnimatedListItemModel &entry : m_entries) {
        if (entry.uuid == uuid)
            return entry;
    }
    return std::nullopt;
}

QString AnimatedListModel::uuidAt(int index) const {
    // Counts entries, not rows: index 0 is the newest live entry, and out of range gives an empty
    // string.
    if (index < 0 || index >= count())
        return {};
    return m_entries.at(index).uuid;
}

int AnimatedListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnimatedListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case UuidRole:
        return row.uuid;
    case NotificationRole:
        return row.notification;
    case AnimateInRole:
        return row.animateIn;
    case LeavingRole:
        return row.leaving;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnimatedListModel::roleNames() const {
    return {{KeyRole, "rowKey"},
            {UuidRole, "uuid"},
            {NotificationRole, "notification"},
            {AnimateInRole, "animateIn"},
            {LeavingRole, "leaving"}};
}

void AnimatedListModel::finishRemoval(const QString &key) {
    for (int i = 0; i < m_rows.size(); ++i) {
        // Only a leaving row with this key is dropped; a live row or an unknown key changes
        // nothing.
        if (m_rows.at(i).key == key && m_rows.at(i).leaving) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
            return;
        }
    }
}

int AnimatedListModel::leavingRows() const {
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.leaving; }));
}

} // namespace corvane::popups
