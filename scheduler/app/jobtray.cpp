#include "jobtray.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quorvane {

namespace {
class SystemTrayIcon : public TrayIcon
{
public:
    explicit SystemTrayIcon(const QIcon &icon) : m_icon(icon)
    {
        QObject::connect(&m_icon, &QSystemTrayIcon::messageClicked, [this] {
            if (m_onClicked) m_onClicked();
        });
    }
    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setVisible(bool visible) override { m_icon.setVisible(visible); }
    void setToolTip(const QString &text) override { m_icon.setToolTip(text); }
    void setContextMenu(QMenu *menu) override { m_icon.setContextMenu(menu); }
    void showMessage(const QString &title, const QString &body, std::function<void()> onClicked) override
    {
        m_onClicked = std::move(onClicked);
        m_icon.showMessage(title, body, QSystemTrayIcon::Information);
    }

private:
    QSystemTrayIcon m_icon;
    std::function<void()> m_onClicked;
};
} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon(const QIcon &icon) { return std::make_unique<SystemTrayIcon>(icon); }

JobTray::JobTray(QObject *parent) : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_show = m_menu->addAction(QString());
    m_stop = m_menu->addAction(QString());
    connect(m_show, &QAction::triggered, this, [this] {
        if (m_window && m_window->isVisible()) Q_EMIT hideRequested();
        else Q_EMIT showRequested();
    });
    connect(m_menu.get(), &QMenu::aboutToShow, this, &JobTray::updateShowText);
    m_quit = m_menu->addAction(QString());
    connect(m_stop, &QAction::triggered, this, &JobTray::stopRequested);
    connect(m_quit, &QAction::triggered, this, &JobTray::quitRequested);
}

// The icon goes before the menu it holds.
JobTray::~JobTray() { m_icon.reset(); }

void JobTray::setIcon(std::unique_ptr<TrayIcon> icon)
{
    if (m_icon) m_icon->setVisible(false);
    m_icon = std::move(icon);
    if (m_icon) m_icon->setContextMenu(m_menu.get());
    m_shown = false;
}

void JobTray::setTexts(const QString &show, const QString &hide, const QString &stop, const QString &quit)
{
    m_showText = show;
    m_hideText = hide;
    updateShowText();
    m_stop->setText(stop);
    m_quit->setText(quit);
}

void JobTray::setWindow(const QWidget *window)
{
    m_window = window;
    updateShowText();
}

void JobTray::updateShowText() { m_show->setText(m_window && m_window->isVisible() ? m_hideText : m_showText); }

bool JobTray::available() const { return m_icon && m_icon->available(); }

void JobTray::setArmed(bool armed)
{
    const bool shown = armed && m_icon && m_icon->available();
    if (shown == m_shown) return;
    m_shown = shown;
    m_lastToolTip.clear();
    if (!shown && m_menu->isVisible()) m_menu->hide();
    if (m_icon) m_icon->setVisible(shown);
}

void JobTray::offerToolTip(const QString &text)
{
    if (!m_shown || text == m_lastToolTip) return;
    m_lastToolTip = text;
    m_icon->setToolTip(text);
}

void JobTray::showMessage(const QString &title, const QString &body, std::function<void()> onClicked)
{
    if (m_shown) m_icon->showMessage(title, body, std::move(onClicked));
}

} // namespace quorvane
