/*
 * Builds and runs the settings dialog, with a page of preferences and an about page whose credits
 * line scrolls under the mouse. The caller fills preferences, versionText and programDir before
 * exec(), and each show copies them into the controls. Most changes go back into preferences
 * through the controls' signals, and the two number fields are settled in FormCloseQuery, which
 * done() runs before the dialog ends. Nothing is written to the settings file here: the caller
 * reads preferences afterwards. Starting with the session is the exception, as it is held by the
 * system and changed at once.
 */
#include "settings.h"
#include "config.h"

#include "autostart.h"
#include "catalogue.h"
#include "clockpicture.h"
#include "designlayout.h"
#include "textfill.h"
#include "texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextDocument>

namespace quorvane {

using texts::text;

namespace {
// This window was laid out at 96 dpi, the others at 120.
constexpr qreal kSettingsDesignDpi = 96.0;
// Where the credits line stops and jumps back, and from where leaving it no longer stops it.
constexpr int kMarqueeHome = 8;
constexpr int kMarqueeEnd = -1250;
// Left at -1099 the line stops and stays there; left at -1101 it runs the remaining 149 steps to
// the end and jumps home.
constexpr int kMarqueeLeaveLimit = -1100;
// A cap on the steps after one mouse enter. A run from 8 to -1250 takes 1258 steps, so it normally
// ends long before this.
constexpr int kMarqueeMaxSteps = 10001;
} // namespace

// Creates the controls and connects them, but leaves nearly all texts and values to FormShow,
// since the language and the preferences can change between two shows of the same dialog.
// Rectangles are in design pixels at 96 dpi.
TSettings_Frm::TSettings_Frm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Settings_Frm"));
    auto *layout = new design::DesignLayout(this, QSize(310, 250), kSettingsDesignDpi);
    // As designed, or as large as the texts need; never resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Control_Pctrl = layout->add(new QTabWidget(this), "Control_Pctrl", QRect(0, 0, 310, 208));
    Settings_Tsh = design::named(new QWidget, "Settings_Tsh");
    About_Tsh = design::named(new QWidget, "About_Tsh");
    Control_Pctrl->addTab(Settings_Tsh, QString());
    Control_Pctrl->addTab(About_Tsh, QString());

    // The pages take what the tabs leave; their least size is what their controls need.
    auto *settingsPage = new design::DesignLayout(Settings_Tsh, QSize(), kSettingsDesignDpi);
    Language_Lbl = settingsPage->add(new QLabel(Settings_Tsh), "Language_Lbl", QRect(8, 10, 56, 24));
    Language_Lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Language_Cmbx = settingsPage->add(new QComboBox(Settings_Tsh), "Language_Cmbx", QRect(72, 8, 100, 26));
    CheckForUpdates_Chbx =
        settingsPage->add(new QCheckBox(Settings_Tsh), "CheckForUpdates_Chbx", QRect(16, 42, 280, 22));
    RememberInputs_Chbx = settingsPage->add(new QCheckBox(Settings_Tsh), "RememberInputs_Chbx", QRect(16, 66, 280, 22));
    Warn_Chbx = settingsPage->add(new QCheckBox(Settings_Tsh), "Warn_Chbx", QRect(16, 90, 280, 22));
    TimeOut_Lbl = settingsPage->add(new QLabel(Settings_Tsh), "TimeOut_Lbl", QRect(32, 116, 136, 24));
    TimeOut_Lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TimeOut_Edt = settingsPage->add(new QLineEdit(settingsfile::kWarnTimeOutWhenEmpty, Settings_Tsh), "TimeOut_Edt",
                                    QRect(176, 116, 37, 24));
    TimeOut_Edt->setMaxLength(3);
    TimeOut_Edt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Language_Lbl->setBuddy(Language_Cmbx);
    TimeOut_Lbl->setBuddy(TimeOut_Edt);
    TimeOutSecs_Lbl = settingsPage->add(new QLabel(Settings_Tsh), "TimeOutSecs_Lbl", QRect(220, 116, 80, 24));
    Later_Lbl = settingsPage->add(new QLabel(Settings_Tsh), "Later_Lbl", QRect(32, 144, 136, 24));
    Later_Lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Later_Edt = settingsPage->add(new QLineEdit(Settings_Tsh), "Later_Edt", QRect(176, 144, 37, 24));
    Later_Edt->setMaxLength(4);
    Later_Edt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lets digits through, and an empty field too. The range is checked only in FormCloseQuery, so
    // "0" or "9999" can be typed but is not kept.
    Later_Edt->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Later_Edt));
    Later_Lbl->setBuddy(Later_Edt);
    LaterMins_Lbl = settingsPage->add(new QLabel(Settings_Tsh), "LaterMins_Lbl", QRect(220, 144, 80, 24));
    StartWithSession_Chbx =
        settingsPage->add(new QCheckBox(Settings_Tsh), "StartWithSession_Chbx", QRect(16, 174, 280, 22));

    // Stays outside the page's layout because marqueeStep moves it by hand; a layout would put it
    // back at its next pass. The event filter is how the dialog learns that the mouse enters or
    // leaves the label.
    Sources_Lbl = new QLabel(About_Tsh);
    Sources_Lbl->setObjectName(QStringLiteral("Sources_Lbl"));
    Sources_Lbl->move(scaled(kMarqueeHome), scaled(8));
    Sources_Lbl->installEventFilter(this);
    auto *aboutPage = new design::DesignLayout(About_Tsh, QSize(), kSettingsDesignDpi);
    Panel1 = aboutPage->add(new QFrame(About_Tsh), "Panel1", QRect(72, 24, 168, 96));
    auto *panel = new design::DesignLayout(Panel1, QSize(168, 96), kSettingsDesignDpi);
    Image1 = panel->add(new QLabel(Panel1), "Image1", QRect(60, 4, 48, 48));
    Image1->setPixmap(clockPowerPicture(scaled(48)));
    Desc_Lbl = panel->add(new QLabel(QStringLiteral("quorvane"), Panel1), "Desc_Lbl", QRect(0, 56, 168, 24));
    Desc_Lbl->setAlignment(Qt::AlignCenter);
    QFont productFont = Desc_Lbl->font();
    productFont.setBold(true);
    Desc_Lbl->setFont(productFont);
    Info_Lbl = aboutPage->add(new QLabel(About_Tsh), "Info_Lbl", QRect(8, 112, 296, 36));
    Info_Lbl->setAlignment(Qt::AlignCenter);
    Info_Lbl->setWordWrap(true);
    Image2 = aboutPage->add(new QLabel(About_Tsh), "Image2", QRect(144, 150, 26, 24));
    Image2->setPixmap(clockPowerPicture(scaled(22)));
    Image2->setAlignment(Qt::AlignCenter);
    design::plainTextLabels(this);

    Close_Btn =
        layout->add(new QPushButton(this), "Close_Btn", QRect(233, 218, 75, 27), design::DesignLayout::AnchorRight);

    // Tab follows the screen: the language list at the top comes first.
    setTabOrder(Language_Cmbx, CheckForUpdates_Chbx);
    setTabOrder(CheckForUpdates_Chbx, RememberInputs_Chbx);
    setTabOrder(RememberInputs_Chbx, Warn_Chbx);
    setTabOrder(Warn_Chbx, TimeOut_Edt);
    setTabOrder(TimeOut_Edt, Later_Edt);
    setTabOrder(Later_Edt, StartWithSession_Chbx);
    setTabOrder(TimeOut_Edt, Close_Btn);

    connect(CheckForUpdates_Chbx, &QCheckBox::toggled, this, &TSettings_Frm::CheckForUpdates_ChbxChange);
    connect(RememberInputs_Chbx, &QCheckBox::toggled, this, &TSettings_Frm::RememberInputs_ChbxChange);
    connect(Warn_Chbx, &QCheckBox::toggled, this, &TSettings_Frm::Warn_ChbxChange);
    // Uses clicked, not toggled: setChecked() in FormShow and in the handler itself must not
    // register or remove the autostart again.
    connect(StartWithSession_Chbx, &QCheckBox::clicked, this, &TSettings_Frm::StartWithSession_ChbxChange);
    // Later_Edt has no such connection; its text is read only when the dialog closes.
    connect(TimeOut_Edt, &QLineEdit::editingFinished, this, &TSettings_Frm::TimeOut_EdtEditingDone);
    // Comes only from a choice by the user, so refilling the list in FormShow does not switch the
    // catalogue.
    connect(Language_Cmbx, &QComboBox::activated, this, &TSettings_Frm::Language_CmbxChange);
    connect(Close_Btn, &QPushButton::clicked, this, &TSettings_Frm::Close_BtnClick);
    // One pixel every 5 ms: the 1258 steps from 8 to -1250 take about 6.3 seconds.
    m_marquee.setInterval(5);
    connect(&m_marquee, &QTimer::timeout, this, &TSettings_Frm::marqueeStep);
}

// This dialog was designed at 96 pixels per inch.
int TSettings_Frm::scaled(int designPixels) const { return design::scaled(this, designPixels, kSettingsDesignDpi); }

// Depends on programDir, which the caller must have set before the dialog is shown.
QString TSettings_Frm::languagesDir() const { return catalogue::languagesDirIn(programDir); }

void TSettings_Frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at every show, so the texts follow the catalogue active at that moment. A language chosen
// while the dialog is open changes its own texts only at the next show.
void TSettings_Frm::FormShow()
{
    setWindowTitle(text("settings.ssettings"));
    Control_Pctrl->setTabText(0, text("settings.ssettings"));
    Control_Pctrl->setTabText(1, text("settings.sabout"));
    Language_Lbl->setText(text("settings.slanguage"));
    Language_Cmbx->setAccessibleName(Language_Lbl->text()); // a list's name would be its current entry
    CheckForUpdates_Chbx->setText(text("settings.scheckforupdates"));
    RememberInputs_Chbx->setText(text("settings.srememberinputs"));
    Warn_Chbx->setText(text("settings.swarnbeforeaction"));
    StartWithSession_Chbx->setText(text("settings.sstartwithsession"));
    TimeOut_Lbl->setText(text("settings.sexecuteafter"));
    TimeOutSecs_Lbl->setText(text("settings.sseconds"));
    Later_Lbl->setText(text("settings.slaterby"));
    LaterMins_Lbl->setText(text("unit1.sminutes"));
    Close_Btn->setText(text("settings.sclose"));
    Sources_Lbl->setText(text("settings.ssources"));
    // The line runs past the window's edge; resting on it scrolls it, and shows it whole, wrapped.
    Sources_Lbl->setToolTip(Qt::convertFromPlainText(text("settings.ssources"), Qt::WhiteSpaceNormal));
    Sources_Lbl->adjustSize();
    Desc_Lbl->setText(QStringLiteral("quorvane"));

    contactAddress = QStringLiteral(QUORVANE_CONTACT_ADDRESS);
    // Uses the versionText the caller handed over, so it has to be set before the show.
    aboutText =
        platform::fillPlaceholders(QStringLiteral("version %ver%\ncontact: %email%"),
                                   {{QLatin1String("%ver%"), versionText}, {QLatin1String("%email%"), contactAddress}});
    Info_Lbl->setText(aboutText);

    Control_Pctrl->setCurrentWidget(Settings_Tsh);
    // The handlers copy what the boxes show; here the holders are the source.
    const QSignalBlocker b1(CheckForUpdates_Chbx), b2(RememberInputs_Chbx), b3(Warn_Chbx);
    CheckForUpdates_Chbx->setChecked(preferences.checkForUpdates);
    RememberInputs_Chbx->setChecked(preferences.rememberInputs);
    Warn_Chbx->setChecked(preferences.warn);
    // Asked from the system each time and not kept in preferences, because the entry may have been
    // changed outside this program.
    StartWithSession_Chbx->setChecked(platform::startsWithSession(QStringLiteral("quorvane")));
    TimeOut_Edt->setText(preferences.warnTimeOut);
    Later_Edt->setText(QString::number(preferences.laterMinutes));
    // Warn_Chbx is blocked above, so its handler does not run and the row has to be set here.
    setTimeOutRowEnabled(preferences.warn);

    // The dialog object is reused; without this each show would append the codes again.
    Language_Cmbx->clear();
    FillLanguageList();
    // When no catalogue matches, findText gives -1 and the list shows no choice, while
    // preferences.language keeps its value.
    Language_Cmbx->setCurrentIndex(
        Language_Cmbx->findText(preferences.language, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Covers the "later" row as well as the time-out row: both matter only when a warning is shown.
void TSettings_Frm::setTimeOutRowEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{TimeOut_Lbl, TimeOut_Edt, TimeOutSecs_Lbl, Later_Lbl, Later_Edt,
                                                       LaterMins_Lbl})
        w->setEnabled(enabled);
}

void TSettings_Frm::FillLanguageList()
{
    for (const QString &name : catalogue::catalogueFiles(languagesDir())) {
        // The codes are listed; each language's own name is shown as its tooltip.
        const QString code = catalogue::codeOf(name);
        const QString ownName = QLocale(code).nativeLanguageName();
        Language_Cmbx->addItem(code);
        // QLocale falls back to the C locale for a code it does not know; such an entry gets no
        // tooltip. "de" gets "Deutsch".
        if (QLocale(code).language() != QLocale::C && !ownName.isEmpty())
            Language_Cmbx->setItemData(Language_Cmbx->count() - 1, ownName, Qt::ToolTipRole);
    }
}

// Reads the folder again instead of relying on the list: if the catalogue has gone since the list
// was filled, neither the active language nor the preference changes. A choice takes effect at
// once, and closing the dialog does not undo it.
void TSettings_Frm::Language_CmbxChange()
{
    const QString chosen = Language_Cmbx->currentText();
    for (const QString &name : catalogue::catalogueFiles(languagesDir())) {
        if (catalogue::codeOf(name) == chosen) {
            catalogue::activate(languagesDir(), chosen);
            preferences.language = chosen;
            return;
        }
    }
}

void TSettings_Frm::CheckForUpdates_ChbxChange() { preferences.checkForUpdates = CheckForUpdates_Chbx->isChecked(); }
// Acts at once, not on close, and hands over the path of the program now running together with the
// argument for a hidden start.
void TSettings_Frm::StartWithSession_ChbxChange()
{
    const bool on = StartWithSession_Chbx->isChecked();
    const platform::Result changed = platform::setStartWithSession(
        QStringLiteral("quorvane"), on, QCoreApplication::applicationFilePath(), QStringLiteral("--hidden"));
    // The box shows what the system holds, and why it did not change.
    StartWithSession_Chbx->setChecked(platform::startsWithSession(QStringLiteral("quorvane")));
    // A success also clears the reason left by an earlier failure.
    StartWithSession_Chbx->setToolTip(changed.ok() ? QString() : changed.error);
}

void TSettings_Frm::RememberInputs_ChbxChange() { preferences.rememberInputs = RememberInputs_Chbx->isChecked(); }

void TSettings_Frm::Warn_ChbxChange()
{
    preferences.warn = Warn_Chbx->isChecked();
    setTimeOutRowEnabled(preferences.warn);
}

// May store an empty text for the moment; FormCloseQuery puts the default in its place.
void TSettings_Frm::TimeOut_EdtEditingDone() { preferences.warnTimeOut = TimeOut_Edt->text(); }

// Every way of closing passes here; closing is always allowed.
void TSettings_Frm::done(int result)
{
    // Must come before QDialog::done(), which ends exec(): the caller reads the preferences right
    // after that.
    FormCloseQuery();
    QDialog::done(result);
}

// Reads both fields itself, because the dialog can close while one still has the focus and
// editingFinished has not come.
void TSettings_Frm::FormCloseQuery()
{
    preferences.warnTimeOut = TimeOut_Edt->text();
    if (preferences.warnTimeOut.isEmpty()) preferences.warnTimeOut = settingsfile::kWarnTimeOutWhenEmpty;
    TimeOut_Edt->setText(preferences.warnTimeOut);
    // Not a number from 1 to a day: the minutes it had.
    preferences.laterMinutes = settingsfile::laterMinutesValue(Later_Edt->text()).value_or(preferences.laterMinutes);
    // Shows what was really kept: with 10 minutes stored, "0" in the field turns back into 10.
    Later_Edt->setText(QString::number(preferences.laterMinutes));
}

// Starts the step count anew but not the position: a line stopped halfway scrolls on from where it
// stands.
void TSettings_Frm::Sources_LblMouseEnter()
{
    marqueeRunning = true;
    m_marqueeSteps = 0;
    m_marquee.start();
}

// Past the limit the timer keeps running without the mouse, so the line finishes its run and
// returns home.
void TSettings_Frm::Sources_LblMouseLeave()
{
    if (Sources_Lbl->x() >= kMarqueeLeaveLimit) {
        marqueeRunning = false;
        m_marquee.stop();
    }
}

void TSettings_Frm::marqueeStep()
{
    if (!marqueeRunning || ++m_marqueeSteps > kMarqueeMaxSteps) {
        m_marquee.stop();
        return;
    }
    Sources_Lbl->move(Sources_Lbl->x() - 1, Sources_Lbl->y());
    // At the end the line goes home and rests, even with the mouse still over it; it takes another
    // enter event to start it again.
    if (Sources_Lbl->x() <= kMarqueeEnd) {
        marqueeRunning = false;
        m_marquee.stop();
        Sources_Lbl->move(kMarqueeHome, Sources_Lbl->y());
    }
}

bool TSettings_Frm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Sources_Lbl) {
        if (event->type() == QEvent::Enter) Sources_LblMouseEnter();
        else if (event->type() == QEvent::Leave) Sources_LblMouseLeave();
    }
    // The filter only listens: the event is not swallowed here, so the label still handles it and
    // its tooltip keeps working.
    return QDialog::eventFilter(watched, event);
}

} // namespace quorvane
