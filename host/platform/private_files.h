#pragma once

#include <QString>

namespace corvane::host {

// Another user of the same computer must not read or plant anything in the client's files: its
// folders are 0700 and its files 0600, and what it finds there is trusted only when it is the user's.

// Creates `path` and each missing folder above it with mode 0700, and tightens `path` to 0700 when it
// already exists. False, with the reason, when it is not a folder of this user.
bool makePrivateFolder(const QString &path, QString *reason = nullptr);

// Creates `path` empty with mode 0600 when it does not exist, and tightens it to 0600 when it does, so
// that writers which keep a file's mode (QSettings, QSaveFile) keep it private. False, with the
// reason, when it is not a file of this user.
bool makePrivateFile(const QString &path, QString *reason = nullptr);

// True when `path` itself (not what a link points at) belongs to the user running this process.
bool isOwnedByThisUser(const QString &path);

// Files created while it lives get no permission for anyone but their owner.
class OwnerOnlyUmask {
public:
    OwnerOnlyUmask();
    ~OwnerOnlyUmask();
    OwnerOnlyUmask(const OwnerOnlyUmask &) = delete;
    OwnerOnlyUmask &operator=(const OwnerOnlyUmask &) = delete;

private:
    unsigned m_previous;
};

} // namespace corvane::host
