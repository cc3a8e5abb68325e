// The baselines for quorvane's start-up: an empty Qt window, nothing else; with "labelled", a small
// form that draws text (fonts, a few controls), which the empty window never pays for.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    if (app.arguments().contains(QStringLiteral("labelled"))) {
        window.setWindowTitle(QStringLiteral("Labelled Qt window"));
        auto *form = new QFormLayout(&window);
        auto *choice = new QComboBox;
        choice->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        form->addRow(QStringLiteral("Choice:"), choice);
        form->addRow(QStringLiteral("Text:"), new QLineEdit(QStringLiteral("Some text")));
        form->addRow(QStringLiteral("Minutes:"), new QSpinBox);
        form->addRow(new QCheckBox(QStringLiteral("An option")));
        form->addRow(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    } else {
        window.setWindowTitle(QStringLiteral("Empty Qt window"));
    }
    window.resize(320, 371);
    window.show();
    return app.exec();
}
