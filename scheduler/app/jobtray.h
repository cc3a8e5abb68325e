#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QIcon;
class QMenu;

namespace quorvane {

// The part of a tray icon the window drives: the system's, or a test's stand-in.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;
    // False on desktops without a tray: then nothing is shown.
    virtual bool available() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setContextMenu(QMenu *menu) = 0;
};

std::unique_ptr<TrayIcon> createSystemTrayIcon(const QIcon &icon);

// While a job is armed, a tray icon whose tooltip holds the status and the time left, with a menu
// to show the window or stop the job. The system does not tell when the tooltip is looked at, so it
// is refreshed each second while the menu is open and once a minute otherwise.
class JobTray : public QObject
{
    Q_OBJECT
public:
    explicit JobTray(QObject *parent = nullptr);
    ~JobTray() override;

    void setIcon(std::unique_ptr<TrayIcon> icon);
    void setTexts(const QString &show, const QString &stop);
    // Shown (where there is a tray) or hidden.
    void setArmed(bool armed);
    // The tooltip as it is now; pushed out only when it may be seen or its minute has changed.
    void offerToolTip(const QString &text, qint64 minuteStamp);

Q_SIGNALS:
    void showRequested();
    void stopRequested();

private:
    std::unique_ptr<TrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_show = nullptr;
    QAction *m_stop = nullptr;
    bool m_shown = false;
    bool m_menuOpen = false;
    qint64 m_lastMinute = -1;
};

} // namespace quorvane
