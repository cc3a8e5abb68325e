#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace quorvane {

namespace messagebox {

enum class Icon { None, Information, Question, Error };

// Which button answered; Cancel also for Escape and the close box where the box has a cancel button.
enum class Answer { Accept, Reject, Cancel };

struct Request
{
    Icon icon;
    QString caption;
    QString text;
    // A question's two buttons; a box that only informs has none (it shows OK).
    QString accept = {};
    QString reject = {};
    // A third button that changes nothing; without it Escape and the close box answer reject.
    QString cancel = {};
};

// Shows the box and answers which button was chosen.
using Handler = std::function<Answer(QWidget *parent, const Request &)>;

} // namespace messagebox

// Every modal message box of one window goes through here, so tests can answer them.
class MessageBoxes
{
public:
    // An empty handler shows the real boxes.
    explicit MessageBoxes(messagebox::Handler handler = {}) : m_handler(std::move(handler)) {}

    void show(QWidget *parent, messagebox::Icon icon, const QString &caption, const QString &text);
    // An error box that asks: true when accept was chosen, false when reject was, the box was
    // closed, or the program is ending.
    bool askError(QWidget *parent, const QString &text, const QString &accept, const QString &reject);
    // A question under the application's title, answered the same way.
    bool askQuestion(QWidget *parent, const QString &text, const QString &accept, const QString &reject);
    // A question with a cancel button too; Escape and the close box answer Cancel. A box closed because
    // the program is ending answers Reject.
    messagebox::Answer ask(QWidget *parent, const messagebox::Request &request) { return exec(parent, request); }
    // A plain box with an OK button under the application's title.
    void showPlain(QWidget *parent, const QString &text);
    // An error box under the program's error caption.
    void showError(QWidget *parent, const QString &text);

    // The program is asked to end before anyone could answer: the open box closes, and later boxes
    // are not shown.
    void dismissAll();
    // A box or question is waiting for its answer.
    bool isOpen() const { return m_asking > 0; }

private:
    messagebox::Answer exec(QWidget *parent, const messagebox::Request &request);

    messagebox::Handler m_handler;
    bool m_dismissed = false;
    int m_asking = 0;
    QMessageBox *m_open = nullptr;
};

} // namespace quorvane
