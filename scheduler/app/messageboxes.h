#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quorvane {

// Every modal message box of quorvane goes through here, so tests can answer them.
namespace messagebox {

enum class Icon { None, Information, Error };

struct Request
{
    Icon icon;
    QString caption;
    QString text;
};

using Handler = std::function<void(QWidget *parent, const Request &)>;
// An empty handler restores the real message boxes.
void setHandler(Handler handler);

void show(QWidget *parent, Icon icon, const QString &caption, const QString &text);
// A plain box with an OK button under the application's title.
void showPlain(QWidget *parent, const QString &text);
// An error box under the program's error caption.
void showError(QWidget *parent, const QString &text);

// The program is asked to end before anyone could answer: the open box closes, and later boxes are
// not shown.
void dismissAll();

} // namespace messagebox

} // namespace quorvane
