#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace quorvane {

namespace messagebox {

enum class Icon { None, Information, Error };

struct Request
{
    Icon icon;
    QString caption;
    QString text;
};

using Handler = std::function<void(QWidget *parent, const Request &)>;

} // namespace messagebox

// Every modal message box of one window goes through here, so tests can answer them.
class MessageBoxes
{
public:
    // An empty handler shows the real boxes.
    explicit MessageBoxes(messagebox::Handler handler = {}) : m_handler(std::move(handler)) {}

    void show(QWidget *parent, messagebox::Icon icon, const QString &caption, const QString &text);
    // A plain box with an OK button under the application's title.
    void showPlain(QWidget *parent, const QString &text);
    // An error box under the program's error caption.
    void showError(QWidget *parent, const QString &text);

    // The program is asked to end before anyone could answer: the open box closes, and later boxes
    // are not shown.
    void dismissAll();

private:
    messagebox::Handler m_handler;
    bool m_dismissed = false;
    QMessageBox *m_open = nullptr;
};

} // namespace quorvane
