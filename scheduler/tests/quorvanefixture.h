#pragma once

#include "clock.h"
#include "messageboxes.h"
#include "options.h"
#include "sessioncontrol.h"
#include "sessionidle.h"
#include "settingsfile.h"
#include "testfiles.h"
#include "testhome.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <memory>

using namespace quorvane;

class MockClock : public Clock
{
public:
    QTime time = QTime(12, 0);
    qint64 steady = 0;
    QTime timeOfDay() const override { return time; }
    qint64 steadyMs() const override { return steady; }
    void advance(qint64 ms)
    {
        time = time.addMSecs(static_cast<int>(ms % 86400000));
        steady += ms;
    }
};

struct SessionCall
{
    platform::SessionAction action;
    bool force;
    bool operator==(const SessionCall &) const = default;
};

// Records what would have ended the session instead of asking the system.
class RecordingSession : public platform::SessionControl
{
public:
    explicit RecordingSession(QList<SessionCall> &calls) : m_calls(calls) {}
    void request(platform::SessionAction action, bool force, Answer answer) override
    {
        m_calls.append({action, force});
        answer(platform::Result::success());
    }

private:
    QList<SessionCall> &m_calls;
};

// The session's idle time on the test's clock: input elsewhere in the session at lastInput (steady ms),
// or no answer at all while unset.
class FakeSessionIdle : public platform::SessionIdle
{
public:
    FakeSessionIdle(const MockClock &clock, const std::optional<qint64> &lastInput)
        : m_clock(clock), m_lastInput(lastInput)
    {
    }
    std::optional<qint64> idleMs() override
    {
        if (!m_lastInput) return std::nullopt;
        return m_clock.steady - *m_lastInput;
    }

private:
    const MockClock &m_clock;
    const std::optional<qint64> &m_lastInput;
};

// Collects the message boxes instead of showing them.
class MessageLog
{
public:
    MessageLog()
    {
        messagebox::setHandler([this](QWidget *, const messagebox::Request &r) {
            texts << r.text;
            nested << depth;
            ++depth;
            if (whileShown) whileShown();
            --depth;
        });
    }
    ~MessageLog() { messagebox::setHandler({}); }
    QStringList texts;
    // For each box, how many boxes were open when it appeared.
    QList<int> nested;
    int depth = 0;
    // Runs while a box is "open", as a real modal box runs its own event loop.
    inline static std::function<void()> whileShown;
};

// A settings file as a new one, except what a case overrides by position.
inline QByteArray settingsXml(std::initializer_list<std::pair<int, QString>> overrides = {})
{
    settingsfile::SettingsDocument doc = settingsfile::SettingsDocument::created();
    doc.setValue(settingsfile::Updates, QStringLiteral("0")); // no updater launch in tests
    for (const auto &[position, value] : overrides) doc.setValue(position, value);
    return doc.toXml();
}

inline QString settingsPathIn(const QString &xdgBase)
{
    return xdgBase + QStringLiteral("/.config/quorvane/settings.xml");
}

inline void writeSettings(const QString &xdgBase, const QByteArray &xml)
{
    testfiles::write(settingsPathIn(xdgBase), xml);
}

// One started quorvane window in its own fresh folders, with a recording session and a clock that
// moves only when told.
struct Quorvane
{
    // xdgBase: folders a case has prepared already, instead of fresh ones.
    Quorvane(TestHome &home, const QByteArray &xml = settingsXml(), const QString &programDir = {},
             const QString &xdgBase = {})
    {
        QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
        base = xdgBase.isEmpty() ? home.freshXdg() : xdgBase;
        if (!xml.isNull()) writeSettings(base, xml);
        window = std::make_unique<Options>(clock);
        window->setProgramEnd([this] { ++ended; });
        window->setSessionControl(std::make_unique<RecordingSession>(calls));
        window->setSessionIdle(std::make_unique<FakeSessionIdle>(clock, sessionInput));
        window->setProgramDirOverride(programDir.isEmpty() ? home.path() : programDir);
        startUpResult = window->StartUp();
    }

    void chooseAction(int index)
    {
        window->Action_Cmbx->setCurrentIndex(index);
        Q_EMIT window->Action_Cmbx->activated(index);
    }

    QString settingsPath() const { return settingsPathIn(base); }

    QString settingsValue(int position) const
    {
        settingsfile::SettingsDocument doc;
        doc.read(settingsPath());
        return doc.value(position);
    }

    MessageLog boxes; // before the window: no test may block on a modal box
    MockClock clock;
    QList<SessionCall> calls;
    std::optional<qint64> sessionInput; // input to another program of the session, steady ms
    QString base;
    std::unique_ptr<Options> window;
    int ended = 0;
    int startUpResult = -1;
};
