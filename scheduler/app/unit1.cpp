/*
 * Runs the scheduler's main window: the fields describe an action and a moment, and the window
 * turns them into a JobOrder, hands it to the JobBook and shows what the book holds. Orders enter
 * through Start_BtnClick or applyJobOrder. The book's due signal leads to FireJob, which may ask
 * in the warning dialog before ApplyCommand acts, and its changed signal leads to showBook, which
 * redraws inputs, list and tray from the book. m_windowJob is the id of the job the inputs stand
 * for, 0 for none. m_inhibitorWatch is a second armed state, waiting for other programs' locks to
 * go before a session request is sent again.
 */
#include "unit1.h"

#include "appicon.h"
#include "armedjob.h"
#include "autostart.h"
#include "clock.h"
#include "countdown_dialog.h"
#include "designcontrol.h"
#include "designlayout.h"
#include "inputfields.h"
#include "jobbook.h"
#include "joblist.h"
#include "jobtimer.h"
#include "jobtray.h"
#include "listaccessibility.h"
#include "messageboxes.h"
#include "moments.h"
#include "programpicker.h"
#include "returnpresses.h"
#include "sessioncontrol.h"
#include "sessionidle.h"
#include "sessionwords.h"
#include "settings.h"
#include "shellopen.h"
#include "texts.h"
#include "updown.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

#include <cstdio>

namespace quorvane {

using texts::text;

using namespace jobrules;

namespace {

// The text of an action row without a textId, and the placeholder of every entry until
// ApplyMainWindowTexts gives the others their words.
const QString kSeparator = QStringLiteral("-----");
// The window's design size, the least it may be; the widest the user may make it, unless its texts
// need more. The latest moment's row made it 14 taller than the first design; the rows above moved
// closer for it.
constexpr QSize kDesignSize(400, 680);
constexpr int kDesignMaximumWidth = 750;

} // namespace

// The clock must be given, as it is dereferenced here. The idle source, the notices, the tray icon
// and endProgram may be left out, since their uses test for them. The later initialisers read
// m_services, not the argument already moved from, so m_services has to stay declared before them
// in the class.
TForm1::TForm1(WindowServices services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_services(std::move(services)), m_clock(*m_services.clock), m_boxes(m_services.messageBox)
{
    setObjectName(QStringLiteral("Options"));
    buildControls();
}

// findChildren searches at every depth, so the fields inside the group boxes are cut off as well,
// not only the window's direct children.
TForm1::~TForm1()
{
    // The children outlive this part of the window: what they signal as they go (a focused field
    // finishing its editing) must not reach it.
    for (QObject *child : findChildren<QObject *>()) child->disconnect(this);
}

int TForm1::scaled(int designPixels) const { return design::scaled(this, designPixels); }

// The order of the parts counts. Starting values are set before the signals are connected, so no
// handler runs on a half-built window. The book and the tray are made before ApplyMainWindowTexts
// and RefreshInputs close the method, because the texts go to the tray too.
void TForm1::buildControls()
{
    setBackgroundRole(QPalette::Window);
    resize(scaled(kDesignSize.width()), scaled(kDesignSize.height()));
    // Holds only until the first layout request; event() then sets the bounds from the size the
    // texts really need.
    setMaximumSize(scaled(kDesignMaximumWidth), scaled(kDesignSize.height()));
    auto *windowLayout = new design::DesignLayout(this, kDesignSize);
    // Made wider, the window widens its groups, fields and status line; its height is what the
    // content needs.
    const auto stretch = design::DesignLayout::AnchorBoth;
    // The design size is the least; the window grows when its texts need more.
    windowLayout->setSizeConstraint(QLayout::SetMinimumSize);

    // Each group has a design layout of its own, so the rectangles of its children count from the
    // group's corner, in design pixels. File_Btn, for example, starts at 280 and is 94 wide, so it
    // ends at 374, 8 short of the group's 382, in line with Action_Cmbx (110 + 264).
    Main_Gbx = windowLayout->add(new QGroupBox(this), "Main_Gbx", QRect(10, 10, 382, 150), stretch);
    auto *mainLayout = new design::DesignLayout(Main_Gbx, QSize(382, 150));
    Action_Lbl = mainLayout->add(new QLabel(Main_Gbx), "Action_Lbl", QRect(10, 28, 98, 31));
    Action_Cmbx = mainLayout->add(new QComboBox(Main_Gbx), "Action_Cmbx", QRect(110, 28, 264, 31), stretch);
    File_Lbl = mainLayout->add(new QLabel(Main_Gbx), "File_Lbl", QRect(10, 66, 98, 31));
    File_Edt = mainLayout->add(new QLineEdit(Main_Gbx), "File_Edt", QRect(110, 66, 164, 31), stretch);
    File_Btn = mainLayout->add(new QPushButton(Main_Gbx), "File_Btn", QRect(280, 66, 94, 31));
    Parameters_Lbl = mainLayout->add(new QLabel(Main_Gbx), "Parameters_Lbl", QRect(10, 104, 98, 31));
    Parameters_Edt = mainLayout->add(new QLineEdit(Main_Gbx), "Parameters_Edt", QRect(110, 104, 164, 31), stretch);
    Test_Btn = mainLayout->add(new QPushButton(Main_Gbx), "Test_Btn", QRect(280, 104, 94, 31));

    // The list and the number fields follow the desktop's font, larger as designed.
    QFont listFont = font();
    listFont.setPointSizeF(listFont.pointSizeF() * 1.2);
    Action_Cmbx->setFont(listFont);
    Action_Cmbx->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Action_Cmbx->setMaxVisibleItems(12);
    // One entry for each action index, separators included, so that an entry's place in the list
    // is the action's index itself. Leaving the separators out would shift every action behind
    // them.
    for (int i = 0; i < kActionCount; ++i) Action_Cmbx->addItem(kSeparator);
    // The separators are not choices: keys and the mouse pass them by.
    if (auto *model = qobject_cast<QStandardItemModel *>(Action_Cmbx->model())) {
        for (int i = 0; i < kActionCount; ++i) {
            if (!isSeparator(i)) continue;
            model->item(i)->setFlags(Qt::NoItemFlags);
            model->item(i)->setData(true, kSeparatorRole);
        }
    }
    hideSeparatorsFromScreenReaders(Action_Cmbx);
    Action_Lbl->setBuddy(Action_Cmbx);
    File_Lbl->setBuddy(File_Edt);
    // No length limit: Qt's default would cut a long value without a word.
    for (QLineEdit *e : {File_Edt, Parameters_Edt}) e->setMaxLength(std::numeric_limits<int>::max());
    Parameters_Lbl->setBuddy(Parameters_Edt);

    Schedule_Rgp = windowLayout->add(new QGroupBox(this), "Schedule_Rgp", QRect(10, 170, 382, 406), stretch);
    auto *scheduleLayout = new design::DesignLayout(Schedule_Rgp, QSize(382, 406));
    // The tops of the five moments' rows. The gap between the first two, 30 to 115, leaves room
    // for the day's line at 76. The last row ends at 250 + 39 = 289, and the quiet moment's two
    // further lines follow at 292 and 330, the latest time at 368.
    const int rows[] = {30, 115, 160, 205, 250}, fieldH = 39;
    OneTime_Rbtn = scheduleLayout->add(new QRadioButton(Schedule_Rgp), "OneTime_Rbtn", QRect(12, rows[0], 146, fieldH));
    Hour_Edt = scheduleLayout->add(new QLineEdit(QStringLiteral("01"), Schedule_Rgp), "Hour_Edt",
                                   QRect(160, rows[0], 56, fieldH));
    Hour_Ud =
        scheduleLayout->add(new TUpDown(Hour_Edt, 0, 23, Schedule_Rgp), "Hour_Ud", QRect(216, rows[0], 22, fieldH));
    Min_Edt = scheduleLayout->add(new QLineEdit(QStringLiteral("00"), Schedule_Rgp), "Min_Edt",
                                  QRect(246, rows[0], 56, fieldH));
    Min_Ud = scheduleLayout->add(new TUpDown(Min_Edt, 0, 59, Schedule_Rgp), "Min_Ud", QRect(302, rows[0], 22, fieldH));
    Date_Chbx = scheduleLayout->add(new QCheckBox(Schedule_Rgp), "Date_Chbx", QRect(160, 76, 76, 31));
    Date_Edt = scheduleLayout->add(new QDateEdit(m_clock.date(), Schedule_Rgp), "Date_Edt", QRect(238, 76, 136, 31));
    Date_Edt->setCalendarPopup(true);
    Date_Edt->setEnabled(false);
    // Under the one-time choice, where the day's row has room: repeating, the days take the day's place.
    Repeat_Cmbx = scheduleLayout->add(new QComboBox(Schedule_Rgp), "Repeat_Cmbx", QRect(32, 76, 124, 31));
    // The entries have to stand in the order of RepeatChoice: chosenEvery casts the index to it
    // and showEvery selects by it.
    for (int choice = RepeatOnce; choice <= RepeatChosenDays; ++choice) Repeat_Cmbx->addItem(QString());
    // The days in a menu: seven buttons with their names would not fit in the day's place.
    Days_Btn = scheduleLayout->add(new QToolButton(Schedule_Rgp), "Days_Btn", QRect(160, 76, 214, 31));
    Days_Btn->setPopupMode(QToolButton::InstantPopup);
    Days_Btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *daysMenu = new QMenu(Days_Btn);
    // Day_Acts[0] stands for day 1, Qt's Monday, and Day_Acts[6] for day 7, Sunday; the loops over
    // the days therefore read index day - 1.
    for (QAction *&day : Day_Acts) {
        day = daysMenu->addAction(QString());
        day->setCheckable(true);
    }
    Days_Btn->setMenu(daysMenu);
    // Several days are ticked in one go: the menu stays open until the user leaves it.
    daysMenu->installEventFilter(this);
    // Shares its place with Date_Chbx and Date_Edt, which also begin at x 160 and y 76.
    // RefreshInputs shows the button only for chosen days and the other two only for a single run,
    // so they do not overlap on screen.
    Days_Btn->hide();
    setDayNames(QLocale());
    CountDown_Rbtn =
        scheduleLayout->add(new QRadioButton(Schedule_Rgp), "CountDown_Rbtn", QRect(12, rows[1], 146, fieldH));
    CountDown_Edt = scheduleLayout->add(new QLineEdit(QStringLiteral("30"), Schedule_Rgp), "CountDown_Edt",
                                        QRect(160, rows[1], 100, fieldH));
    CountDown2_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "CountDown2_Lbl", QRect(268, rows[1], 104, fieldH));
    Idle_Rbtn = scheduleLayout->add(new QRadioButton(Schedule_Rgp), "Idle_Rbtn", QRect(12, rows[2], 146, fieldH));
    Idle_Edt = scheduleLayout->add(new QLineEdit(QStringLiteral("30"), Schedule_Rgp), "Idle_Edt",
                                   QRect(160, rows[2], 100, fieldH));
    Idle2_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "Idle2_Lbl", QRect(268, rows[2], 104, fieldH));
    ProgramEnds_Rbtn =
        scheduleLayout->add(new QRadioButton(Schedule_Rgp), "ProgramEnds_Rbtn", QRect(12, rows[3], 146, fieldH));
    Program_Edt =
        scheduleLayout->add(new QLineEdit(Schedule_Rgp), "Program_Edt", QRect(160, rows[3] + 4, 120, 31), stretch);
    Program_Edt->setMaxLength(kMaxProgramName);
    Pick_Btn = scheduleLayout->add(new QPushButton(Schedule_Rgp), "Pick_Btn", QRect(286, rows[3] + 4, 88, 31));
    // The quiet row: its kind beside the choice, the threshold and the minutes on two lines below.
    Quiet_Rbtn = scheduleLayout->add(new QRadioButton(Schedule_Rgp), "Quiet_Rbtn", QRect(12, rows[4], 146, fieldH));
    QuietKind_Cmbx =
        scheduleLayout->add(new QComboBox(Schedule_Rgp), "QuietKind_Cmbx", QRect(160, rows[4] + 4, 214, 31), stretch);
    // An entry's index, the row's place in kQuietKinds and the kind's own number must all agree:
    // this window looks rows up by index and selects and renames entries by int(kind).
    for (std::size_t i = 0; i < std::size(kQuietKinds); ++i) QuietKind_Cmbx->addItem(QString());
    QuietBelow_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "QuietBelow_Lbl", QRect(32, 292, 124, 31));
    QuietBelow_Edt = scheduleLayout->add(new QLineEdit(Schedule_Rgp), "QuietBelow_Edt", QRect(160, 292, 100, 31));
    QuietUnit_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "QuietUnit_Lbl", QRect(268, 292, 104, 31));
    QuietFor_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "QuietFor_Lbl", QRect(32, 330, 124, 31));
    QuietFor_Edt = scheduleLayout->add(new QLineEdit(Schedule_Rgp), "QuietFor_Edt", QRect(160, 330, 100, 31));
    QuietMins_Lbl = scheduleLayout->add(new QLabel(Schedule_Rgp), "QuietMins_Lbl", QRect(268, 330, 104, 31));
    for (QLabel *l : {QuietBelow_Lbl, QuietFor_Lbl}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QuietBelow_Lbl->setBuddy(QuietBelow_Edt);
    QuietFor_Lbl->setBuddy(QuietFor_Edt);
    // Below the moments it belongs to: idle, a program's end, quiet.
    Latest_Chbx = scheduleLayout->add(new QCheckBox(Schedule_Rgp), "Latest_Chbx", QRect(12, 368, 146, 31));
    Latest_Edt = scheduleLayout->add(new QTimeEdit(QTime(1, 0), Schedule_Rgp), "Latest_Edt", QRect(160, 368, 100, 31));
    Latest_Edt->setDisplayFormat(QStringLiteral("HH:mm"));
    Latest_Edt->setEnabled(false);
    // The threshold field is still empty here, so this call also fills in the network row's
    // starting values.
    showQuietKind(platform::QuietKind::Network);
    // Checked before toggled is connected, so no handler answers; the RefreshInputs that ends this
    // method colours the fields for it.
    OneTime_Rbtn->setChecked(true);

    QFont bigFont = font();
    bigFont.setPointSizeF(bigFont.pointSizeF() * 1.75);
    // The star lets an empty field count as acceptable. With a plus, QLineEdit would hold back
    // editingFinished for an emptied field, and the EditingDone handlers that hang on this signal
    // would not get to deal with it.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit *e : {Hour_Edt, Min_Edt, CountDown_Edt, Idle_Edt}) {
        e->setFont(bigFont);
        e->setValidator(digitsOnly);
    }
    for (QLineEdit *e : {Hour_Edt, Min_Edt}) {
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
    }
    for (QLineEdit *e : {CountDown_Edt, Idle_Edt, QuietBelow_Edt, QuietFor_Edt})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit *e : {QuietBelow_Edt, QuietFor_Edt}) {
        e->setValidator(digitsOnly);
        // Seven digits end at 9999999, which fits an int with plenty of room.
        e->setMaxLength(7);
    }

    // The schedule group ends at 576, so the line and the status sit below it.
    Separator_Pnl = windowLayout->add(new QFrame(this), "Separator_Pnl", QRect(10, 582, 302, 2), stretch);
    Separator_Pnl->setFrameShape(QFrame::HLine);
    Separator_Pnl->setFrameShadow(QFrame::Sunken);
    Status_Lbl = windowLayout->add(new QLabel(this), "Status_Lbl", QRect(11, 588, 346, 28), stretch);
    // Beside the status while a job is armed: the inputs free for another.
    Add_Btn =
        windowLayout->add(new QPushButton(this), "Add_Btn", QRect(362, 588, 30, 28), design::DesignLayout::AnchorRight);
    Add_Btn->hide();
    design::plainTextLabels(this);
    Start_Btn = windowLayout->add(new QPushButton(this), "Start_Btn", QRect(10, 626, 106, 31));
    Settings_Btn = windowLayout->add(new QPushButton(this), "Settings_Btn", QRect(120, 626, 106, 31));
    TimeLeft_Lbl = windowLayout->add(new QLabel(this), "TimeLeft_Lbl", QRect(232, 626, 158, 31), stretch);
    // Kept because showJobList adds the list of jobs to this layout much later, when it is first
    // needed.
    m_windowLayout = windowLayout;
    TimeLeft_Lbl->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // This line can carry the names of other programs that hold a lock (m_heldBackBy). As plain
    // text, a name with angle brackets appears as it is and is not taken for markup, which the
    // label's automatic format might do.
    TimeLeft_Lbl->setTextFormat(Qt::PlainText);
    // Long texts (a program's path, a large font, German) wrap rather than widen the window past
    // the screen.
    for (QLabel *l : {Status_Lbl, TimeLeft_Lbl}) l->setWordWrap(true);
    QPalette startPalette = Start_Btn->palette();
    startPalette.setColor(QPalette::Button, palette().color(QPalette::Midlight));
    Start_Btn->setPalette(startPalette);

    JobBook::Services bookServices;
    bookServices.clock = &m_clock;
    // Asked anew at each call. Without an idle source it answers nothing, not 0: zero milliseconds
    // would mean that the user is active right now, which is a different statement.
    bookServices.sessionIdle = [this]() -> std::optional<qint64> {
        return m_services.sessionIdle ? m_services.sessionIdle->idleMs() : std::nullopt;
    };
    bookServices.sessionTellsIdle = [this] {
        return m_services.sessionIdle && m_services.sessionIdle->source() != platform::IdleSource::Unavailable;
    };
    bookServices.quietSampleMs = m_services.quietSampleMs;
    // A greyed action can stay selected and so still reach the book. Through this question the
    // book refuses it with the same words that the entry's tooltip shows.
    bookServices.actionRefused = [this](int action) { return unavailableReason(action); };
    m_book = new JobBook(std::move(bookServices), this);
    connect(m_book, &JobBook::due, this, &TForm1::FireJob);
    connect(m_book, &JobBook::changed, this, &TForm1::showBook);

    // Each call puts its second control right behind its first, so the chain has to be built from
    // front to back. A control added in between needs both of its links here; the list of jobs is
    // linked behind Settings_Btn when showJobList makes it.
    setTabOrder(Action_Cmbx, File_Edt);
    setTabOrder(File_Edt, File_Btn);
    setTabOrder(File_Btn, Parameters_Edt);
    setTabOrder(Parameters_Edt, Test_Btn);
    setTabOrder(Test_Btn, OneTime_Rbtn);
    setTabOrder(OneTime_Rbtn, Hour_Edt);
    setTabOrder(Hour_Edt, Hour_Ud);
    setTabOrder(Hour_Ud, Min_Edt);
    setTabOrder(Min_Edt, Min_Ud);
    setTabOrder(Min_Ud, Repeat_Cmbx);
    setTabOrder(Repeat_Cmbx, Date_Chbx);
    setTabOrder(Date_Chbx, Date_Edt);
    setTabOrder(Date_Edt, Days_Btn);
    setTabOrder(Days_Btn, CountDown_Rbtn);
    setTabOrder(CountDown_Rbtn, CountDown_Edt);
    setTabOrder(CountDown_Edt, Idle_Rbtn);
    setTabOrder(Idle_Rbtn, Idle_Edt);
    setTabOrder(Idle_Edt, ProgramEnds_Rbtn);
    setTabOrder(ProgramEnds_Rbtn, Program_Edt);
    setTabOrder(Program_Edt, Pick_Btn);
    setTabOrder(Pick_Btn, Quiet_Rbtn);
    setTabOrder(Quiet_Rbtn, QuietKind_Cmbx);
    setTabOrder(QuietKind_Cmbx, QuietBelow_Edt);
    setTabOrder(QuietBelow_Edt, QuietFor_Edt);
    setTabOrder(QuietFor_Edt, Latest_Chbx);
    setTabOrder(Latest_Chbx, Latest_Edt);
    setTabOrder(Latest_Edt, Add_Btn);
    setTabOrder(Add_Btn, Start_Btn);
    setTabOrder(Start_Btn, Settings_Btn);

    // activated: only the user's choice, not the program's own selection.
    connect(Action_Cmbx, &QComboBox::activated, this, &TForm1::Action_CmbxChange);
    connect(OneTime_Rbtn, &QRadioButton::toggled, this, &TForm1::OneTime_RbtnChange);
    connect(CountDown_Rbtn, &QRadioButton::toggled, this, &TForm1::CountDown_RbtnChange);
    connect(Idle_Rbtn, &QRadioButton::toggled, this, &TForm1::Idle_RbtnChange);
    connect(ProgramEnds_Rbtn, &QRadioButton::toggled, this, [this] {
        if (ProgramEnds_Rbtn->isChecked()) RefreshInputs();
    });
    // The battery is asked about only once the user turns to this moment, so a start of the
    // program does not wait for it or cause the question.
    connect(Quiet_Rbtn, &QRadioButton::toggled, this, [this] {
        if (!Quiet_Rbtn->isChecked()) return;
        askForBattery();
        RefreshInputs();
    });
    // Picking a kind also picks the quiet moment. The signal is activated, which setCurrentIndex
    // does not raise, so showQuietKind can select an entry from code without ending up here again.
    connect(QuietKind_Cmbx, &QComboBox::activated, this, [this](int kind) {
        Quiet_Rbtn->setChecked(true);
        showQuietKind(kQuietKinds[kind].kind);
        RefreshInputs();
    });
    // Editing a moment's field chooses that moment: what the user typed is what is armed.
    const std::pair<QLineEdit *, QRadioButton *> momentFields[] = {
        {Hour_Edt, OneTime_Rbtn},  {Min_Edt, OneTime_Rbtn},         {CountDown_Edt, CountDown_Rbtn},
        {Idle_Edt, Idle_Rbtn},     {Program_Edt, ProgramEnds_Rbtn}, {QuietBelow_Edt, Quiet_Rbtn},
        {QuietFor_Edt, Quiet_Rbtn}};
    // textEdited comes from the user's typing only. The texts that showOrder and the Check methods
    // set do not raise it and so cannot switch the moment. The lambda takes its own copy of the
    // button's pointer, as the table it comes from is gone when this method returns.
    for (const auto &[field, moment] : momentFields)
        connect(field, &QLineEdit::textEdited, moment, [button = moment] { button->setChecked(true); });
    connect(Hour_Ud, &TUpDown::clicked, OneTime_Rbtn, [this] { OneTime_Rbtn->setChecked(true); });
    connect(Min_Ud, &TUpDown::clicked, OneTime_Rbtn, [this] { OneTime_Rbtn->setChecked(true); });
    connect(Date_Chbx, &QCheckBox::clicked, OneTime_Rbtn, [this] { OneTime_Rbtn->setChecked(true); });
    // dateChanged is raised by setDate as well, for example from showOrder. The focus tells a
    // change by the user from one by the program.
    connect(Date_Edt, &QDateEdit::dateChanged, OneTime_Rbtn, [this] {
        if (Date_Edt->hasFocus()) OneTime_Rbtn->setChecked(true);
    });
    connect(Pick_Btn, &QPushButton::clicked, this, &TForm1::Pick_BtnClick);
    connect(Hour_Edt, &QLineEdit::editingFinished, this, &TForm1::Hour_EdtEditingDone);
    connect(Min_Edt, &QLineEdit::editingFinished, this, &TForm1::Min_EdtEditingDone);
    connect(CountDown_Edt, &QLineEdit::editingFinished, this, &TForm1::CountDown_EdtEditingDone);
    connect(Idle_Edt, &QLineEdit::editingFinished, this, &TForm1::Idle_EdtEditingDone);
    connect(Hour_Ud, &TUpDown::clicked, this, &TForm1::Hour_UdClick);
    connect(Date_Chbx, &QCheckBox::toggled, this, [this] { RefreshInputs(); });
    connect(Repeat_Cmbx, &QComboBox::activated, this, [this] {
        OneTime_Rbtn->setChecked(true);
        RefreshInputs();
    });
    // triggered, not toggled: showEvery ticks the days with setChecked, which raises only toggled.
    // Otherwise showing a stored order would choose the one-time moment and rebuild the button's
    // text for each day.
    for (QAction *day : Day_Acts) {
        connect(day, &QAction::triggered, this, [this] {
            OneTime_Rbtn->setChecked(true);
            showChosenDays();
        });
    }
    connect(Min_Ud, &TUpDown::clicked, this, &TForm1::Min_UdClick);
    connect(Latest_Chbx, &QCheckBox::toggled, this, [this] { RefreshInputs(); });
    for (QLineEdit *e : {File_Edt, Parameters_Edt, CountDown_Edt}) e->installEventFilter(this);
    connect(File_Btn, &QPushButton::clicked, this, &TForm1::File_BtnClick);
    connect(Test_Btn, &QPushButton::clicked, this, &TForm1::Test_BtnClick);
    connect(Start_Btn, &QPushButton::clicked, this, &TForm1::Start_BtnClick);
    connect(Add_Btn, &QPushButton::clicked, this, &TForm1::Add_BtnClick);
    connect(Settings_Btn, &QPushButton::clicked, this, &TForm1::Settings_BtnClick);

    new design::ReturnPresses(this);

    m_tray = new JobTray(this);
    Tray_Tmr = design::named(new QTimer(this), "Tray_Tmr");
    // One tick a second, for the time left and the notices. UpdateTray starts the timer when
    // something is armed and stops it when nothing is.
    Tray_Tmr->setInterval(1000);
    connect(Tray_Tmr, &QTimer::timeout, this, &TForm1::Tray_TmrTimer);
    m_tray->setWindow(this);
    connect(m_tray, &JobTray::showRequested, this, &TForm1::showFromTray);
    connect(m_tray, &JobTray::hideRequested, this, &TForm1::hideToTray);
    // Id 0 comes from the stop entry that names no job; any other id is one that showJobList
    // handed to the tray.
    connect(m_tray, &JobTray::stopRequested, this, [this](int id) {
        if (id != 0) return stopJob(id);
        // The one stop entry stops the one job, whether the inputs show it or not; never arms them.
        if (m_book->find(m_windowJob) || m_inhibitorWatch || m_warningOpen) return Start_BtnClick();
        // With several jobs and none of them in the inputs, nothing is stopped, since the entry
        // does not say which one is meant.
        if (m_book->count() == 1) stopJob(m_book->ids().constFirst());
    });
    // The flag makes closeEvent skip its question, and with it the stopAll that follows the answer
    // to quit.
    connect(m_tray, &JobTray::quitRequested, this, [this] {
        m_closeAtOnce = true;
        close();
    });

    ApplyMainWindowTexts();
    RefreshInputs();
}

bool TForm1::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The layout has set the least size its texts need; the window may always be that large, and no
    // taller: nothing would fill the room.
    if (event->type() == QEvent::LayoutRequest) {
        const QSize least = minimumSize();
        // The height is pinned to what the content needs, and only the width is left to the user.
        // With a scale of 1 and a least size of 400 x 720 the maximum is 750 x 720. Where long
        // texts need 800 in width, expandedTo lifts the maximum to 800, as a maximum below the
        // minimum would contradict it.
        setMaximumSize(QSize(scaled(kDesignMaximumWidth), least.height()).expandedTo(least));
        // Nor does it stay taller once the list of jobs has gone: a top-level window keeps its size.
        resize(size().expandedTo(least).boundedTo(maximumSize()));
    }
    return handled;
}

// Both colours come from the application's palette and not from a field's own, because
// setEditColor overwrites the latter.
QColor TForm1::buttonFaceColor() const { return QApplication::palette().color(QPalette::Button); }
QColor TForm1::defaultEditColor() const { return QApplication::palette().color(QPalette::Base); }

// Base is the background of a field. It is set for all three groups, so that the colour depends on
// inUse alone and does not change when the window loses the focus or the field is disabled.
void TForm1::setEditColor(QLineEdit *edit, bool inUse)
{
    QPalette p = edit->palette();
    const QColor c = inUse ? defaultEditColor() : buttonFaceColor();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Base, c);
    edit->setPalette(p);
}

// Waiting for a lock counts as armed although the book need not hold a job for it. Closing, the
// tray and the refusal of a request all go by this answer, not by the book alone.
bool TForm1::isArmed() const { return m_book->isArmed() || m_inhibitorWatch; }

// A job whose warning is open is stopped by answering No: FireJob then wakes from the dialog and
// tells the book itself, so the book is not told here as well. An id that is no longer in the book
// is ignored, which covers a button pressed on an old notice.
void TForm1::stopJob(int id)
{
    if (m_warningOpen && m_warningJob == id) return answerWarning(TCountDownDialog_Frm::mrNo);
    if (!m_book->find(id)) return;
    withdrawNotices();
    m_book->stop(id);
}

void TForm1::stopAllJobs()
{
    // done() only ends the dialog's event loop. FireJob, which waits in exec(), carries on after
    // this method has returned, when the book has already been emptied.
    if (m_warningOpen) answerWarning(TCountDownDialog_Frm::mrNo);
    withdrawNotices();
    // The watch has to go before showBook runs, which leaves the inputs and the status alone for
    // as long as a watch exists.
    m_inhibitorWatch.reset();
    m_book->stopAll();
    m_windowJob = 0;
    showBook();
}

// Gives exec() in FireJob its result. Without an open warning it does nothing, so an answer that
// arrives late from a notice has no effect on a later job.
void TForm1::answerWarning(TCountDownDialog_Frm::ModalResult answer)
{
    if (m_warningOpen) m_countDown->done(answer);
}

// Opens or locks the inputs as a whole. After opening, RefreshInputs has to follow: the list below
// enables File_Btn and Test_Btn whatever the action is, and RefreshInputs greys them again unless
// a program is to be run.
void TForm1::EnableInputs(bool enabled)
{
    if (Action_Cmbx->currentIndex() == RunAProgram) {
        File_Edt->setEnabled(enabled);
        Parameters_Edt->setEnabled(enabled);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{
             Action_Lbl,  File_Lbl,   Parameters_Lbl, Action_Cmbx,    File_Btn,         Test_Btn,      Hour_Edt,
             Min_Edt,     Hour_Ud,    Min_Ud,         OneTime_Rbtn,   CountDown_Rbtn,   CountDown_Edt, CountDown2_Lbl,
             Idle_Rbtn,   Idle_Edt,   Idle2_Lbl,      Date_Chbx,      ProgramEnds_Rbtn, Program_Edt,   Pick_Btn,
             Repeat_Cmbx, Quiet_Rbtn, QuietKind_Cmbx, QuietBelow_Lbl, QuietUnit_Lbl,    QuietFor_Lbl,  QuietMins_Lbl}) {
        w->setEnabled(enabled);
    }
    // These come after the general list because they take back part of what it opened: a threshold
    // that the kind does not have, a latest time that the moment does not take, or idle without a
    // source. applyIdleAvailability also reads the state of OneTime_Rbtn, which the list has just
    // set.
    enableQuietFields(enabled);
    enableLatest(enabled);
    if (enabled) applyIdleAvailability();
    Days_Btn->setEnabled(enabled);
    Date_Edt->setEnabled(enabled && Date_Chbx->isChecked());
}

void TForm1::ResetEditColors()
{
    for (QLineEdit *e : {File_Edt, Parameters_Edt, Hour_Edt, Min_Edt, CountDown_Edt, Idle_Edt, Program_Edt,
                         QuietBelow_Edt, QuietFor_Edt})
        setEditColor(e, false);
}

// Brings colours, enabled states and visible controls in line with the checked moment, the action
// and the repetition. It reads the controls and changes no value, so it can be called after any
// change, in any number.
void TForm1::RefreshInputs()
{
    ResetEditColors();
    switch (checkedMode()) {
    case Mode::OneTime:
        setEditColor(Hour_Edt, true);
        setEditColor(Min_Edt, true);
        break;
    case Mode::CountDown: setEditColor(CountDown_Edt, true); break;
    case Mode::Idle: setEditColor(Idle_Edt, true); break;
    case Mode::ProgramEnds: setEditColor(Program_Edt, true); break;
    case Mode::Quiet:
        // A kind without a threshold or without minutes has that field disabled, and a disabled
        // one keeps the grey of a field not in use.
        setEditColor(QuietBelow_Edt, QuietBelow_Edt->isEnabled());
        setEditColor(QuietFor_Edt, QuietFor_Edt->isEnabled());
        break;
    }
    // Inputs locked for an armed job stay so.
    const bool open = OneTime_Rbtn->isEnabled();
    // OneTime_Rbtn serves as the sign that the inputs are open: EnableInputs switches it, and no
    // other method here does. A button that can also be greyed for its own reasons, as Idle_Rbtn
    // can, would not do.
    SetFileInputsEnabled(open && Action_Cmbx->currentIndex() == RunAProgram);
    enableLatest(open);
    // The day belongs to the one-time row, and counts only when ticked; a repeating job has days instead.
    const int repeat = Repeat_Cmbx->currentIndex();
    Date_Chbx->setVisible(repeat == RepeatOnce);
    Date_Edt->setVisible(repeat == RepeatOnce);
    Days_Btn->setVisible(repeat == RepeatChosenDays);
    Date_Edt->setEnabled(Date_Chbx->isEnabled() && Date_Chbx->isChecked());
}

// The three fixed choices have constants of their own; chosen days are put together from the
// ticks. Monday and Wednesday give weekdayBit(1) | weekdayBit(3). With no tick the result equals
// kOnce, and only the list's index still tells the two apart, which Start_BtnClick uses.
Weekdays TForm1::chosenEvery() const
{
    switch (RepeatChoice(Repeat_Cmbx->currentIndex())) {
    case RepeatOnce: return kOnce;
    case RepeatEveryDay: return kEveryDay;
    case RepeatMondayToFriday: return kMondayToFriday;
    case RepeatChosenDays: break;
    }
    Weekdays days = kOnce;
    for (int day = 1; day <= 7; ++day)
        if (Day_Acts[day - 1]->isChecked()) days |= weekdayBit(day);
    return days;
}

// The reverse of chosenEvery. Sets that match no fixed choice count as chosen days. Under a fixed
// choice all ticks are cleared, so ticks from an earlier order do not turn up when the user
// changes to chosen days.
void TForm1::showEvery(Weekdays every)
{
    const RepeatChoice choice = every == kOnce             ? RepeatOnce
                                : every == kEveryDay       ? RepeatEveryDay
                                : every == kMondayToFriday ? RepeatMondayToFriday
                                                           : RepeatChosenDays;
    Repeat_Cmbx->setCurrentIndex(choice);
    for (int day = 1; day <= 7; ++day)
        Day_Acts[day - 1]->setChecked(choice == RepeatChosenDays && (every & weekdayBit(day)));
    showChosenDays();
    RefreshInputs();
}

void TForm1::setDayNames(const QLocale &locale)
{
    m_dayLocale = locale;
    // Tested because buildControls calls this method before it makes the book.
    if (m_book) m_book->setDayLocale(locale);
    for (int day = 1; day <= 7; ++day) Day_Acts[day - 1]->setText(locale.dayName(day, QLocale::LongFormat));
    showChosenDays();
}

// The button has room for short names only, so the full ones go into its tooltip. With no day
// ticked it shows a dash, and the tooltip asks for days with the words Start_BtnClick refuses
// with.
void TForm1::showChosenDays()
{
    QStringList shortNames, longNames;
    for (int day = 1; day <= 7; ++day) {
        if (!Day_Acts[day - 1]->isChecked()) continue;
        QString name = texts::shortDayName(m_dayLocale, day);
        // "Mo." and "lun." read as well without the dot, in less room.
        if (name.endsWith(QLatin1Char('.'))) name.chop(1);
        shortNames << name;
        longNames << m_dayLocale.dayName(day, QLocale::LongFormat);
    }
    const QString separator = texts::listSeparator(m_dayLocale);
    Days_Btn->setText(shortNames.isEmpty() ? QString(QChar(0x2014)) : shortNames.join(separator));
    Days_Btn->setToolTip(longNames.isEmpty() ? text("unit1.schoosedays") : longNames.join(separator));
    // Made from the tooltip, so it has to be set after it.
    Days_Btn->setAccessibleName(text("unit1.schosendays") + QStringLiteral(": ") + Days_Btn->toolTip());
}

void TForm1::enableLatest(bool enabled)
{
    // Only some moments take a latest time. A box greyed here keeps its tick, which is why
    // orderFromInputs asks takesLatest once more and does not trust the tick alone.
    Latest_Chbx->setEnabled(enabled && momentRow(checkedMode()).takesLatest);
    Latest_Edt->setEnabled(Latest_Chbx->isEnabled() && Latest_Chbx->isChecked());
}

void TForm1::SetFileInputsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{File_Edt, File_Btn, Parameters_Edt, Test_Btn})
        w->setEnabled(enabled);
}

// These four put a field's text through its rule and write the result back. 23 and 59 are the
// bounds of Hour_Ud and Min_Ud too and have to change together with them. setText does not raise
// textEdited, so a correction does not choose the field's moment.
void TForm1::CheckHour() { Hour_Edt->setText(checkTimeField(Hour_Edt->text(), schedule.lastHour, 23)); }
void TForm1::CheckMinute() { Min_Edt->setText(checkTimeField(Min_Edt->text(), schedule.lastMinute, 59)); }
void TForm1::CheckCountDown() { CountDown_Edt->setText(checkFreeField(CountDown_Edt->text(), schedule.lastCountDown)); }
void TForm1::CheckIdle() { Idle_Edt->setText(checkFreeField(Idle_Edt->text(), schedule.lastIdle)); }

// Entries are renamed in place and not built again, so selections, flags and ticks survive another
// call. The availability methods and showChosenDays are called along with it, because the reasons
// and names they put into tooltips are words as well.
void TForm1::ApplyMainWindowTexts()
{
    Action_Lbl->setText(text("unit1.saction"));
    File_Lbl->setText(text("unit1.sfile"));
    Parameters_Lbl->setText(text("unit1.sparameters"));
    Status_Lbl->setText(text("unit1.sready"));
    Main_Gbx->setTitle(text("unit1.smain"));
    Schedule_Rgp->setTitle(text("unit1.sschedule"));
    OneTime_Rbtn->setText(text("unit1.sonetime"));
    CountDown_Rbtn->setText(text("unit1.scountdown"));
    CountDown2_Lbl->setText(text("unit1.sminutes"));
    Idle_Rbtn->setText(text("unit1.swhenidle"));
    applyIdleAvailability();
    Idle2_Lbl->setText(text("unit1.sminutes"));
    File_Btn->setText(text("unit1.sselect"));
    Test_Btn->setText(text("unit1.srunnow"));
    Start_Btn->setText(text("unit1.sstartstop"));
    // A sign, so the status keeps its width; its words are its tooltip and its name.
    Add_Btn->setText(QStringLiteral("+"));
    Add_Btn->setToolTip(text("unit1.saddjob"));
    Add_Btn->setAccessibleName(text("unit1.saddjob"));
    Latest_Chbx->setText(text("unit1.slatest"));
    Latest_Edt->setAccessibleName(text("unit1.slatest"));
    applyJobListTexts();
    Settings_Btn->setText(text("unit1.ssettings"));
    for (const ActionRow &row : kActions)
        Action_Cmbx->setItemText(row.index, row.textId ? text(row.textId) : kSeparator);
    // What a screen reader says for the fields that have no caption of their own.
    m_tray->setTexts(text("unit1.sshow"), text("unit1.shide"), text("unit1.sstop"), text("unit1.squit"));
    Action_Cmbx->setAccessibleName(text("unit1.saction")); // a list's name would be its current entry
    applyAvailability();
    const QString separator = QStringLiteral(", ");
    const QString hour = text("unit1.sonetime") + separator + text("unit1.shour");
    const QString minute = text("unit1.sonetime") + separator + text("unit1.sminute");
    Hour_Edt->setAccessibleName(hour);
    Min_Edt->setAccessibleName(minute);
    Hour_Ud->setAccessibleNames(hour, text("unit1.sup"), text("unit1.sdown"));
    Min_Ud->setAccessibleNames(minute, text("unit1.sup"), text("unit1.sdown"));
    Date_Chbx->setText(text("unit1.sondate"));
    // In the order of RepeatChoice, which indexes this array in the loop below.
    const char *const repeatIds[] = {"unit1.sonce", "unit1.severydaychoice", "unit1.smondaytofriday",
                                     "unit1.schosendays"};
    for (int choice = RepeatOnce; choice <= RepeatChosenDays; ++choice)
        Repeat_Cmbx->setItemText(choice, text(repeatIds[choice]));
    Repeat_Cmbx->setAccessibleName(text("unit1.sonetime") + separator + text("unit1.srepeat"));
    Repeat_Cmbx->setToolTip(text("unit1.srepeat"));
    showChosenDays();
    ProgramEnds_Rbtn->setText(text("unit1.swhenprogramends"));
    Pick_Btn->setText(text("unit1.spick"));
    Program_Edt->setAccessibleName(text("unit1.swhenprogramends") + separator + text("unit1.sprogramtoend"));
    Program_Edt->setToolTip(text("unit1.sprogramtoend"));
    Date_Edt->setAccessibleName(text("unit1.sonetime") + separator + text("unit1.sondate"));
    CountDown_Edt->setAccessibleName(text("unit1.scountdown") + separator + text("unit1.sminutes"));
    Idle_Edt->setAccessibleName(text("unit1.swhenidle") + separator + text("unit1.sminutes"));
    Quiet_Rbtn->setText(text("unit1.swhenquiet"));
    for (const QuietRow &row : kQuietKinds) QuietKind_Cmbx->setItemText(int(row.kind), text(row.textId));
    QuietKind_Cmbx->setAccessibleName(text("unit1.swhenquiet"));
    QuietBelow_Lbl->setText(text("unit1.squietbelow"));
    QuietFor_Lbl->setText(text("unit1.squietfor"));
    QuietMins_Lbl->setText(text("unit1.sminutes"));
    QuietBelow_Edt->setAccessibleName(text("unit1.swhenquiet") + separator + text("unit1.squietbelow"));
    QuietFor_Edt->setAccessibleName(text("unit1.swhenquiet") + separator + text("unit1.squietfor") + separator
                                    + text("unit1.sminutes"));
    showBatteryAvailability();
}

// The starting values are written only when the kind changes or the threshold is empty, so
// choosing the same kind again keeps a threshold the user typed. showOrder relies on the order of
// things: it calls this first and then writes the job's own values over the defaults.
void TForm1::showQuietKind(platform::QuietKind kind)
{
    const QuietRow &row = quietRow(kind);
    QuietKind_Cmbx->setCurrentIndex(int(kind));
    // The network's threshold is a rate, the others' a share.
    QuietUnit_Lbl->setText(kind == platform::QuietKind::Network ? QStringLiteral("KiB/s") : QStringLiteral("%"));
    if (QuietBelow_Edt->text().isEmpty() || m_quietKindShown != kind) {
        QuietBelow_Edt->setText(row.maxBelow > 0 ? QString::number(row.defaultBelow) : QString());
        QuietFor_Edt->setText(row.defaultMinutes > 0 ? QString::number(row.defaultMinutes) : QString());
    }
    m_quietKindShown = kind;
    enableQuietFields(OneTime_Rbtn->isEnabled());
}

// In a row, a maxBelow of 0 marks a kind without a threshold and a defaultMinutes of 0 one without
// minutes. The caller's wish and the row both have to allow a field.
void TForm1::enableQuietFields(bool enabled)
{
    // A kind's threshold or minutes that it does not have stay greyed.
    const QuietRow &quiet = kQuietKinds[QuietKind_Cmbx->currentIndex()];
    for (QWidget *w : std::initializer_list<QWidget *>{QuietBelow_Edt, QuietBelow_Lbl, QuietUnit_Lbl})
        w->setEnabled(enabled && quiet.maxBelow > 0);
    for (QWidget *w : std::initializer_list<QWidget *>{QuietFor_Edt, QuietFor_Lbl, QuietMins_Lbl})
        w->setEnabled(enabled && quiet.defaultMinutes > 0);
}

void TForm1::askForBattery()
{
    if (m_hasBattery) return;
    // The answer comes through the callback, possibly after this method has returned, so the list
    // is brought up to date there. Once a battery has been reported, the test above keeps the
    // question from being asked again.
    platform::askForBattery(this, [this](bool present) {
        m_hasBattery = present;
        showBatteryAvailability();
    });
}

void TForm1::showBatteryAvailability()
{
    auto *model = qobject_cast<QStandardItemModel *>(QuietKind_Cmbx->model());
    if (!model) return;
    // The first reason that holds is the one told: a kind that cannot be watched is greyed for
    // that, battery or not. A row without a reason is enabled again and loses its tip, so the
    // method can run after each new answer.
    for (const QuietRow &row : kQuietKinds) {
        QStandardItem *item = model->item(int(row.kind));
        QString reason;
        if (!platform::canWatch(row.kind)) reason = text("unit1.squietcannotwatch");
        else if (row.kind == platform::QuietKind::Battery && m_hasBattery == false) reason = text("unit1.snobattery");
        item->setEnabled(reason.isEmpty());
        item->setToolTip(reason);
    }
}

QRadioButton *TForm1::modeButton(Mode mode) const
{
    switch (mode) {
    case Mode::OneTime: return OneTime_Rbtn;
    case Mode::CountDown: return CountDown_Rbtn;
    case Mode::Idle: return Idle_Rbtn;
    case Mode::ProgramEnds: return ProgramEnds_Rbtn;
    case Mode::Quiet: return Quiet_Rbtn;
    }
    return OneTime_Rbtn;
}

// The buttons share one parent, so Qt keeps no more than one of them checked. The last line covers
// the case of none.
Mode TForm1::checkedMode() const
{
    for (const MomentRow &row : kMoments)
        if (modeButton(row.mode)->isChecked()) return row.mode;
    return Mode::OneTime;
}

// setCurrentIndex does not raise activated, so Action_CmbxChange does not run and the stored
// action has to be set here too. The index must be a real entry: -1, for no selection, would be
// stored as 255.
void TForm1::selectAction(int index)
{
    Action_Cmbx->setCurrentIndex(index);
    schedule.selectedAction = static_cast<quint8>(index);
}

// Handles an order that does not come from the user's clicks, in one of three ways: armed beside
// the inputs' job, only shown in the inputs, or shown and armed in place of the inputs' job. It
// returns the text of the refusal, or nothing when the order was taken.
std::optional<QString> TForm1::applyJobOrder(const JobOrder &job, RefusalTo refusalTo)
{
    m_refusal.reset();
    m_refusalTo = refusalTo;
    // refusalTo holds for this one order. The guard puts it back on every return, so a later
    // refusal after a press of Start appears in a box again.
    const auto restore = qScopeGuard([this] { m_refusalTo = RefusalTo::Box; });
    if (job.beside) {
        if (const JobBook::Added added = m_book->add(job); added.refusal) refuseStart(*added.refusal);
        return m_refusal;
    }
    // The inputs show the new job: the one they showed goes on among the others.
    if (!job.start) m_windowJob = 0;
    showOrder(job);
    if (!job.start) {
        // The inputs have no field for an order's own warning, so it is kept aside;
        // orderFromInputs adds it when the user presses Start, and armedFromInputs clears it.
        m_orderWarning = {job.warn,
                          job.warnSeconds ? std::optional<QString>(QString::number(*job.warnSeconds)) : std::nullopt};
        showBook();
        return m_refusal;
    }
    // The newest order takes the place of the inputs' job once it is armed itself: a refused one
    // leaves that job as it was.
    m_arming = true;
    // The second argument names the job whose place is to be taken. The book may report a change
    // from inside add, when m_windowJob does not hold the new id yet; m_arming keeps showBook from
    // drawing that in-between state.
    const JobBook::Added added = m_book->add(job, m_windowJob);
    m_arming = false;
    if (added.refusal) {
        // The inputs already show the refused order by now, so the job that goes on is written
        // back into them. Where there was none, the refused order stays to be corrected.
        if (const BookedJob *kept = m_book->find(m_windowJob)) showOrder(kept->order());
        refuseStart(*added.refusal);
        return m_refusal;
    }
    armedFromInputs(added.id, job.mode);
    return m_refusal;
}

// The last step of both ways of arming, to be called only with an id the book has just given.
// m_windowJob has to be set before showBook, which would otherwise treat the inputs as free and
// leave them open.
void TForm1::armedFromInputs(int id, Mode mode)
{
    m_windowJob = id;
    m_orderWarning = {};
    schedule.scheduleType = QString::fromLatin1(momentRow(mode).scheduleType);
    CheckHour();
    CheckMinute();
    CheckCountDown();
    CheckIdle();
    Start_Btn->setEnabled(true);
    showBook();
}

// Writes an order into the controls; orderFromInputs is its counterpart, and a new field of
// JobOrder that has a control belongs in both. File and parameters that the order does not carry
// leave the fields as they are, so an order to shut down does not wipe the program typed earlier.
void TForm1::showOrder(const JobOrder &job)
{
    selectAction(job.actionIndex);
    if (job.file) File_Edt->setText(*job.file);
    if (job.parameters) Parameters_Edt->setText(*job.parameters);
    modeButton(job.mode)->setChecked(true);
    switch (job.mode) {
    case Mode::OneTime:
        Hour_Edt->setText(job.hour);
        Min_Edt->setText(job.minute);
        CheckHour();
        CheckMinute();
        Date_Chbx->setChecked(job.date.has_value());
        if (job.date) Date_Edt->setDate(*job.date);
        showEvery(job.every);
        break;
    case Mode::CountDown:
        CountDown_Edt->setText(job.minutes);
        CheckCountDown();
        break;
    case Mode::Idle:
        Idle_Edt->setText(job.minutes);
        CheckIdle();
        break;
    case Mode::ProgramEnds: Program_Edt->setText(job.program); break;
    case Mode::Quiet:
        showQuietKind(job.quietKind);
        QuietBelow_Edt->setText(job.quietBelow);
        QuietFor_Edt->setText(job.quietMinutes);
        break;
    }
    Latest_Chbx->setChecked(job.latest.has_value());
    if (job.latest) Latest_Edt->setTime(*job.latest);
    RefreshInputs();
}

JobOrder TForm1::orderFromInputs() const
{
    JobOrder order;
    order.actionIndex = Action_Cmbx->currentIndex();
    // Only this action carries the two texts. For any other they stay unset, and showOrder then
    // leaves the fields alone.
    if (order.actionIndex == RunAProgram) {
        order.file = File_Edt->text();
        order.parameters = Parameters_Edt->text();
    }
    order.mode = checkedMode();
    // The checked moment's own fields, as showOrder fills them.
    switch (order.mode) {
    case Mode::OneTime:
        order.hour = Hour_Edt->text();
        order.minute = Min_Edt->text();
        order.every = chosenEvery();
        if (Date_Chbx->isChecked()) order.date = Date_Edt->date();
        break;
    case Mode::CountDown: order.minutes = CountDown_Edt->text(); break;
    case Mode::Idle: order.minutes = Idle_Edt->text(); break;
    case Mode::ProgramEnds: order.program = Program_Edt->text(); break;
    case Mode::Quiet:
        order.quietKind = kQuietKinds[QuietKind_Cmbx->currentIndex()].kind;
        order.quietBelow = QuietBelow_Edt->text();
        order.quietMinutes = QuietFor_Edt->text();
        break;
    }
    // The time is built again from hour and minute because the field shows no seconds: 01:00:30,
    // set from an order, would otherwise be armed with 30 seconds that the user cannot see.
    if (momentRow(order.mode).takesLatest && Latest_Chbx->isChecked())
        order.latest = QTime(Latest_Edt->time().hour(), Latest_Edt->time().minute());
    order.warn = m_orderWarning.warn;
    if (m_orderWarning.timeOut) order.warnSeconds = m_orderWarning.timeOut->toInt();
    return order;
}

// Each session action is asked about on its own, and each answer is applied as it comes, in
// whatever order. The window may be gone by then, hence the guarded pointer. Until its answer is
// there an action counts as available.
void TForm1::askAvailability()
{
    m_idleSourceAsked = true;
    applyIdleAvailability();
    for (const platform::SessionAction action : sessionActionsInUse()) {
        m_services.sessionControl->queryAvailability(
            action, [window = QPointer<TForm1>(this), action](platform::Availability answer) {
                if (!window) return;
                window->m_availability[action] = answer;
                window->applyAvailability();
            });
    }
}

// Gives a reason only for a known no. An action without a session request, one not answered for
// yet, and one that needs a challenge all return nothing and can still be started.
std::optional<QString> TForm1::unavailableReason(int index) const
{
    const ActionRow *row = actionRow(index);
    if (!row || !row->session) return std::nullopt;
    const auto known = m_availability.find(*row->session);
    if (known == m_availability.cend()) return std::nullopt;
    if (known->second == platform::Availability::NotSupported) return text("unit1.snotsupported");
    if (known->second == platform::Availability::No) return text("unit1.snotpermitted");
    return std::nullopt;
}

std::optional<QString> TForm1::idleUnavailableReason()
{
    // This looks at the source, so applyIdleAvailability may act from now on.
    m_idleSourceAsked = true;
    if (m_services.sessionIdle && m_services.sessionIdle->source() != platform::IdleSource::Unavailable)
        return std::nullopt;
    return text("unit1.snoidlesource");
}

void TForm1::applyIdleAvailability()
{
    // Until somebody has asked for the source this does nothing, so the first run of the texts,
    // while the window is being built, does not touch it.
    if (!m_idleSourceAsked) return;
    const std::optional<QString> reason = idleUnavailableReason();
    const QString tip = reason ? fillTemplate(text("unit1.snotavailable"), *reason, QString()) : QString();
    // The other moments' rows tell whether the inputs are open at all.
    const bool inputs = OneTime_Rbtn->isEnabled();
    for (QWidget *w : std::initializer_list<QWidget *>{Idle_Rbtn, Idle_Edt, Idle2_Lbl}) {
        // Both conditions are needed: locked inputs must not be opened by a source that works, nor
        // may unlocking open the idle row without a source.
        w->setEnabled(inputs && !reason);
        w->setToolTip(tip);
    }
}

void TForm1::applyAvailability()
{
    auto *model = qobject_cast<QStandardItemModel *>(Action_Cmbx->model());
    if (!model) return;
    for (const ActionRow &row : kActions) {
        QStandardItem *item = model->item(row.index);
        // Separators and the run-a-program row have no availability. A System row is required to
        // name a session action, which is dereferenced below.
        if (!item || row.kind != ActionKind::System) continue;
        const std::optional<QString> reason = unavailableReason(row.index);
        // A stored action stays selected even when greyed out: Start then says why it refuses.
        item->setEnabled(!reason);
        const auto known = m_availability.find(*row.session);
        const bool challenge = known != m_availability.cend() && known->second == platform::Availability::Challenge;
        item->setToolTip(reason      ? fillTemplate(text("unit1.snotavailable"), *reason, QString())
                         : challenge ? text("unit1.schallenge")
                                     : QString());
    }
}

// One way out for every refused start. The message is kept for applyJobOrder to return, and goes
// to a box, to a box and standard error, or to the caller alone. The button is enabled again
// because Start_BtnClick disables it before it tries.
void TForm1::refuseStart(const QString &message)
{
    m_refusal = message;
    if (m_refusalTo == RefusalTo::BoxAndStandardError)
        std::fprintf(stderr, "quorvane: %s\n", message.toLocal8Bit().constData());
    if (m_refusalTo != RefusalTo::Caller) m_boxes.showPlain(this, message);
    Start_Btn->setEnabled(true);
    RefreshInputs();
}

// One button for both directions: it answers an open warning, else stops what the inputs show or
// wait for, else arms what they say. The tray's stop entry uses it too, after making sure that it
// will not arm.
void TForm1::Start_BtnClick()
{
    // Stopping the job whose warning is open is answering it No.
    if (m_warningOpen) return answerWarning(TCountDownDialog_Frm::mrNo);
    if (m_settings && m_settings->preferences.rememberInputs) SaveXML();
    // Disabling the button moves the focus away; it comes back, so the next Space stops what this one armed.
    const auto keepFocus = qScopeGuard([this, hadFocus = Start_Btn->hasFocus()] {
        if (hadFocus && Start_Btn->isEnabled()) Start_Btn->setFocus();
    });
    // Off while the press is dealt with, so a second press cannot come in between, for instance
    // while a box is open. The stop branch, refuseStart and armedFromInputs each enable it again;
    // a new way out of this method has to do the same.
    Start_Btn->setEnabled(false);

    if (m_book->find(m_windowJob) || m_inhibitorWatch) {
        withdrawNotices();
        // When the inputs show a job and a lock is waited for as well, one press ends the job and
        // the next one the waiting.
        if (m_book->find(m_windowJob)) m_book->stop(m_windowJob);
        else m_inhibitorWatch.reset();
        m_windowJob = 0;
        Start_Btn->setEnabled(true);
        showBook();
        return;
    }

    const JobOrder order = orderFromInputs();
    // Without any day ticked, every equals kOnce, and the book would see an order for a single run
    // although the user asked for a repeating one. Only the list's index shows the difference.
    if (order.mode == Mode::OneTime && Repeat_Cmbx->currentIndex() == RepeatChosenDays && order.every == kOnce)
        return refuseStart(text("unit1.schoosedays"));
    m_arming = true;
    const JobBook::Added added = m_book->add(order);
    m_arming = false;
    if (added.refusal) {
        if (order.mode == Mode::Idle) applyIdleAvailability();
        // A refusal is only a text, so the missing battery is recognised by its words. This holds
        // as long as the book takes them from the same text id.
        if (*added.refusal == text("unit1.snobattery")) {
            m_hasBattery = false;
            showBatteryAvailability();
        }
        return refuseStart(*added.refusal);
    }
    armedFromInputs(added.id, order.mode);
}

void TForm1::Add_BtnClick()
{
    // The armed job goes on in the list; the inputs are free for the next one.
    m_windowJob = 0;
    // With no job of its own the window unlocks the inputs, sets the status back to ready, hides
    // this button and lists the job that goes on. The field texts stay as a start for the next
    // order.
    showBook();
    Action_Cmbx->setFocus();
}

// Carries a due job through its warning to its action. Whichever way it returns, the guard below
// reports back to the book, which decides there whether the job ends, repeats or is put off.
void TForm1::FireJob(int id)
{
    const BookedJob *job = m_book->find(id);
    if (!job) return;
    // Copies: the job may be stopped while its warning is open.
    const JobOrder order = job->order();
    const QString status = m_book->statusText(*job);
    const QString dialog = m_book->dialogText(*job);
    // A clock time caught up late (after a sleep, or at a start after it) never runs unseen: it warns
    // whatever the job or the settings say, for the job's own seconds or the settings'.
    const bool warns = jobWarns(&order) || job->late();
    const QString timeOut = jobWarnTimeOut(&order);
    // Done holds for every return before the dialog as well; only the dialog's result can change
    // it.
    JobBook::Answer answer = JobBook::Answer::Done;
    // Holds the answer by reference, so it reports the value set last. It runs after ApplyCommand,
    // so the book hears of the end only once the action has been asked for.
    const auto answered = qScopeGuard([this, id, &answer] {
        m_warningOpen = false;
        m_warningJob = 0;
        m_book->answered(id, answer, laterMinutes());
        showBook();
    });
    withdrawNotices();
    if (!warns || !m_countDown) {
        ApplyCommand(order);
        return;
    }
    // A job's own seconds were a number to begin with, but the settings keep theirs as text, which
    // may be anything. A text that is no whole number ends in an error box, and the action does
    // not run.
    bool whole = false;
    timeOut.toInt(&whole);
    if (!whole) {
        m_boxes.showError(this, text("unit1.swarntimeoutinvalid") + QLatin1Char('"') + timeOut + QLatin1Char('"'));
        RefreshInputs();
        return;
    }
    schedule.dialogText = dialog;
    PrepareWarning();
    // Has to follow PrepareWarning, which puts in the time from the settings: a job with its own
    // 30 seconds would otherwise count down the general time.
    m_countDown->timeOutText = timeOut;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // Set before the notice goes out and the dialog opens: answerWarning, stopJob and the time
    // left all go by these two, and an answer that came before them would be dropped.
    m_warningOpen = true;
    m_warningJob = id;
    // Still the armed job while its warning is open: --status tells it, --cancel answers No.
    Status_Lbl->setText(status);
    m_statusIsJob = true;
    UpdateTray();
    presentWarning(dialog);
    // exec() runs an event loop of its own, in which ticks, stop requests and changes of the book
    // go on. The job may be gone when it returns, so from here on only the copies made above may
    // be used, not the pointer.
    const int result = m_countDown->exec();
    // Cleared before the action runs. The action may open a box, and a press of Start or a stop
    // request meanwhile must not be taken for an answer to a dialog that has already closed.
    m_warningOpen = false;
    withdrawNotices();
    if (result == TCountDownDialog_Frm::mrYes) ApplyCommand(order);
    else RefreshInputs();
    // Everything other than Yes and Later counts as No, so closing the dialog in some other way
    // does not run the action.
    answer = result == TCountDownDialog_Frm::mrRetry ? JobBook::Answer::Later
             : result == TCountDownDialog_Frm::mrYes ? JobBook::Answer::Done
                                                     : JobBook::Answer::No;
}

int TForm1::laterMinutes() const
{
    return m_settings ? m_settings->preferences.laterMinutes : settingsfile::kLaterMinutes;
}

void TForm1::presentWarning(const QString &dialogText)
{
    // A window that comes up on its own may stay behind or unfocused (Wayland leaves focus to what
    // the user chose): tied to the main window where that is shown, and told as a notice with the
    // same buttons, it still reaches the user before its action runs.
    if (isVisible() && windowHandle()) {
        // Asking for the id makes Qt create the native window now; before it is first shown,
        // windowHandle() would still be null and the dialog could not be tied to the main window.
        m_countDown->winId();
        if (QWindow *dialog = m_countDown->windowHandle()) dialog->setTransientParent(windowHandle());
    }
    if (!m_services.notify) return;
    // Makes a callback for each button. The notice can outlive both the warning and the window:
    // the guarded pointer covers the window, and answerWarning ignores an answer when no warning
    // is open.
    const auto answerWith = [window = QPointer<TForm1>(this)](TCountDownDialog_Frm::ModalResult answer) {
        return [window, answer] {
            if (window) window->answerWarning(answer);
        };
    };
    m_services.notify(QStringLiteral("quorvane"), dialogText,
                      {{text("unit1.sstop"), answerWith(TCountDownDialog_Frm::mrNo)},
                       {text("unit1.slater"), answerWith(TCountDownDialog_Frm::mrRetry)}});
}

void TForm1::withdrawNotices()
{
    if (m_services.withdrawNotices) m_services.withdrawNotices();
}

// The nearest word wins: the job given, else the job in the inputs, else an order shown but not
// started, and last the setting. A job that says no is not warned about even when the setting says
// yes. Without a settings window the last step gives no.
bool TForm1::jobWarns(const JobOrder *job) const
{
    const BookedJob *shown = m_book->find(m_windowJob);
    if (!job && shown) job = &shown->order();
    const std::optional<bool> own = job ? job->warn : m_orderWarning.warn;
    return own.value_or(m_settings && m_settings->preferences.warn);
}

// Goes by the same order as jobWarns. A job with 30 seconds gives "30"; one without seconds of its
// own gets the settings' text, and not what was kept aside for an order shown but not started.
QString TForm1::jobWarnTimeOut(const JobOrder *job) const
{
    const BookedJob *shown = m_book->find(m_windowJob);
    if (!job && shown) job = &shown->order();
    std::optional<QString> own = m_orderWarning.timeOut;
    if (job) own = job->warnSeconds ? std::optional<QString>(QString::number(*job->warnSeconds)) : std::nullopt;
    return own.value_or(schedule.warnTimeOut);
}

void TForm1::PrepareWarning()
{
    // Filled in before every warning and not once, so the captions follow a change of language.
    m_countDown->descriptionText = text("unit1.sdoyouwanttoexecute");
    m_countDown->actionText = schedule.dialogText;
    m_countDown->timeOutText = schedule.warnTimeOut;
    m_countDown->yesCaption = text("settings.syes");
    m_countDown->noCaption = text("settings.sno");
    m_countDown->laterCaption = text("unit1.slater");
}

void TForm1::ApplyCommand() { ApplyCommand(orderFromInputs()); }

void TForm1::ApplyCommand(const JobOrder &job)
{
    const int index = job.actionIndex;
    if (isSeparator(index)) return;
    if (index == RunAProgram) RunShellExecute(job.file.value_or(QString()), job.parameters.value_or(QString()), 1);
    else if (isSystemAction(index)) ExitWin(exitFlagsFor(index));
    RefreshInputs();
}

void TForm1::RunShellExecute(const QString &file, const QString &parameters, int /*showCommand*/)
{
    // One pair of surrounding quotes is taken off, so "/opt/my app/run" in quotes becomes the bare
    // path. The length test is for a text that is a single quote mark: it both starts and ends
    // with one and has to stay as it is. The program starts in the folder of its own file.
    QString path = file;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    const QString workingDir = workingFolderOf(path, platform::kPathDelimiters);
    if (const platform::Result opened = platform::shellOpen(path, parameters, workingDir); !opened.ok())
        m_boxes.showError(this, texts::errorMessage("unit1.srunshellexecuteerror", opened.error));
}

// True means that the request was sent, not that it was carried out: a refusal arrives later in
// the callback. Flags that no action has are shown in hexadecimal, so 18 appears as 0x12.
bool TForm1::ExitWin(quint32 flags)
{
    const std::optional<SessionRequest> known = sessionRequestFor(flags);
    if (!known) {
        m_boxes.showError(this, texts::errorMessage("unit1.serrorexitwin", QStringLiteral("0x%1").arg(flags, 0, 16)));
        return false;
    }
    const SessionRequest request = *known;
    // The window never waits for the session service: its answer comes through the event loop, and a
    // refusal is shown like an unreachable service.
    try {
        // The callback carries its own copies of all it needs, because it runs after this method
        // has returned. The catch below is for a request that fails in the call itself.
        m_services.sessionControl->request(
            request.action, request.force,
            [window = QPointer<TForm1>(this), flags, lock = request.action == platform::SessionAction::Lock,
             mayBeCancelled = request.endsSession && !request.force](const platform::Result &answer) {
                if (!window) return;
                if (!answer.ok()) return window->requestRefused(flags, answer.error);
                // Asked, not done: programs may object to a normal end, and the user may stay. Still
                // running a while later, it did not happen.
                if (mayBeCancelled)
                    QTimer::singleShot(window->m_services.sessionEndGraceMs, window, [window, flags] {
                        // The window is not tested here because it is the timer's context: when it
                        // goes, the shot is dropped.
                        const QString cancelled =
                            fillTemplate(text("unit1.ssessionendcancelled"), actionNameFor(flags), QString());
                        window->Status_Lbl->setText(cancelled);
                        window->tellInPassing(cancelled);
                    });
                // Taken is not done: logind takes Lock even where no screen locker listens.
                if (lock)
                    window->m_services.sessionControl->confirmLocked([window](bool locked) {
                        if (!window || locked) return;
                        window->Status_Lbl->setText(text("unit1.snotlocked"));
                        window->tellInPassing(text("unit1.snotlocked"));
                    });
            });
    } catch (const std::exception &e) {
        m_boxes.showError(this, texts::errorMessage("unit1.serrorexitwin", QString::fromLocal8Bit(e.what())));
        return false;
    }
    if (request.endsSession) CloseHandler();
    return true;
}

void TForm1::requestRefused(quint32 flags, const QString &why)
{
    // Only flags a row has were sent.
    const SessionRequest request = *sessionRequestFor(flags);
    const QString problem = refusedActionMessage(flags, why);
    // Only a normal request respects other programs' locks, and a job armed meanwhile comes first.
    if (request.force || isArmed()) return m_boxes.showError(this, problem);
    m_services.sessionControl->blockingInhibitors(
        request.action, [window = QPointer<TForm1>(this), flags, problem](const QList<platform::Inhibitor> &blocking) {
            if (!window) return;
            // Time has passed since the question was put, so the armed state is looked at again. A
            // list without locks means that something else caused the refusal, and waiting would
            // not help.
            if (blocking.isEmpty() || window->isArmed()) return window->m_boxes.showError(window, problem);
            const QString locks = locksText(blocking, QStringLiteral("\n"), LockWords::Whole);
            const QString question = problem + QStringLiteral("\n\n")
                                     + fillTemplate(text("unit1.sheldbackby"), locks, QString())
                                     + QStringLiteral("\n\n") + text("unit1.swaitforrelease");
            // The box runs an event loop, so after it both things may have changed: the window may
            // be gone, hence the second test of the pointer, or a job may have been armed, which
            // then goes first.
            if (window->m_boxes.askError(window, question, text("unit1.swait"), text("unit1.scancel")) && window
                && !window->isArmed())
                window->waitForRelease(flags, blocking);
        });
}

void TForm1::waitForRelease(quint32 flags, const QList<platform::Inhibitor> &blocking)
{
    const platform::SessionAction action = sessionRequestFor(flags)->action;
    // The watch is made and connected before the locks are asked for once more below. The other
    // way round, a lock released between the two steps would go unnoticed and the waiting would
    // not end.
    m_inhibitorWatch = m_services.sessionControl->watchInhibitors(action);
    connect(m_inhibitorWatch.get(), &platform::InhibitorWatch::changed, this, &TForm1::inhibitorsChanged);
    m_waitingFlags = flags;
    Status_Lbl->setText(fillTemplate(text("unit1.sactionwaitsstatus"), actionNameFor(flags), QString()));
    EnableInputs(false);
    // The caller has made sure that this list is not empty, so the call only fills in who holds
    // the lock and starts the tray's tick.
    inhibitorsChanged(blocking);
    // The locks may have gone between the question and the watch's start.
    m_services.sessionControl->blockingInhibitors(
        action, [window = QPointer<TForm1>(this),
                 watch = QPointer<QObject>(m_inhibitorWatch.get())](const QList<platform::Inhibitor> &now) {
            // The pointer belongs to the watch this question was put for. If the user has stopped
            // waiting, or a later wait has a watch of its own, it is null and the answer is
            // ignored.
            if (window && watch) window->inhibitorsChanged(now);
        });
}

void TForm1::inhibitorsChanged(const QList<platform::Inhibitor> &blocking)
{
    if (!m_inhibitorWatch) return;
    // While any lock is left only the names change. Once the list is empty the waiting ends and
    // the request is sent again.
    if (!blocking.isEmpty()) {
        m_heldBackBy = locksText(blocking, QStringLiteral(", "), LockWords::Who);
        UpdateTray();
        return;
    }
    // Raised by the watch itself: it goes once its signal has returned.
    m_inhibitorWatch.release()->deleteLater();
    Status_Lbl->setText(text("unit1.sready"));
    EnableInputs(true);
    RefreshInputs();
    UpdateTray();
    // Comes last, when the watch has been let go and isArmed no longer counts it. If the request
    // is refused again, requestRefused can then offer to wait once more.
    ExitWin(m_waitingFlags);
}

void TForm1::ensureTrayIcon()
{
    // Made when first needed: a run that never arms a job never touches the tray.
    if (m_trayIconSet) return;
    // A hidden start comes here before the window icon's turn.
    useAppIcon();
    if (m_services.trayIcon) m_tray->setIcon(m_services.trayIcon(windowIcon()));
    m_trayIconSet = true;
}

// The tray shows while something is armed and also while the window is kept there, as a hidden
// window without an icon could not be reached. The timer runs for an armed state only.
void TForm1::UpdateTray()
{
    const bool armed = isArmed();
    if (armed || m_keptInTray) ensureTrayIcon();
    m_tray->setArmed(armed || m_keptInTray);
    if (!armed) {
        Tray_Tmr->stop();
        m_tray->offerToolTip(Status_Lbl->text());
        TimeLeft_Lbl->clear();
        return;
    }
    if (!Tray_Tmr->isActive()) Tray_Tmr->start();
    // Called directly so that the time appears at once and not a second later. The two methods
    // call each other without going round: this one does it only when armed, and Tray_TmrTimer
    // comes back here only when not.
    Tray_TmrTimer();
}

void TForm1::resumeArmedJob()
{
    const JobBook::Resumed resumed = m_book->resume();
    // Told once, in the status and a notice: what did not run, or why it cannot be armed again.
    for (const QString &message : resumed.told) {
        Status_Lbl->setText(message);
        // Tells showBook, at the end of this method, that the status holds a message and not a
        // job's text. It then leaves the message in place unless a resumed job is shown.
        m_statusIsJob = false;
        tellInPassing(message);
    }
    // A single job kept is the one the inputs showed.
    if (m_book->count() == 1 && !m_book->find(m_windowJob)) {
        m_windowJob = m_book->ids().constFirst();
        showOrder(m_book->find(m_windowJob)->order());
    }
    // What it will start is said, not only shown in a window that may be hidden.
    for (const int id : resumed.runs) {
        const BookedJob *job = m_book->find(id);
        if (!job) continue;
        const QString file = job->order().file.value_or(QString());
        const QString parameters = job->order().parameters.value_or(QString());
        tellInPassing(fillTemplate(text("unit1.srearmedrun"),
                                   parameters.isEmpty() ? file : file + QLatin1Char(' ') + parameters, QString()));
    }
    showBook();
}

// A wait for a lock comes first and has no known end, then the countdown of an open warning, and
// last the time of the inputs' job.
qint64 TForm1::secondsLeft() const
{
    // No clock says when a lock goes: never "a minute before".
    if (m_inhibitorWatch) return kUnknownSecondsLeft;
    if (m_warningOpen) return m_countDown->secondsLeft;
    const BookedJob *job = m_book->find(m_windowJob);
    return job ? m_book->secondsLeft(*job) : kUnknownSecondsLeft;
}

// A single job that the inputs show is told as in the window, status above time left. Otherwise
// each job gets a line, so three jobs make three lines.
QString TForm1::trayToolTip() const
{
    const BookedJob *shown = m_book->find(m_windowJob);
    if (m_inhibitorWatch || (shown && m_book->count() == 1) || !m_book->isArmed())
        return Status_Lbl->text() + QLatin1Char('\n') + timeLeftLine();
    // Several, or one the inputs do not show: each on a line of its own.
    QStringList lines;
    for (const int id : m_book->ids()) {
        const BookedJob *job = m_book->find(id);
        lines << m_book->jobText(*job) + QStringLiteral(": ") + jobTimeLeft(*job);
    }
    return lines.join(QLatin1Char('\n'));
}

QString TForm1::timeLeftLine() const
{
    if (!isArmed()) return {};
    if (m_inhibitorWatch) return fillTemplate(text("unit1.sheldbackby"), m_heldBackBy, QString());
    // While a warning is open its job is the one told, even if the inputs show another.
    if (const BookedJob *job = m_book->find(m_warningOpen ? m_warningJob : m_windowJob)) return jobTimeLeft(*job);
    return {};
}

QString TForm1::jobTimeLeft(const BookedJob &job) const
{
    if (m_warningOpen && m_warningJob == job.id())
        return fillTemplate(text("unit1.stimeleft"), formatTimeLeft(m_countDown->secondsLeft), QString());
    return m_book->timeLeftText(job);
}

void TForm1::Tray_TmrTimer()
{
    // The last job may have gone since the tick before; UpdateTray then stops the timer and clears
    // the line.
    if (!isArmed()) return UpdateTray();
    m_tray->offerToolTip(trayToolTip());
    TimeLeft_Lbl->setText(timeLeftLine());
    refreshJobListTimes();
    // The open warning is the notice.
    if (m_warningOpen) return;
    for (const int id : m_book->ids()) {
        const BookedJob *job = m_book->find(id);
        if (!job || job->state() != BookedJob::State::Armed) continue;
        // A repeating job's next occurrence moves on when one was missed; what was missed is told once.
        if (job->engine().repeats()) {
            if (id == m_windowJob && !m_inhibitorWatch) Status_Lbl->setText(m_book->statusText(*job));
            if (!m_book->newlyMissed(id).isEmpty()) tellInPassing(m_book->statusText(*job));
        }
        // A minute before every job, told once as it comes near.
        if (!m_book->takeOneMinuteNotice(id)) continue;
        // The 30 seconds added below round to the nearest minute. A job due at 14:30:00 and looked
        // at just after 14:29:00 has 59 whole seconds left, which leads to 14:29:59. With 30 more
        // it is 14:30:29, which reads 14:30; without them it would read 14:29. max() keeps a
        // negative rest from moving the time back.
        const qint64 left = m_book->secondsLeft(*job);
        // To the nearest minute: the time left is whole seconds, cut down.
        const QTime at = m_clock.timeOfDay().addSecs(static_cast<int>(std::max<qint64>(0, left)) + 30);
        const QString body =
            fillTemplate(text("unit1.soneminuteleft"), m_book->actionShown(*job), formatHourMinute(at));
        // Its buttons act on this job only.
        const auto window = QPointer<TForm1>(this);
        // The callbacks hold the job's id and not a pointer, since the job may have ended by the
        // time the user presses a button.
        if (m_services.notify) {
            m_services.notify(QStringLiteral("quorvane"), body,
                              {{text("unit1.sstop"),
                                [window, id] {
                                    if (window) window->stopJob(id);
                                }},
                               {text("unit1.slater"), [window, id] {
                                    if (window) window->m_book->putOff(id, window->laterMinutes());
                                }}});
        } else {
            // A balloon has no buttons: clicked, it brings up the window, whose Stop is one press away.
            m_tray->showMessage(QStringLiteral("quorvane"), body, [window] {
                if (window) window->showFromTray();
            });
        }
    }
}

// Draws the whole window state from the book and is the place to call after any change to
// m_windowJob or the jobs. It can run at any time: an open warning and a wait for a lock keep
// their own status text, and the wait also keeps its locked inputs.
void TForm1::showBook()
{
    // A job the inputs arm is theirs once the book has it: shown then, not before.
    if (m_arming) return;
    const BookedJob *shown = m_book->find(m_windowJob);
    // The job has ended or was stopped from elsewhere, such as the list or a notice; an id left
    // behind would make later tests look for a job that is not there.
    if (!shown) m_windowJob = 0;
    // The inputs show their job locked, as armed; open again while its warning asks.
    const bool locked = shown && shown->state() != BookedJob::State::Current;
    if (shown && !m_warningOpen && !m_inhibitorWatch) {
        Status_Lbl->setText(m_book->statusText(*shown));
        schedule.dialogText = m_book->dialogText(*shown);
        m_statusIsJob = true;
    } else if (!m_warningOpen && !m_inhibitorWatch && std::exchange(m_statusIsJob, false)) {
        // Only a status that told of a job is reset. Messages such as a cancelled end of the
        // session stay to be read, and the flag is cleared so that this happens once.
        Status_Lbl->setText(text("unit1.sready"));
    }
    if (!m_inhibitorWatch) {
        // First the general state, then the details: RefreshInputs reads what EnableInputs has
        // set. Locked inputs all get the grey of fields not in use.
        EnableInputs(!locked);
        if (locked) ResetEditColors();
        else RefreshInputs();
    }
    Add_Btn->setVisible(shown != nullptr);
    Add_Btn->setEnabled(m_book->count() < JobBook::kMaxJobs);
    showJobList();
    UpdateTray();
}

void TForm1::showJobList()
{
    const QList<int> ids = m_book->ids();
    // The list is for jobs the inputs do not show. One job shown in the inputs gives 1 > 1 and no
    // list; after Add_BtnClick the same job gives 1 > 0 and is listed.
    const bool listed = ids.size() > (m_book->find(m_windowJob) ? 1 : 0);
    QList<std::pair<int, QString>> stops;
    QList<JobList::Row> rows;
    for (const int id : ids) {
        const BookedJob *job = m_book->find(id);
        JobList::Row row;
        row.id = id;
        row.action = m_book->actionShown(*job);
        row.moment = m_book->momentPhrase(*job);
        row.repeat = job->engine().repeats() ? job->engine().repeatText(m_dayLocale) : text("unit1.sonce");
        row.left = listedTimeLeft(*job);
        row.whole = m_book->jobText(*job);
        row.stopWords = fillTemplate(text("unit1.sstopjob"), row.whole, QString());
        stops.append({id, row.stopWords});
        rows << row;
    }
    // The tray gets its entries whether or not the window shows a list, so this stands before the
    // return below.
    m_tray->setJobs(stops);
    if (!listed && !Jobs_Gbx) return;
    if (!Jobs_Gbx) {
        // Under everything, and made only when needed: most users never arm a second job.
        Jobs_Gbx = m_windowLayout->add(new JobList(this), "Jobs_Gbx", QRect(10, 668, 382, 0),
                                       design::DesignLayout::AnchorBoth);
        Jobs_Lst = Jobs_Gbx->list();
        setTabOrder(Settings_Btn, Jobs_Lst);
        connect(Jobs_Gbx, &JobList::stopRequested, this, &TForm1::stopJob);
        // When the window's texts were applied the list did not exist and was passed over, so it
        // gets its headings now.
        applyJobListTexts();
    }
    // Once made, the list is hidden and not deleted when it is no longer needed; event() then
    // takes back the height it used.
    Jobs_Gbx->setVisible(listed);
    Jobs_Gbx->showRows(rows);
}

void TForm1::applyJobListTexts()
{
    if (!Jobs_Gbx) return;
    Jobs_Gbx->setTexts(text("unit1.sjobslist"),
                       {text("unit1.saction"), text("unit1.scolmoment"), text("unit1.srepeat"), text("unit1.scolleft")},
                       text("unit1.sstop"));
}

QString TForm1::listedTimeLeft(const BookedJob &job) const
{
    // The bare time where a clock tells it: the column says what it is.
    const qint64 left = m_warningOpen && m_warningJob == job.id() ? m_countDown->secondsLeft : m_book->secondsLeft(job);
    return left == kUnknownSecondsLeft ? jobTimeLeft(job) : formatTimeLeft(left);
}

void TForm1::refreshJobListTimes()
{
    // isHidden asks about the list itself and not about the window, so the times go on being
    // updated while the window sits in the tray. Only the times are written here; the rows change
    // in showJobList.
    if (!Jobs_Gbx || Jobs_Gbx->isHidden()) return;
    for (const int id : m_book->ids()) Jobs_Gbx->setTimeLeft(id, listedTimeLeft(*m_book->find(id)));
}

void TForm1::tellInPassing(const QString &message)
{
    if (m_services.notify) return m_services.notify(QStringLiteral("quorvane"), message, {});
    // The balloon waits until control is back in the event loop, after the caller has finished its
    // own changes. The icon is made first, since with nothing armed there may be none to show a
    // balloon from.
    QTimer::singleShot(0, this, [this, message] {
        ensureTrayIcon();
        m_tray->showMessage(QStringLiteral("quorvane"), message, [window = QPointer<TForm1>(this)] {
            if (window) window->showFromTray();
        });
    });
}

void TForm1::Action_CmbxChange()
{
    schedule.selectedAction = static_cast<quint8>(Action_Cmbx->currentIndex());
    RefreshInputs();
}

// toggled is raised for the button that goes off as well as for the one that goes on. The test,
// here and in the two handlers below, lets only the new choice refresh the inputs.
void TForm1::OneTime_RbtnChange()
{
    if (OneTime_Rbtn->isChecked()) RefreshInputs();
}

void TForm1::CountDown_RbtnChange()
{
    if (CountDown_Rbtn->isChecked()) RefreshInputs();
}

void TForm1::Idle_RbtnChange()
{
    if (Idle_Rbtn->isChecked()) RefreshInputs();
}

void TForm1::Pick_BtnClick()
{
    const QString chosen = pickRunningProgram(this, QSize(scaled(480), scaled(420)));
    // An empty name means that nothing was picked, and both the field and the moment stay as they
    // were.
    if (chosen.isEmpty()) return;
    Program_Edt->setText(chosen);
    // setText does not raise textEdited, so the moment that goes with the field has to be chosen
    // here.
    ProgramEnds_Rbtn->setChecked(true);
}

void TForm1::Hour_UdClick()
{
    Hour_Ud->setFocus();
    CheckHour();
}

void TForm1::Min_UdClick()
{
    Min_Ud->setFocus();
    CheckMinute();
}

void TForm1::File_EdtEnter() { setEditColor(File_Edt, true); }
void TForm1::File_EdtExit() { setEditColor(File_Edt, false); }
void TForm1::File_EdtMouseEnter() { showLongTextAsHint(File_Edt); }
void TForm1::Parameters_EdtEnter() { setEditColor(Parameters_Edt, true); }
void TForm1::Parameters_EdtExit() { setEditColor(Parameters_Edt, false); }
void TForm1::Parameters_EdtMouseEnter() { showLongTextAsHint(Parameters_Edt); }

// Goes by the number of characters, not by the field's real width: 18 give no hint, 19 do. Called
// as the mouse enters, so the hint is that of the present text.
void TForm1::showLongTextAsHint(QLineEdit *edit)
{
    edit->setToolTip(edit->text().size() > 18 ? edit->text() : QString());
}

void TForm1::File_BtnClick()
{
    // The dialog is made at the first use and kept. Its filter is set on every call, because its
    // words follow the language.
    if (!SelectFile_Dlg) {
        SelectFile_Dlg = new QFileDialog(this);
        SelectFile_Dlg->setObjectName(QStringLiteral("SelectFile_Dlg"));
        SelectFile_Dlg->setFileMode(QFileDialog::ExistingFile);
        SelectFile_Dlg->setAcceptMode(QFileDialog::AcceptOpen);
    }
    SelectFile_Dlg->setNameFilter(text("unit1.sallfiletypes") + QStringLiteral(" (*)"));
    // It opens where the current file lies, else in the home folder.
    QString current = File_Edt->text().trimmed();
    if (current.size() >= 2 && current.startsWith(QLatin1Char('"')) && current.endsWith(QLatin1Char('"')))
        current = current.mid(1, current.size() - 2);
    const QFileInfo file(current);
    // A folder is used as it is, a file gives the folder it lies in: /home/a/run.sh leads to
    // /home/a. A bare program name gives the relative folder ".", which fails the test for an
    // absolute path, and the dialog opens in the home folder.
    const QString folder = current.isEmpty() ? QString() : (file.isDir() ? file.filePath() : file.path());
    const bool useFolder = !folder.isEmpty() && QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir();
    SelectFile_Dlg->setDirectory(useFolder ? folder : QDir::homePath());
    if (useFolder && file.isFile()) SelectFile_Dlg->selectFile(file.fileName());
    if (SelectFile_Dlg->exec() == QDialog::Accepted && !SelectFile_Dlg->selectedFiles().isEmpty())
        File_Edt->setText(SelectFile_Dlg->selectedFiles().constFirst());
}

void TForm1::Test_BtnClick()
{
    // Runs the fields as they stand, without a job or a warning. The quotes added here are the
    // pair that RunShellExecute takes off again.
    RunShellExecute(QLatin1Char('"') + File_Edt->text() + QLatin1Char('"'), Parameters_Edt->text(), 1);
}

// Decides between closing, hiding and staying. Each branch that lets the window close goes through
// FormCloseQuery, which ends the program; ignore() leaves it running.
void TForm1::closeEvent(QCloseEvent *event)
{
    // The user closes with a job armed: it may go on from the tray. The session's end and stop
    // requests close at once.
    if (m_closed) return event->accept();
    if (isArmed() && !m_closeAtOnce && !qApp->isSavingSession()) {
        m_closing = true;
        const messagebox::Answer answer =
            m_boxes.ask(this, {messagebox::Icon::Question, QApplication::applicationName(), text("unit1.sclosearmed"),
                               text("unit1.skeeprunning"), text("unit1.sstopandquit"), text("unit1.scancel")});
        m_closing = false;
        // A stop request came while the question was open: it wins, and the job is kept as at any
        // stop request (the session's end, an update).
        if (m_closeAtOnce) {
            // The jobs are not stopped on this path, unlike after the user's own choice to quit
            // below.
            event->accept();
            FormCloseQuery();
            return;
        }
        // Escape or the close box: never mind, the window and its job stay as they are.
        if (answer == messagebox::Answer::Cancel) {
            event->ignore();
            return;
        }
        if (answer == messagebox::Answer::Accept) {
            event->ignore();
            // Without a tray the window would be out of reach: it goes to the task bar instead.
            if (!hideToTray()) showMinimized();
            return;
        }
        // Stopped by the user: not armed again at the next start.
        m_book->stopAll();
    }
    event->accept();
    FormCloseQuery();
}

bool TForm1::hideToTray()
{
    ensureTrayIcon();
    // Without a tray nothing has been changed yet, so the caller can choose another way to put the
    // window aside.
    if (!m_tray->available()) return false;
    // Set before UpdateTray, which would otherwise take the icon away as soon as nothing is armed,
    // with the window still hidden.
    m_keptInTray = true;
    UpdateTray();
    hide();
    return true;
}

void TForm1::showFromTray()
{
    // Cleared before UpdateTray runs, so the icon goes now if nothing is armed.
    m_keptInTray = false;
    showNormal();
    raise();
    activateWindow();
    UpdateTray();
}

// Closing ends the program; an armed job is discarded.
void TForm1::FormCloseQuery()
{
    // Closing can come twice, for instance when a stop request closes the window while closeEvent
    // still has its question open. The flag is set and tested in one step, so the rest runs once.
    if (std::exchange(m_closed, true)) return;
    m_tray->setArmed(false);
    CloseHandler();
    if (m_services.endProgram) m_services.endProgram();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The menu's own handling would close it after each click. Here the day is found, from the
    // mouse position or from the active entry for Space, Return and Enter, and is switched without
    // the menu hearing of it.
    if (watched == Days_Btn->menu()) {
        auto *menu = Days_Btn->menu();
        QAction *day = nullptr;
        if (type == QEvent::MouseButtonRelease)
            day = menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (type == QEvent::KeyPress
                 && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
                     || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                     || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter))
            day = menu->activeAction();
        // No entry under the mouse, or none active, leaves the event to the menu, so clicking
        // elsewhere and Escape still close it.
        if (day && day->isEnabled()) {
            // trigger() turns the tick over and raises triggered, which chooses the one-time
            // moment and renews the button's text, just as the menu's own handling would.
            day->trigger();
            return true;
        }
    }
    if (watched == File_Edt) {
        if (type == QEvent::FocusIn) File_EdtEnter();
        else if (type == QEvent::FocusOut) File_EdtExit();
        else if (type == QEvent::Enter) File_EdtMouseEnter();
    } else if (watched == Parameters_Edt) {
        if (type == QEvent::FocusIn) Parameters_EdtEnter();
        else if (type == QEvent::FocusOut) Parameters_EdtExit();
        else if (type == QEvent::Enter) Parameters_EdtMouseEnter();
    } else if (watched == CountDown_Edt && type == QEvent::FocusOut) {
        CountDown_EdtExit();
    }
    // The fields' events are only watched and go on to the fields; returning true for a focus
    // event would keep the field from seeing it.
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvane
