/*
 * Makes, holds and clears away private temporary folders on Windows, where open handles do the
 * work of locks. While a folder is held, one handle on it denies deletion and another keeps its
 * lock file open unshared, which is how the clean-up of stale folders recognises it. The volume
 * and file index recorded at creation let a later check tell the folder from another under the
 * same path. The system closes both handles when the process ends, so a crashed run's folder no
 * longer counts as held.
 */
#include "tempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

namespace platform {

PathResult makePrivateDirectory(const QString &parent, const QString &prefix)
{
    // The user's temporary folder is private to the user; a new folder with an unpredictable name,
    // never an existing one, is made in it.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    PathResult result;
    const QString base = QDir::cleanPath(QFileInfo(parent).absoluteFilePath()) + QLatin1Char('/') + prefix;
    // Only a name already taken is worth another try; any other error, such as a missing parent,
    // would come back each time and ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = base;
        // sizeof counts the closing null, so one less leaves the 62 letters and digits; bounded()
        // excludes its upper limit.
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
        // Without security attributes the new folder takes its access rights from its parent, so
        // it is as private as the parent is.
        if (CreateDirectoryW(QDir::toNativeSeparators(name).toStdWString().c_str(), nullptr)) {
            result.path = name;
            return result;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    result.error = QStringLiteral("could not create a folder in ") + parent;
    return result;
}

namespace {

std::wstring native(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

// A run holds its lock file open without sharing: another open fails while it lives.
bool heldByAnotherRun(const QString &folder)
{
    // Asking for no sharing clashes with the holder's open handle and gives a sharing violation.
    // Other failures, such as a missing lock file, count as not held.
    const HANDLE h = CreateFileW(native(folder + QLatin1Char('/') + PrivateDirectory::lockFileName()).c_str(),
                                 GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // Closed before the caller removes the folder, since this handle would keep the lock file
        // from being deleted.
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) { return GetFileInformationByHandle(h, info) != 0; }

} // namespace

void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds)
{
    const QDir dir(parent);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - maxAgeSeconds;
    for (const QFileInfo &info :
         dir.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Links and junctions are passed over, as their contents lie elsewhere.
        if (info.isSymLink() || info.isJunction() || !info.isWritable()) continue;
        if (info.lastModified().toSecsSinceEpoch() > cutoff) continue;
        if (heldByAnotherRun(info.absoluteFilePath())) continue;
        QDir(info.absoluteFilePath()).removeRecursively();
    }
}

// The folder's own handle, shared for reading and writing but not deleting, keeps it from being
// removed or renamed while held; the lock file is opened without sharing.
struct PrivateDirectory::Held
{
    // Both handles start invalid, so that release() closes only what was opened.
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE lock = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
};

PrivateDirectory::PrivateDirectory() = default;

PrivateDirectory::~PrivateDirectory() { release(); }

// The members are set only once both handles are open and the identity is known, so after a
// failure isCreated() is false. A folder held before is let go first, not removed.
Result PrivateDirectory::create(const QString &parent, const QString &prefix)
{
    release();
    const PathResult made = makePrivateDirectory(parent, prefix);
    if (!made.ok()) return Result::failure(made.error);
    auto held = std::make_unique<Held>();
    // Backup semantics are required to open a folder at all; the reparse flag opens a link itself
    // instead of its target.
    held->folder = CreateFileW(native(made.path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // The lock is tried only when the folder is open and identified, so an invalid lock handle
    // below stands for a failure of any of the three steps. CREATE_NEW fails if the lock file
    // already exists, and delete-on-close removes it with its handle, even after a crash.
    if (held->folder != INVALID_HANDLE_VALUE && identity(held->folder, &held->info))
        held->lock =
            CreateFileW(native(made.path + QLatin1Char('/') + lockFileName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (held->lock == INVALID_HANDLE_VALUE) {
        // The error code is read before the calls below can replace it.
        const QString why = QStringLiteral("cannot hold the folder %1 (error %2)").arg(made.path).arg(GetLastError());
        // This handle denies deletion, so it must close before the folder can be removed.
        if (held->folder != INVALID_HANDLE_VALUE) CloseHandle(held->folder);
        QDir(made.path).removeRecursively();
        return Result::failure(why);
    }
    m_held = std::move(held);
    m_path = made.path;
    return Result::success();
}

Result PrivateDirectory::check() const
{
    if (!m_held) return Result::failure(QStringLiteral("no run folder was made"));
    // Opens whatever the path names now, a link itself included, just to read its identity.
    const HANDLE h = CreateFileW(native(m_path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Result::failure(QStringLiteral("the run folder %1 is gone").arg(m_path));
    BY_HANDLE_FILE_INFORMATION now{};
    const bool known = identity(h, &now);
    CloseHandle(h);
    // The file index comes in two halves and is unique only within a volume, so all three numbers
    // must match. An identity that could not be read counts as a replaced folder.
    if (!known || now.dwVolumeSerialNumber != m_held->info.dwVolumeSerialNumber
        || now.nFileIndexHigh != m_held->info.nFileIndexHigh || now.nFileIndexLow != m_held->info.nFileIndexLow
        || (now.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Result::failure(QStringLiteral("the run folder %1 was replaced by another one").arg(m_path));
    return Result::success();
}

void PrivateDirectory::release()
{
    if (m_held) {
        // Closing this handle also deletes the lock file.
        if (m_held->lock != INVALID_HANDLE_VALUE) CloseHandle(m_held->lock);
        if (m_held->folder != INVALID_HANDLE_VALUE) CloseHandle(m_held->folder);
    }
    m_held.reset();
    m_path.clear();
}

void PrivateDirectory::remove()
{
    // Both are taken before release(), which clears the path and the recorded identity that
    // check() needs.
    const QString path = m_path;
    const bool ours = isCreated() && check().ok();
    // Its own handles would keep it from going.
    release();
    // A folder that failed the check is left in place.
    if (ours) QDir(path).removeRecursively();
}

} // namespace platform
