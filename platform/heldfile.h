#pragma once

#include <QString>
#include <memory>

#include "result.h"

namespace platform {

// A file opened once and kept open, so that what is checked and what is then used are provably the
// same file: a swap of the name in between is seen (sameAsPath) instead of followed.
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

private:
    struct Held;
    std::unique_ptr<Held> m_held;
    QString m_path;
};

} // namespace platform
