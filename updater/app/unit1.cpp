#include "unit1.h"

#include "designlayout.h"
#include "returnpresses.h"
#include "textfill.h"
#include "updatertexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace fetchwick {

namespace {
using texts::text;

// "%0s": no minimum width; "%1s": at least one character, blanks on the left.
QString padded(const QString &s, int width)
{
    return s.size() >= width ? s : s.rightJustified(width, QLatin1Char(' '));
}
} // namespace

TMainForm::TMainForm(UpdaterServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("MainForm"));
    resize(design::scaled(this, QSize(739, 240)));
    move(design::scaled(this, QPoint(244, 32)));
    auto *layout = new design::DesignLayout(this, QSize(739, 240));
    // The window grows when a text needs more room. The labels size to their text (a line high).
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    Info_Lbl = layout->add(new QLabel(this), "Info_Lbl", QRect(24, 32, 0, 24));
    // What a server sends is shown as text, never as markup.
    Info_Lbl->setTextFormat(Qt::PlainText);
    QFont infoFont = Info_Lbl->font();
    infoFont.setBold(true);
    Info_Lbl->setFont(infoFont);
    const auto right = design::DesignLayout::AnchorRight;
    Download_Btn = layout->add(new QPushButton(this), "Download_Btn", QRect(528, 192, 94, 31), right);
    Close_Btn = layout->add(new QPushButton(this), "Close_Btn", QRect(632, 192, 94, 31), right);
    ProgressBar1 = layout->add(new QProgressBar(this), "ProgressBar1", QRect(279, 91, 125, 25));
    ProgressBar1->setRange(0, 100);
    // Errors can be long: they wrap within the window's width.
    Status_Lbl = layout->add(new QLabel(this), "Status_Lbl", QRect(304, 136, 422, 24));
    Status_Lbl->setTextFormat(Qt::PlainText);
    Status_Lbl->setWordWrap(true);
    setTabOrder(Download_Btn, Close_Btn);
    connect(Download_Btn, &QPushButton::clicked, this, &TMainForm::Download_BtnClick);
    connect(Close_Btn, &QPushButton::clicked, this, &TMainForm::Close_BtnClick);
    new design::ReturnPresses(this);
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The manager outlives this window: nothing it still runs may call back into it. A transfer in
    // progress is stopped; a started installer is left running, as it must outlive the updater.
    if (!UpdateManager) return;
    UpdateManager->OnStateChange = nullptr;
    UpdateManager->OnError = nullptr;
    UpdateManager->OnUpdateAvailable = nullptr;
    UpdateManager->OnDownloadComplete = nullptr;
    UpdateManager->OnDownloadProgress = nullptr;
    UpdateManager->OnInstallStarted = nullptr;
    UpdateManager->Downloader->Stop();
    UpdateManager->EndRun();
}

void TMainForm::FormCreate()
{
    // Owned by nobody and never freed: what it started must outlive this window.
    UpdateManager = new TUpdateManager(m_services);
    CheckStarted = false;
    UpdateManager->OnStateChange = [this](TUpdateManager *, TUpdateState s) { stateChanged(s); };
    UpdateManager->OnError = [this](TUpdateManager *, const QString &m) { error(m); };
    UpdateManager->OnUpdateAvailable = [this](TUpdateManager *, const QString &v) { updateAvailable(v); };
    UpdateManager->OnDownloadComplete = [this](TUpdateManager *, const QString &f) { downloadComplete(f); };
    UpdateManager->OnInstallStarted = [this](TUpdateManager *) { installStarted(); };
    UpdateManager->OnDownloadProgress = [this](TUpdateManager *, qint64 received, qint64 total) {
        downloadProgress(received, total);
    };
    hide();
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    Download_Btn->setEnabled(false);
    Download_Btn->setText(text("unit1.sbuttondownload"));
    Close_Btn->setText(text("unit1.sbuttonclose"));
    setWindowTitle(text("unit1.supdater"));
    Info_Lbl->setText(text("unit1.slabelinitializing"));
    Status_Lbl->setText(text("unit1.slabelpleasewait"));
    // The first moment the event loop has nothing to do.
    QTimer::singleShot(0, this, &TMainForm::AppIdle);
}

void TMainForm::AppIdle()
{
    if (CheckStarted) return;
    CheckStarted = true;
    UpdateManager->CheckForUpdates();
}

void TMainForm::Download_BtnClick()
{
    Download_Btn->setEnabled(false);
    if (UpdateManager->CanInstallOffer()) {
        UpdateManager->StartDownload();
        return;
    }
    // Nothing unverifiable is downloaded or started: the user gets the page instead.
    const platform::Result opened = m_services.openWebPage ? m_services.openWebPage(UpdateManager->WebPage)
                                                           : platform::Result::failure(QStringLiteral("no browser"));
    if (!opened.ok()) {
        useUsersLanguage();
        return error(text("fetchwick.cannotopen").arg(UpdateManager->WebPage, opened.error));
    }
    end();
}

void TMainForm::stateChanged(TUpdateState state)
{
    UpdateStatus(state);
    if (state == usInstalled || (state == usIdle && CheckStarted)) end();
}

void TMainForm::UpdateStatus(TUpdateState state)
{
    const auto status = [this](const char *id) { Status_Lbl->setText(text(id)); };
    switch (state) {
    case usIdle:
        status("unit1.slabelidle");
        Download_Btn->setEnabled(false);
        ProgressBar1->hide();
        break;
    case usChecking:
        status("unit1.slabelcheckingforupdates");
        Download_Btn->setEnabled(false);
        ProgressBar1->show();
        ProgressBar1->setValue(0);
        Info_Lbl->setText(text("unit1.slabelpleasewait2"));
        break;
    case usUpdateAvailable: break;
    case usDownloading:
        status("unit1.slabeldownloadingupdate");
        Download_Btn->setEnabled(false);
        ProgressBar1->show();
        ProgressBar1->setValue(20);
        break;
    case usDownloaded: Download_Btn->setEnabled(false); break;
    case usInstalling:
        status("unit1.slabelinstallingupdate");
        Download_Btn->setEnabled(false);
        ProgressBar1->show();
        ProgressBar1->setValue(90);
        break;
    case usInstalled:
        status("unit1.slabelupdatesuccessful");
        Download_Btn->setEnabled(false);
        ProgressBar1->setValue(100);
        break;
    case usError: Download_Btn->setEnabled(false); break;
    }
}

void TMainForm::error(const QString &message)
{
    useUsersLanguage();
    const QString shown = text("fetchwick.error01") + message;
    if (m_services.messageBox) m_services.messageBox(shown);
    else {
        QMessageBox box(QMessageBox::Critical, windowTitle(), shown, QMessageBox::Ok, isVisible() ? this : nullptr);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    Download_Btn->setEnabled(false);
    Status_Lbl->setText(text("fetchwick.error02") + message);
    ProgressBar1->hide();
    // Laid out now: the window is hidden next, and a hidden window is not laid out.
    layout()->activate();
    end();
}

void TMainForm::updateAvailable(const QString &newVersion)
{
    useUsersLanguage();
    Info_Lbl->setText(platform::fillPlaceholders(text("unit1.slabelavailable"), {{QLatin1String("%s"), newVersion}}));
    Status_Lbl->setText(platform::fillPlaceholders(text("unit1.slabelcurrentnew"),
                                                   {{QLatin1String("%0s"), padded(UpdateManager->FullVersion, 0)},
                                                    {QLatin1String("%1s"), padded(newVersion, 1)}}));
    if (!UpdateManager->CanInstallOffer()) {
        Status_Lbl->setText(Status_Lbl->text() + QLatin1Char('\n') + text("fetchwick.cannotverify"));
        Download_Btn->setText(text("fetchwick.openpage"));
        // Nothing will be downloaded: no progress to show.
        ProgressBar1->hide();
    }
    Download_Btn->setEnabled(true);
    setWindowTitle(UpdateManager->ProgramName + text("unit1.sformcaption"));
    show();
    raise();
    activateWindow();
}

void TMainForm::downloadProgress(qint64 received, qint64 total)
{
    if (!m_transferClock.isValid()) {
        m_transferClock.start();
        m_rate = {};
    }
    const qint64 now = m_transferClock.elapsed();
    m_rate.add(received, now);
    // Between the 20 the download starts at and the 90 of installing.
    if (total > 0) ProgressBar1->setValue(20 + int(qint64{70} * std::min(received, total) / total));
    // Twice a second is enough to read, and costs nothing on a fast line.
    if (m_shownAtMs >= 0 && now - m_shownAtMs < 500) return;
    const std::optional<qint64> rate = m_rate.bytesPerSecond();
    if (!rate) return;
    m_shownAtMs = now;
    const std::optional<qint64> left = m_rate.secondsLeft(total);
    const QString shown = left ? platform::fillPlaceholders(text("fetchwick.rateleft"),
                                                            {{QLatin1String("%0s"), TransferRate::rateText(*rate)},
                                                             {QLatin1String("%1s"), TransferRate::durationText(*left)}})
                               : TransferRate::rateText(*rate);
    Status_Lbl->setText(text("unit1.slabeldownloadingupdate") + QLatin1Char(' ') + shown);
}

void TMainForm::downloadComplete(const QString &filePath)
{
    const qsizetype cut = std::max({filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')),
                                    filePath.lastIndexOf(QLatin1Char(':'))});
    Status_Lbl->setText(text("unit1.slabeldownloadcomplete") + filePath.mid(cut + 1));
    ProgressBar1->setValue(100);
}

void TMainForm::useUsersLanguage()
{
    // Read only now: a check that finds nothing newer shows nothing and never pays for it.
    texts::useRequestedLanguage(UpdateManager->LanguagesDir());
    Download_Btn->setText(text("unit1.sbuttondownload"));
    Close_Btn->setText(text("unit1.sbuttonclose"));
    if (!isVisible()) setWindowTitle(text("unit1.supdater"));
}

// Raised right before the installer starts. The window goes once that start has been reported: a
// start that fails is shown first (and its box then ends the program).
void TMainForm::installStarted()
{
    QTimer::singleShot(0, this, [this] {
        if (UpdateManager->State != usError) end();
    });
}

void TMainForm::end()
{
    if (m_ending) return;
    m_ending = true;
    hide();
    if (m_services.endApplication) m_services.endApplication();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    end();
}

} // namespace fetchwick
