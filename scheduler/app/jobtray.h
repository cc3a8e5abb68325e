#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QIcon;
class QMenu;
class QWidget;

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
    // A balloon from the icon; onClicked is called if the user clicks it.
    virtual void showMessage(const QString &title, const QString &body, std::function<void()> onClicked) = 0;
    // What a click on the icon itself does (a tray without menus still gets it).
    virtual void setOnClicked(const std::function<void()> & /*onClicked*/) {}
    // Called when available() turns true after all (a tray host that started after the program).
    virtual void setOnAvailable(const std::function<void()> & /*onAvailable*/) {}
};

std::unique_ptr<TrayIcon> createSystemTrayIcon(const QIcon &icon);

// While a job is armed or the window is kept in the tray, a tray icon whose tooltip holds the status
// and the time left, with a menu to show or hide the window, stop the job or quit.
class JobTray : public QObject
{
    Q_OBJECT
public:
    explicit JobTray(QObject *parent = nullptr);
    ~JobTray() override;

    void setIcon(std::unique_ptr<TrayIcon> icon);
    void setTexts(const QString &show, const QString &hide, const QString &stop, const QString &quit);
    // The window the menu's first entry shows or hides, as it is at the time.
    void setWindow(const QWidget *window);
    // Shown (where there is a tray) or hidden.
    void setArmed(bool armed);
    // With several jobs armed, one stop entry each (its id, its words); with one or none, the one
    // stop entry stops what the window's Stop would.
    void setJobs(const QList<std::pair<int, QString>> &jobs);
    QMenu *menu() const { return m_menu.get(); }
    // Whether there is a tray to show the icon in.
    bool available() const;
    // The tooltip as it is now, offered each second: the system cannot say when it is seen, so a
    // changed text goes out at once (an unchanged one costs nothing).
    void offerToolTip(const QString &text);
    // A balloon from the icon while it is shown (none without it).
    void showMessage(const QString &title, const QString &body, std::function<void()> onClicked);

Q_SIGNALS:
    void showRequested();
    void hideRequested();
    // 0: what the window's Stop stops; else that job.
    void stopRequested(int id);
    void quitRequested();

private:
    std::unique_ptr<TrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    void updateShowText();

    const QWidget *m_window = nullptr;
    QString m_showText, m_hideText;
    QAction *m_show = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_quit = nullptr;
    QList<QAction *> m_jobStops;
    QString m_stopText;
    bool m_shown = false;
    bool m_armed = false;
    QString m_lastToolTip;
};

} // namespace quorvane
