#pragma once

#include <QString>
#include <memory>

#include "result.h"

namespace platform {

// A file opened once and kept open, so that what is checked and what is then used are provably the
// same file: a swap of the name in between is seen (sameAsPath) instead of followed. On Linux, where
// another process of the user could still rewrite the file in place, the content is held as a sealed
// copy in memory; on Windows the handle denies writing and deleting.
class HeldFile
{
public:
    HeldFile();
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Refuses a link, anything but a regular file, a file of another user and one with other names
    // (hard links) that someone else could change it through.
    Result open(const QString &path);
    void close();
    // A name through which exactly the held file's content is read, whatever happens to path since.
    QString contentPath() const;
    // path still names the held file.
    Result sameAsPath() const;
    // Where the held content is a sealed copy (Linux: made at open, no one can change it, not even
    // through the file on the disk), its descriptor; else -1.
    int sealedDescriptor() const;

private:
    struct Held;
    std::unique_ptr<Held> m_held;
    QString m_path;
};

} // namespace platform
