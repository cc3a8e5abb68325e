/*
 * Holds the English texts in one constant table and answers lookups by identifier through a single
 * shared translation table built over it. Replacing the translations changes what later lookups
 * return, while strings already handed out stay as they were, so a caption has to be fetched again
 * to change language. Error messages are put together from a looked-up text and a reason, with a
 * separator chosen by identifier. The weekday and list helpers stand apart from the table: they
 * depend only on the locale passed in, not on the active translations.
 */
#include "texts.h"

namespace quorvane {

namespace texts {
namespace {

// The identifier is what the code asks for, and the English text is what make_pot writes as the
// msgid, so rewording an entry gives translators a new message to translate. Entries with equal
// English share one msgid: "settings" stands under both unit1.ssettings and settings.ssettings and
// appears once in the template with both identifiers. Marks such as "%0:s" and "%1:s" are numbered
// from 0 and belong to the text, so a changed wording has to keep the ones its callers fill. Two
// identifiers are repeated in errorMessage() and must be renamed there too.
constexpr Entry kTable[] = {
    {"unit1.saction", "action"},
    {"unit1.sfile", "file"},
    {"unit1.sparameters", "parameters"},
    {"unit1.sready", "status: ready"},
    {"unit1.smain", "main"},
    {"unit1.sschedule", "schedule"},
    {"unit1.srunaprogram", "run a program"},
    {"unit1.srunnamed", "run %0:s"},
    {"unit1.slogoff", "logoff"},
    {"unit1.sstandby", "standby"},
    {"unit1.sreboot", "reboot"},
    {"unit1.sshutdown", "shutdown"},
    {"unit1.sforcelogoff", "force logoff"},
    {"unit1.sforcestandby", "force standy"},
    {"unit1.sforcereboot", "force reboot"},
    {"unit1.sforceshutdown", "force shutdown"},
    {"unit1.slockscreen", "lock screen"},
    {"unit1.shibernate", "hibernate"},
    {"unit1.sforcehibernate", "force hibernate"},
    {"unit1.snotavailable", "not available on this system: %0:s"},
    {"unit1.snotsupported", "the system does not support it"},
    {"unit1.snotpermitted", "the system does not allow it"},
    {"unit1.schallenge", "the system will ask for authorisation"},
    {"unit1.sactionunavailable", "%0:s is not available on this system: %1:s"},
    {"unit1.sonetime", "one time"},
    {"unit1.sondate", "on"},
    {"unit1.smomentpassed", "this moment has already passed: choose a later day or time"},
    {"unit1.scountdown", "countdown"},
    {"unit1.sminutes", "minute(s)"},
    {"unit1.swhenidle", "when idle"},
    {"unit1.sselect", "select"},
    {"unit1.sallfiletypes", "All File Types"},
    {"unit1.srunnow", "test"},
    {"unit1.sstartstop", "start/stop"},
    {"unit1.ssettings", "settings"},
    {"unit1.squorvaneerror", "quorvane error"},
    {"unit1.sselectafilefirst", "please select a file first"},
    {"unit1.sselectanactionfirst", "please select an action first"},
    {"unit1.sactionattimestatus", "status: %0:s at %1:s"},
    {"unit1.sactionattimedialog", "%0:s at %1:s"},
    {"unit1.sactionrepeatsstatus", "status: %0:s %1:s"},
    {"unit1.sactionrepeatsdialog", "%0:s %1:s"},
    {"unit1.severyday", "every day at %0:s"},
    {"unit1.severyweekday", "every weekday at %0:s"},
    {"unit1.severychosendays", "every %0:s at %1:s"},
    {"unit1.snextoccurrence", "%0:s, next: %1:s"},
    {"unit1.soccurrencemissed", "%0:s (missed: %1:s)"},
    {"unit1.sonce", "once"},
    {"unit1.severydaychoice", "every day"},
    {"unit1.smondaytofriday", "Monday to Friday"},
    {"unit1.schosendays", "chosen days"},
    {"unit1.srepeat", "repeat"},
    {"unit1.schoosedays", "choose the days the job comes round on"},
    {"unit1.sonlywhilerunning", "%0:s (only while quorvane runs)"},
    {"unit1.slater", "later"},
    {"unit1.sputoff", "%0:s, put off until %1:s"},
    {"unit1.ssessionendcancelled", "%0:s did not happen: a program or the user cancelled it"},
    {"unit1.stoomanyjobs", "at most %0:s jobs can be armed at once"},
    {"unit1.satthelatest", "%0:s, at %1:s at the latest"},
    {"unit1.saddjob", "add job"},
    {"unit1.slatest", "at the latest"},
    {"unit1.scolmoment", "when"},
    {"unit1.scolleft", "left"},
    {"unit1.sstopjob", "stop: %0:s"},
    {"unit1.sjobslist", "armed jobs"},
    {"unit1.srearmedrun", "armed again from the last run: run %0:s"},
    {"unit1.sarmedunreadable", "the job kept from the last run cannot be read (%0:s): kept as %1:s"},
    {"unit1.smissedwhilenotrunning", "not carried out, its moment passed while quorvane was not running: %0:s"},
    {"unit1.sactionaftercountdownstatus", "status: %0:s after %1:s minute(s)"},
    {"unit1.sactionaftercountdowndialog", "%0:s after %1:s minute(s)"},
    {"unit1.sactionwhenidlestatus", "status: %0:s when idle %1:s minute(s)"},
    {"unit1.sactionwhenidledialog", "%0:s when idle %1:s minute(s)"},
    {"unit1.swhenprogramends", "when a program ends"},
    {"unit1.spick", "pick"},
    {"unit1.sprogramtoend", "program name or process id"},
    {"unit1.sactionwhenprogramendsstatus", "status: %0:s when %1:s ends"},
    {"unit1.sactionwhenprogramendsdialog", "%0:s when %1:s ends"},
    {"unit1.schooseaprogram", "choose the program to wait for first"},
    {"unit1.sprogramnotrunning", "%0:s is not running: "},
    {"unit1.swaitingfor", "waiting for %0:s to end"},
    {"unit1.srunningprograms", "running programs"},
    {"unit1.snotallowedwithoutauthorisation", "the system does not allow this without authorisation"},
    {"unit1.snotsupportedhere", "this computer or session does not support it"},
    {"unit1.sheldbackbyaprogram", "another program holds it back"},
    {"unit1.sactionrefused", "%0:s was refused: %1:s"},
    {"unit1.sheldbackby", "held back by: %0:s"},
    {"unit1.sandmore", "and %0:s more"},
    {"unit1.swaitforrelease", "wait until nothing holds it back, then carry it out?"},
    {"unit1.swait", "wait"},
    {"unit1.scancel", "cancel"},
    {"unit1.sactionwaitsstatus", "status: %0:s as soon as nothing holds it back"},
    {"unit1.sprocessid", "process id"},
    {"unit1.sname", "name"},
    {"unit1.swindowtitle", "window"},
    {"unit1.sdoyouwanttoexecute", "do you want to execute the action below"},
    {"unit1.ssettingsfilenotfound", "settings file not found, creating a new one"},
    {"unit1.srunshellexecuteerror", "error 01 (runshellexecute): "},
    {"unit1.sfetchwickerror", "error 02: fetchwick problem"},
    {"unit1.sstringtobooleanerror", "error 03: could not convert string to boolean"},
    {"unit1.serrorreadingxml", "error 04: could not read xml"},
    {"unit1.serrorcreatingsettingsdirectory", "error 05: could not create settings directory"},
    {"unit1.serrorexitwin", "error 06: exitwin problem"},
    {"unit1.serrorreadingxml2", "error 07: could not read xml"},
    {"unit1.serrorcreatingxml", "error 09: unable to create settings file"},
    {"unit1.sminutestoolarge", "please enter at most 71582 minutes"},
    {"unit1.serrorwritingxml", "could not write the settings file"},
    {"unit1.swarntimeoutinvalid", "the warning time-out is not a whole number: "},
    {"unit1.shour", "hour"},
    {"unit1.sminute", "minute"},
    {"unit1.sup", "up"},
    {"unit1.sdown", "down"},
    {"unit1.sshow", "show"},
    {"unit1.shide", "hide"},
    {"unit1.sstop", "stop"},
    {"unit1.squit", "quit"},
    {"unit1.sclosearmed", "a job is armed: keep it running in the tray, or stop it and quit?"},
    {"unit1.skeeprunning", "keep running"},
    {"unit1.sstopandquit", "stop and quit"},
    {"unit1.stimeleft", "time left: %0:s"},
    {"unit1.sidleleft", "idle for %0:s of %1:s, whole session"},
    {"unit1.soneminuteleft", "%0:s in one minute, at %1:s"},
    {"unit1.swhenquiet", "when quiet"},
    {"unit1.squietnetwork", "network"},
    {"unit1.squietprocessor", "processor"},
    {"unit1.squietplayback", "playback"},
    {"unit1.squietbattery", "battery"},
    {"unit1.squietbelow", "below"},
    {"unit1.squietfor", "for"},
    {"unit1.sreadnetwork", "network %0:s KiB/s"},
    {"unit1.sreadprocessor", "processor %0:s %"},
    {"unit1.sreadplayback", "players playing: %0:s"},
    {"unit1.sreadbattery", "battery %0:s %"},
    {"unit1.splannetwork", "network below %0:s KiB/s for %1:s minute(s)"},
    {"unit1.splanprocessor", "processor below %0:s % for %1:s minute(s)"},
    {"unit1.splanplayback", "playback ended for %1:s minute(s)"},
    {"unit1.splanbattery", "battery at %0:s % or below"},
    {"unit1.sactionwhenquietstatus", "status: %0:s when the computer is quiet: %1:s"},
    {"unit1.sactionwhenquietdialog", "%0:s when the computer is quiet: %1:s"},
    {"unit1.squietnoreading", "no reading yet"},
    {"unit1.squietnotplayed", "%0:s, waiting for a player to play"},
    {"unit1.squietheld", "%0:s, quiet for %1:s of %2:s"},
    {"unit1.squietnotyet", "%0:s, not quiet yet"},
    {"unit1.squietcannotwatch", "this system cannot tell that"},
    {"unit1.squietbelowwrong", "please enter a threshold from 1 to 100 (network: to 1048576)"},
    {"unit1.snobattery", "this computer has no battery"},
    {"unit1.snoidlesource", "this desktop does not tell how long it has been idle"},
    {"unit1.snotlocked", "the screen was not locked: no screen locker answered"},
    {"settings.ssettings", "settings"},
    {"settings.sabout", "about"},
    {"settings.scheckforupdates", "check for updates"},
    {"settings.srememberinputs", "remember inputs"},
    {"settings.swarnbeforeaction", "warn before action"},
    {"settings.sstartwithsession", "start with the session, in the tray"},
    {"settings.slaterby", "\"later\" puts off by"},
    {"settings.slanguage", "language"},
    {"settings.sexecuteafter", "execute after"},
    {"settings.sseconds", "seconds"},
    {"settings.sclose", "close"},
    {"settings.syes", "yes"},
    {"settings.sno", "no"},
    {"settings.ssources",
     "built with C++20, Qt 6, CMake and GNU gettext / guided by the Qt documentation and the freedesktop.org "
     "specifications | clock picture drawn for quorvane / thanks to everyone who tried the early builds and "
     "reported what went wrong | thanks to the translators"},
};

translation::TextTable &activeTable()
{
    // Built on the first call, so a lookup made while other static objects are still being set up
    // already finds a finished table. kTable is a compile-time constant and needs no set-up of its
    // own. The one instance serves english(), text() and setTranslations(), which is how a new set
    // of translations reaches the next lookup.
    static translation::TextTable table{kTable};
    return table;
}

} // namespace

// The span points into static storage, so it stays valid for the whole run. It shows the English
// defaults whatever translations are set; make_pot builds the template from it.
std::span<const Entry> table() { return kTable; }
QString english(const char *id) { return activeTable().english(id); }
QString text(const char *id) { return activeTable().text(id); }

QString errorMessage(const char *id, const QString &reason)
{
    // An error whose reason is not set off by a blank line. The separator belongs to the
    // identifier and not to the text, so it is the same in each language.
    struct Joint
    {
        const char *id;
        const char *separator;
    };
    // Error 01 with the reason "not found" reads "error 01 (runshellexecute): not found", because
    // its text already ends in a colon and a space; a translation has to keep that ending or the
    // reason sticks to the last word. Error 06 puts the reason on the next line.
    static constexpr Joint kJoints[] = {{"unit1.srunshellexecuteerror", ""}, {"unit1.serrorexitwin", "\n"}};
    // A null and an empty reason both end here, so no separator is left hanging after the text.
    if (reason.isEmpty()) return text(id);
    // The rule for identifiers not listed above: error 07 gives its text, a blank line and then
    // the reason.
    const char *separator = "\n\n";
    for (const Joint &joint : kJoints) {
        // Compares the characters, as equal literals in different source files need not share an
        // address. The loop runs on after a match, which changes nothing while each identifier is
        // listed once.
        if (qstrcmp(joint.id, id) == 0) separator = joint.separator;
    }
    return text(id) + QLatin1String(separator) + reason;
}

// Taken by value and moved on, so a caller that passes a temporary, or moves its own map in,
// avoids a copy of the whole catalogue.
void setTranslations(QHash<QString, QString> translations) { activeTable().setTranslations(std::move(translations)); }

QString shortDayName(const QLocale &locale, int dayOfWeek)
{
    // Japanese short names are one character, and a bare 月 reads as "month": the name without its 日.
    if (locale.language() == QLocale::Japanese) {
        // Days count as in QLocale, from 1 for Monday to 7 for Sunday; another number gives an
        // empty name, which passes through the check below unchanged.
        QString name = locale.dayName(dayOfWeek, QLocale::LongFormat);
        // Drops just the last character, U+65E5: Monday's 月曜日 becomes 月曜, and Sunday's 日曜日 becomes
        // 日曜, keeping the same character at its front. The test comes first so that a name without
        // that ending is not cut short.
        if (name.endsWith(QChar(0x65E5))) name.chop(1);
        return name;
    }
    return locale.dayName(dayOfWeek, QLocale::ShortFormat);
}

QString listSeparator(const QLocale &locale)
{
    // Decided by language alone, so script and territory make no difference: both simplified and
    // traditional Chinese take the ideographic comma.
    const bool ideographic = locale.language() == QLocale::Japanese || locale.language() == QLocale::Chinese;
    // U+3001 is used without a space after it, while the other languages get a comma and a space.
    // It goes between names only; the caller must not add it after the last one.
    return ideographic ? QString(QChar(0x3001)) : QStringLiteral(", ");
}

} // namespace texts

} // namespace quorvane
