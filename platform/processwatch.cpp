#include "processwatch.h"

#include <QHash>

namespace platform {

namespace {

// Every running instance of one program, each held by its own handle, so that the end of the last
// one is seen as it happens. Only then is the list looked at again: an instance started meanwhile
// is held in turn, and the watch ends when there is none.
class NameWatch : public QObject
{
public:
    NameWatch(QString name, ProcessEndWatch *owner) : QObject(owner), m_name(std::move(name)), m_owner(owner) {}

    // How many instances are held after holding the ones not held yet.
    qsizetype holdNewInstances()
    {
        for (const qint64 pid : userProcessIds(m_name)) {
            if (m_held.contains(pid)) continue;
            WatchResult instance = ProcessEndWatch::forPid(pid);
            if (!instance.ok()) continue; // ended meanwhile
            ProcessEndWatch *held = instance.watch.release();
            held->setParent(this);
            m_held.insert(pid, held);
            connect(held, &ProcessEndWatch::ended, this, [this, pid] { instanceEnded(pid); });
        }
        return m_held.size();
    }

private:
    void instanceEnded(qint64 pid)
    {
        if (ProcessEndWatch *ended = m_held.take(pid)) ended->deleteLater();
        if (!m_held.isEmpty() || holdNewInstances() > 0) return;
        Q_EMIT m_owner->ended();
    }

    QString m_name;
    ProcessEndWatch *m_owner;
    QHash<qint64, ProcessEndWatch *> m_held;
};

} // namespace

WatchResult ProcessEndWatch::forName(const QString &name)
{
    const auto none = [&name] {
        return WatchResult{Result::failure(QStringLiteral("no program named %1 is running").arg(name)), nullptr};
    };
    if (name.isEmpty()) return none();
    std::unique_ptr<ProcessEndWatch> watch(new ProcessEndWatch);
    auto *instances = new NameWatch(name, watch.get());
    if (instances->holdNewInstances() == 0) return none();
    return {Result::success(), std::move(watch)};
}

} // namespace platform
