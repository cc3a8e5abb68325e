/*
 * Keeps a tray icon and its menu in step with the armed jobs, and turns menu picks and icon clicks
 * into signals for the window to act on. SystemTrayIcon stores what it is told until a tray host
 * is ready, then applies it to the real icon and reports back. JobTray keeps what is wanted
 * (m_armed) apart from what is on the screen (m_shown), so that this late report can simply run
 * setArmed again. Tooltips and balloons go out only while the icon is shown.
 */
#include "jobtray.h"

#include "trayhost.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quorvane {

namespace {
// Qt's icon is made only once a tray host can take it (platform::whenTrayHostIsReady); until then
// there is no tray, and what the window sets is kept for it.
class SystemTrayIcon : public TrayIcon
{
public:
    explicit SystemTrayIcon(const QIcon &icon) : m_image(icon)
    {
        platform::whenTrayHostIsReady(&m_context, [this] { makeIcon(); });
    }
    bool available() const override { return m_icon && QSystemTrayIcon::isSystemTrayAvailable(); }
    void setVisible(bool visible) override
    {
        m_visible = visible;
        if (m_icon) m_icon->setVisible(visible);
    }
    void setToolTip(const QString &text) override
    {
        m_toolTip = text;
        if (m_icon) m_icon->setToolTip(text);
    }
    void setContextMenu(QMenu *menu) override
    {
        m_menu = menu;
        if (m_icon) m_icon->setContextMenu(menu);
    }
    void showMessage(const QString &title, const QString &body, std::function<void()> onClicked) override
    {
        // Each message replaces the click action of the one before. Unlike the tooltip, a message
        // that comes before there is an icon is not kept for later.
        m_onMessageClicked = std::move(onClicked);
        if (m_icon) m_icon->showMessage(title, body, QSystemTrayIcon::Information);
    }
    void setOnClicked(const std::function<void()> &onClicked) override { m_onClicked = onClicked; }
    void setOnAvailable(const std::function<void()> &onAvailable) override { m_onAvailable = onAvailable; }

private:
    void makeIcon()
    {
        m_icon = std::make_unique<QSystemTrayIcon>(m_image);
        QObject::connect(m_icon.get(), &QSystemTrayIcon::messageClicked, &m_context, [this] {
            if (m_onMessageClicked) m_onMessageClicked();
        });
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, &m_context,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // Only a plain click counts; the other activation reasons, such as
                             // the one for the context menu, are ignored.
                             if (reason == QSystemTrayIcon::Trigger && m_onClicked) m_onClicked();
                         });
        m_icon->setContextMenu(m_menu);
        m_icon->setToolTip(m_toolTip);
        m_icon->setVisible(m_visible);
        // Last, because the callback may come straight back through available() and setVisible(),
        // which need m_icon in place.
        if (m_onAvailable) m_onAvailable();
    }

    QIcon m_image;
    QObject m_context; // what the tray host's and the icon's callbacks are tied to
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QMenu *m_menu = nullptr;
    QString m_toolTip;
    bool m_visible = false;
    std::function<void()> m_onMessageClicked, m_onClicked, m_onAvailable;
};
} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon(const QIcon &icon) { return std::make_unique<SystemTrayIcon>(icon); }

JobTray::JobTray(QObject *parent) : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_show = m_menu->addAction(QString());
    m_stop = m_menu->addAction(QString());
    connect(m_show, &QAction::triggered, this, [this] {
        // With no window set, the entry asks to show.
        if (m_window && m_window->isVisible()) Q_EMIT hideRequested();
        else Q_EMIT showRequested();
    });
    // The window can be shown or hidden without a word to the tray, so the text is worked out
    // again each time the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &JobTray::updateShowText);
    m_quit = m_menu->addAction(QString());
    connect(m_stop, &QAction::triggered, this, [this] { Q_EMIT stopRequested(0); });
    connect(m_quit, &QAction::triggered, this, &JobTray::quitRequested);
}

// The icon goes before the menu it holds.
JobTray::~JobTray() { m_icon.reset(); }

void JobTray::setIcon(std::unique_ptr<TrayIcon> icon)
{
    if (m_icon) m_icon->setVisible(false);
    m_icon = std::move(icon);
    // The new icon has not been shown yet. If this stayed true, the next setArmed(true) would see
    // no change and leave the new icon hidden.
    m_shown = false;
    if (!m_icon) return;
    m_icon->setContextMenu(m_menu.get());
    // Goes through the menu's entry, so a click on the icon shows or hides by the same test.
    m_icon->setOnClicked([this] { m_show->trigger(); });
    // A tray host that came late: the icon shows as it would have.
    m_icon->setOnAvailable([this] { setArmed(m_armed); });
}

void JobTray::setTexts(const QString &show, const QString &hide, const QString &stop, const QString &quit)
{
    m_showText = show;
    m_hideText = hide;
    updateShowText();
    m_stop->setText(stop);
    m_stopText = stop;
    m_quit->setText(quit);
}

void JobTray::setJobs(const QList<std::pair<int, QString>> &jobs)
{
    // The list is emptied before its actions are deleted, so it never holds dead pointers. A
    // deleted action leaves the menu by itself.
    qDeleteAll(std::exchange(m_jobStops, {}));
    m_stop->setVisible(jobs.size() < 2);
    if (jobs.size() < 2) return;
    for (const auto &[id, words] : jobs) {
        QAction *stop = new QAction(words, m_menu.get());
        // Each entry goes right before Quit, which keeps the order of jobs: for jobs A and B the
        // menu reads show, A, B, quit.
        m_menu->insertAction(m_quit, stop);
        connect(stop, &QAction::triggered, this, [this, id = id] { Q_EMIT stopRequested(id); });
        m_jobStops << stop;
    }
}

void JobTray::setWindow(const QWidget *window)
{
    // Neither owned nor watched: the window must stay alive for as long as it is set here.
    m_window = window;
    updateShowText();
}

void JobTray::updateShowText() { m_show->setText(m_window && m_window->isVisible() ? m_hideText : m_showText); }

bool JobTray::available() const { return m_icon && m_icon->available(); }

void JobTray::setArmed(bool armed)
{
    // Kept even when there is no tray, so that the icon can still appear once one turns up.
    m_armed = armed;
    const bool shown = armed && m_icon && m_icon->available();
    if (shown == m_shown) return;
    m_shown = shown;
    // Makes the next offered tooltip go out even if its text is the same as before the change.
    m_lastToolTip.clear();
    if (!shown && m_menu->isVisible()) m_menu->hide();
    if (m_icon) m_icon->setVisible(shown);
}

void JobTray::offerToolTip(const QString &text)
{
    // m_shown is true only while m_icon is set, so the icon needs no test of its own here.
    if (!m_shown || text == m_lastToolTip) return;
    m_lastToolTip = text;
    m_icon->setToolTip(text);
}

void JobTray::showMessage(const QString &title, const QString &body, std::function<void()> onClicked)
{
    if (m_shown) m_icon->showMessage(title, body, std::move(onClicked));
}

} // namespace quorvane
