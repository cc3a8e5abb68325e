/*
 * Opens a file that others may only read meanwhile, refuses it unless it is a plain file with a
 * single name, and keeps the handle until close() or destruction. The identity recorded by open()
 * is what sameAsPath() later compares with whatever the path then leads to. A null m_held means
 * nothing is held.
 */
#include "heldfile.h"

#include <QDir>

#include <windows.h>

namespace platform {

// Held without write or delete sharing: while open, nobody can change, rename or remove the file,
// so its name keeps reading exactly what was checked.
struct HeldFile::Held
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
};

HeldFile::HeldFile() = default;

HeldFile::~HeldFile() { close(); }

Result HeldFile::open(const QString &path)
{
    // Releasing the earlier file first means a failure below leaves nothing held.
    close();
    // The reparse flag opens a symbolic link itself, not its target, so the attribute test below
    // can refuse it.
    const HANDLE h = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Result::failure(QStringLiteral("cannot open %1 (error %2)").arg(path).arg(GetLastError()));
    auto held = std::make_unique<Held>();
    held->handle = h;
    QString refused;
    if (!GetFileInformationByHandle(h, &held->info)) refused = QStringLiteral("its identity cannot be read");
    else if (held->info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        refused = QStringLiteral("not a regular file");
    else if (held->info.nNumberOfLinks != 1) refused = QStringLiteral("the file has other names");
    if (!refused.isEmpty()) {
        // Held has no destructor that closes its handle, so a refused file needs this call.
        CloseHandle(h);
        return Result::failure(QStringLiteral("%1 refused: %2").arg(path, refused));
    }
    m_held = std::move(held);
    m_path = path;
    return Result::success();
}

void HeldFile::close()
{
    if (m_held) CloseHandle(m_held->handle);
    m_held.reset();
    m_path.clear();
}

QString HeldFile::contentPath() const { return m_held ? m_path : QString(); }

int HeldFile::sealedDescriptor() const { return -1; }

Result HeldFile::sameAsPath() const
{
    if (!m_held) return Result::failure(QStringLiteral("no file is held"));
    // Attribute access with full sharing keeps this second open compatible with the handle already
    // held.
    const HANDLE h = CreateFileW(QDir::toNativeSeparators(m_path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION now{};
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &now);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // A file index is unique only within its volume, so both are compared; a path that cannot be
    // opened counts as replaced.
    if (!known || now.dwVolumeSerialNumber != m_held->info.dwVolumeSerialNumber
        || now.nFileIndexHigh != m_held->info.nFileIndexHigh || now.nFileIndexLow != m_held->info.nFileIndexLow)
        return Result::failure(QStringLiteral("%1 was replaced after it was checked").arg(m_path));
    return Result::success();
}

} // namespace platform
