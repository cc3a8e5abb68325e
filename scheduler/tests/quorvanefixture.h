#pragma once

#include "clock.h"
#include "jobtray.h"
#include "messageboxes.h"
#include "mockclock.h"
#include "moments.h"
#include "options.h"
#include "sessioncontrol.h"
#include "sessionidle.h"
#include "settingsfile.h"
#include "testfiles.h"
#include "testhome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <memory>

using namespace quorvane;

struct SessionCall
{
    platform::SessionAction action;
    bool force;
    bool operator==(const SessionCall &) const = default;
};

// Records what would have ended the session instead of asking the system; every action is possible.
class RecordingSession : public platform::SessionControl
{
public:
    explicit RecordingSession(QList<SessionCall> &calls) : m_calls(calls) {}
    void request(platform::SessionAction action, bool force, Answer answer) override
    {
        m_calls.append({action, force});
        answer(platform::Result::success());
    }
    void queryAvailability(platform::SessionAction, AvailabilityAnswer answer) override
    {
        QTimer::singleShot(0, [answer = std::move(answer)] { answer(platform::Availability::Yes); });
    }

private:
    QList<SessionCall> &m_calls;
};

// The session's idle time on the test's clock: input elsewhere in the session at lastInput (steady ms),
// or no answer (yet) while unset.
class FakeSessionIdle : public platform::SessionIdle
{
public:
    FakeSessionIdle(const MockClock &clock, const std::optional<qint64> &lastInput)
        : m_clock(clock), m_lastInput(lastInput)
    {
    }
    platform::IdleSource source() override { return platform::IdleSource::X11; }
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
    messagebox::Handler handler()
    {
        return [this](QWidget *, const messagebox::Request &r) {
            texts << r.text;
            buttons << QStringList{r.accept, r.reject};
            nested << depth;
            ++depth;
            if (whileShown) whileShown();
            --depth;
            if (cancel && !r.cancel.isEmpty()) return messagebox::Answer::Cancel;
            return accept ? messagebox::Answer::Accept : messagebox::Answer::Reject;
        };
    }
    QStringList texts;
    // Each box's question buttons (empty for a plain box), and how a question is answered.
    QList<QStringList> buttons;
    bool accept = false;
    // A question with a cancel button is answered with it (Escape, the close box).
    bool cancel = false;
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

// The moment the window's inputs show, in a line: "at 07:05 2026-12-24", "at 23:00 every weekdays",
// "in 90", "idle 15", "when sleeper ends".
inline QString jobFields(const Options &w)
{
    if (w.OneTime_Rbtn->isChecked())
        return QStringLiteral("at ") + w.Hour_Edt->text() + QLatin1Char(':') + w.Min_Edt->text()
               + (w.Date_Chbx->isChecked() ? QLatin1Char(' ') + w.Date_Edt->date().toString(Qt::ISODate) : QString())
               + (w.chosenEvery() ? QStringLiteral(" every ") + jobrules::weekdaysText(w.chosenEvery()) : QString());
    if (w.CountDown_Rbtn->isChecked()) return QStringLiteral("in ") + w.CountDown_Edt->text();
    if (w.Idle_Rbtn->isChecked()) return QStringLiteral("idle ") + w.Idle_Edt->text();
    return QStringLiteral("when ") + w.Program_Edt->text() + QStringLiteral(" ends");
}

inline QString settingsPathIn(const QString &xdgBase)
{
    return xdgBase + QStringLiteral("/.config/quorvane/settings.xml");
}

inline void writeSettings(const QString &xdgBase, const QByteArray &xml)
{
    testfiles::write(settingsPathIn(xdgBase), xml);
}

// Stands in for the system's tray icon.
class FakeTray : public TrayIcon
{
public:
    struct State
    {
        bool available = true;
        bool visible = false;
        QStringList toolTips;
        QStringList messages; // balloons, "title: body"
        std::function<void()> onMessageClicked;
        std::function<void()> onIconClicked;
        QMenu *menu = nullptr;
    };
    explicit FakeTray(State &state) : m_state(state) {}
    bool available() const override { return m_state.available; }
    void setVisible(bool visible) override { m_state.visible = visible; }
    void setToolTip(const QString &text) override { m_state.toolTips << text; }
    void setContextMenu(QMenu *menu) override { m_state.menu = menu; }
    void showMessage(const QString &title, const QString &body, std::function<void()> onClicked) override
    {
        m_state.messages << title + QStringLiteral(": ") + body;
        m_state.onMessageClicked = std::move(onClicked);
    }
    void setOnClicked(const std::function<void()> &onClicked) override { m_state.onIconClicked = onClicked; }

private:
    State &m_state;
};

// What a window under test talks to instead of the system: a clock that moves only when told, a
// recording session, a stand-in tray, the boxes collected. Desktop notices go out for real (tests
// give a private bus).
struct TestStand
{
    MessageLog boxes; // no test may block on a modal box
    QList<SessionCall> calls;
    std::optional<qint64> sessionInput; // input to another program of the session, steady ms
    FakeTray::State tray;
    int ended = 0;
    std::function<void()> alsoAtEnd; // what the program's end does besides being counted

    // The window's services; the window will own the clock, clock points at it meanwhile.
    WindowServices services(const QString &programDir, MockClock **clock = nullptr)
    {
        WindowServices made = WindowServices::system();
        auto owned = std::make_unique<MockClock>();
        if (clock) *clock = owned.get();
        made.sessionControl = std::make_unique<RecordingSession>(calls);
        made.sessionIdle = std::make_unique<FakeSessionIdle>(*owned, sessionInput);
        made.clock = std::move(owned);
        made.trayIcon = [this](const QIcon &) { return std::make_unique<FakeTray>(tray); };
        made.messageBox = boxes.handler();
        made.programDir = programDir;
        made.endProgram = [this] {
            ++ended;
            if (alsoAtEnd) alsoAtEnd();
        };
        return made;
    }
};

// One started quorvane window in its own fresh folders, talking to a test stand.
struct Quorvane : TestStand
{
    using Adjust = std::function<void(WindowServices &)>;

    // xdgBase: folders a case has prepared already, instead of fresh ones. adjust: changes to the
    // services (not the clock) before the window gets them. hidden: started as by --hidden.
    Quorvane(TestHome &home, const QByteArray &xml = settingsXml(), const QString &programDir = {},
             const QString &xdgBase = {}, const Adjust &adjust = {}, bool hidden = false)
        : clock(prepare(home, programDir, adjust))
    {
        QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
        base = xdgBase.isEmpty() ? home.freshXdg() : xdgBase;
        if (!xml.isNull()) writeSettings(base, xml);
        window = std::make_unique<Options>(std::move(*m_services));
        m_services.reset();
        startUpResult = window->StartUp(hidden);
    }

    void chooseAction(int index)
    {
        window->Action_Cmbx->setCurrentIndex(index);
        Q_EMIT window->Action_Cmbx->activated(index);
    }

    // Arms the inputs and lets their moment come now, as its trigger would.
    void fireInputs()
    {
        window->Start_BtnClick();
        window->book().fireNow(window->windowJob());
    }

    QString settingsPath() const { return settingsPathIn(base); }

    QString settingsValue(int position) const
    {
        settingsfile::SettingsDocument doc;
        doc.read(settingsPath());
        return doc.value(position);
    }

private:
    std::optional<WindowServices> m_services;

    MockClock &prepare(TestHome &home, const QString &programDir, const Adjust &adjust)
    {
        MockClock *made = nullptr;
        m_services = services(programDir.isEmpty() ? home.path() : programDir, &made);
        if (adjust) adjust(*m_services);
        return *made;
    }

public:
    MockClock &clock; // owned by the window
    QString base;
    std::unique_ptr<Options> window;
    int startUpResult = -1;
};
