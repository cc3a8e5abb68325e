/*
 * Holds the English texts in a constant table and lays the translations of one language over it.
 * Lookups by identifier go through a single shared state, which also remembers the request its
 * translations were loaded for. Showing a window is meant to be preceded by useRequestedLanguage,
 * which works out the wanted languages, finds a catalogue and swaps its translations in; before
 * that, lookups give the English defaults.
 */
#include "updatertexts.h"

#include "userlanguages.h"

#include "language.h"
#include "pofile.h"

#include <QProcessEnvironment>

namespace fetchwick {

namespace texts {
namespace {

constexpr translation::Entry kTable[] = {
    {"unit1.supdater", "updater"},
    {"unit1.sformcaption", " - update available"},
    {"unit1.sbuttondownload", "download"},
    {"unit1.sbuttonclose", "close"},
    {"unit1.slabelinitializing", "initializing..."},
    {"unit1.slabelpleasewait", "please wait"},
    {"unit1.slabelpleasewait2", "please wait..."},
    {"unit1.slabelavailable", "new version %s is available!"},
    {"unit1.slabelcurrentnew", "current: %0s \u2192 new: %1s"},
    {"unit1.slabeldownloadcomplete", "download completed: "},
    {"unit1.slabelidle", "idle"},
    {"unit1.slabelcheckingforupdates", "checking for updates..."},
    {"unit1.slabeldownloadingupdate", "downloading update..."},
    {"fetchwick.rateleft", "%0s, %1s left"},
    {"unit1.slabelinstallingupdate", "installing update..."},
    {"unit1.slabelupdatesuccessful", "update installed successfully!"},
    {"fetchwick.cannotverify", "the installer cannot be verified on this system: get it from its web page"},
    {"fetchwick.openpage", "open page"},
    {"fetchwick.error01", "error no 01: "},
    {"fetchwick.error02", "error no 02: "},
    {"fetchwick.cannotopen", "cannot open %1: %2"},
    {"fetchwick.stopped", "The update was stopped: "},
    {"fetchwick.nochannels", "No update channels configured."},
    {"fetchwick.configfile", "Config file: "},
    {"fetchwick.addchannel", "Please add at least one channel with a non-empty cfg_file."},
    {"fetchwick.noupdate", "No update available"},
    {"fetchwick.nokeyring", "The installer cannot be verified on this system: no keyring at "},
    {"fetchwick.nolink", "No download link"},
    {"fetchwick.downloadfailed", "Download failed: "},
    {"fetchwick.noinstaller", "No installer downloaded"},
    {"fetchwick.installfailed", "Installation failed: "},
    {"fetchwick.refused", "The update was refused: "},
    {"fetchwick.channelrefused", "its channel did not pass the checks (details in update.log)"},
    {"fetchwick.installerrefused",
     "the downloaded installer did not pass the checks and was deleted (details in update.log)"},
};

// One instance serves the whole process, so a change of translations affects each later lookup,
// while strings already handed out stay as they are.
struct Active
{
    translation::TextTable table{kTable};
    // What the active translations were read for: the folder and the languages asked for.
    QString loadedFor;
};

// Built at the first call, so no lookup depends on the order in which static objects are
// initialized.
Active &active()
{
    static Active a;
    return a;
}

} // namespace

std::span<const translation::Entry> table() { return kTable; }
QString text(const char *id) { return active().table.text(id); }
QString english(const char *id) { return active().table.english(id); }

void setTranslations(QHash<QString, QString> translations)
{
    active().table.setTranslations(std::move(translations));
    // A key built below contains a line feed, so the empty one matches no request and the next one
    // loads again, replacing the translations set here.
    active().loadedFor.clear();
}

void useRequestedLanguage(const QString &languagesDir)
{
    const QStringList codes =
        translation::requestedLanguages(QProcessEnvironment::systemEnvironment(), platform::systemUiLanguages());
    // The folder and the ordered codes make the key: folder "lang" with de and en gives "lang", a
    // line feed, then "de:en". A change in either one, or in the order of the codes, causes a new
    // load.
    const QString key = languagesDir + QLatin1Char('\n') + codes.join(QLatin1Char(':'));
    if (active().loadedFor == key) return;
    const QString path = translation::findCatalogue(languagesDir, QStringLiteral("fetchwick"), codes);
    auto translations = path.isEmpty() ? std::nullopt : translation::readPo(path);
    // No catalogue found and no result from reading it both end in an empty map, which also drops
    // the translations of an earlier language.
    active().table.setTranslations(translations ? std::move(*translations) : QHash<QString, QString>{});
    // Set after a failed load too, so a missing catalogue is not searched for again on the same
    // request.
    active().loadedFor = key;
}

} // namespace texts

} // namespace fetchwick
