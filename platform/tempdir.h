#pragma once

#include <QString>
#include <memory>

#include "result.h"

namespace platform {

// The system's folder for temporary files: TEMP, else TMP, else TMPDIR, else the system default;
// never the current directory. Absolute, without a trailing delimiter.
QString temporaryBase();

// Creates a new folder "<prefix>XXXXXX" in parent that only this user can enter, under a name no
// one can predict; the result holds its absolute path.
PathResult makePrivateDirectory(const QString &parent, const QString &prefix);

// Removes this user's folders "<prefix>XXXXXX" in parent last changed more than maxAgeSeconds ago.
// Links, other users' folders and folders a PrivateDirectory still holds are left alone.
void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds);

// A private folder (as makePrivateDirectory makes it) held for the life of this object: a lock in it
// keeps other runs' clean-up away however old it gets, and check() proves that the path still names
// the very folder that was made, unchanged, before anything in it is trusted. A folder that went and
// was re-created under the same name (by someone else, in a shared temporary folder) fails check().
class PrivateDirectory
{
public:
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory &) = delete;
    PrivateDirectory &operator=(const PrivateDirectory &) = delete;

    // The name of the lock file inside; nothing else may be written under it.
    static QString lockFileName();

    Result create(const QString &parent, const QString &prefix);
    bool isCreated() const { return !m_path.isEmpty(); }
    // Absolute, without a trailing delimiter; empty before create().
    QString path() const { return m_path; }
    Result check() const;
    // Lets go of the folder, leaving it where it is (an installer started from it may still read it).
    void release();
    // Removes the folder and all in it, then lets go.
    void remove();

private:
    struct Held;
    std::unique_ptr<Held> m_held;
    QString m_path;
};

} // namespace platform
