/*
 * Turns a program's arguments into one CommandLine value: a request such as help, status or
 * cancel, a job order for the window, or an error text. The option names, action names and quiet
 * kinds come from the tables in jobrules, and one Options set feeds both the parser and the help,
 * so the two list the same options. parseCommandLine checks in stages, first the requests that
 * stand alone, then the action, the moment and its value, and last the warning, and it returns at
 * the first error. absoluteFileArguments rewrites the raw arguments, so it has an effect only when
 * it runs before the parsing. Nothing here arms or stops a job; the result only says what was
 * asked for.
 */
#include "commandline.h"

#include "inputfields.h"
#include "texts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace quorvane {

namespace {

using namespace jobrules;

// "a, b or c", for the help and the errors.
QString inWords(const QStringList &items, const QString &lastJoin = QStringLiteral(" or "))
{
    // With no items this gives an empty text and with one item that item alone, so last() below is
    // never asked of an empty list.
    if (items.size() < 2) return items.join(QString());
    // For a, b and c the first two are joined to "a, b", then lastJoin and "c" follow: "a, b or
    // c".
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + lastJoin + items.last();
}

// The command line's action names, once each, in the list's order; forcedOnly: those with a forced row.
QStringList actionNames(bool forcedOnly)
{
    QStringList names;
    for (const ActionRow &row : kActions) {
        // A row without a commandName cannot be ordered from the command line, so it stays out of
        // the help and the errors too.
        if (!row.commandName || (forcedOnly && !(row.exitFlags & EWX_FORCE))) continue;
        // A plain row and its forced row can share one name, so a name already listed is skipped;
        // the first row decides its place.
        if (!names.contains(QLatin1String(row.commandName))) names << QLatin1String(row.commandName);
    }
    return names;
}

// What the program does, in the actions' own English names.
QString actionsInProse()
{
    QStringList names;
    for (const ActionRow &row : kActions) {
        // Forced rows are left out because they would name the same deed a second time; a row
        // without a text has nothing to show.
        if (row.textId && !(row.exitFlags & EWX_FORCE)) names << texts::english(row.textId);
    }
    // With ", " as the last join too, the result is a plain list without "or", to stand in
    // brackets in the help.
    return inWords(names, QStringLiteral(", "));
}

// The quiet kinds' words, in the kind list's order.
QStringList quietKindNames()
{
    QStringList names;
    for (const QuietRow &row : kQuietKinds) names << QLatin1String(row.name);
    return names;
}

// A moment's option: its name from the moment table, its words here.
QCommandLineOption momentOption(const MomentRow &row)
{
    const QString name = QLatin1String(row.option);
    // There is no default case: a mode without a case falls through to the return at the end,
    // where its option gets no value name and so takes no value.
    switch (row.mode) {
    case Mode::OneTime:
        return {name, QStringLiteral("At this clock time, the next time the clock shows it: 21:30, 9:05, 9pm."),
                QStringLiteral("TIME")};
    case Mode::CountDown:
        return {name, QStringLiteral("After a countdown: minutes (90, 90m) or hours (2h, 1h30m)."),
                QStringLiteral("TIME")};
    case Mode::Idle:
        return {name, QStringLiteral("After this long without input: minutes (15, 15m) or hours (1h)."),
                QStringLiteral("TIME")};
    case Mode::ProgramEnds:
        return {name, QStringLiteral("When this program (executable name or process id) has ended."),
                QStringLiteral("PROGRAM|PID")};
    case Mode::Quiet:
        return {name,
                QStringLiteral("When the computer is quiet: %1 below --below for --for minutes (playback: none "
                               "playing for --for minutes; battery: at --below percent or less, not charging).")
                    .arg(quietKindNames().join(QStringLiteral(" or "))),
                quietKindNames().join(QLatin1Char('|'))};
    }
    return {name, QString()};
}

// The whole option set, built anew for each parse or help text. The parser keeps copies of the
// options, while all() and moment() hand out pointers and references into this object, so these
// must not outlive it.
struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and end.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and end.")};
    QCommandLineOption action{QStringLiteral("action"),
                              QStringLiteral("The action: %1.").arg(inWords(actionNames(false))),
                              QStringLiteral("ACTION")};
    // One per moment, in the table's order.
    const std::vector<QCommandLineOption> moments = [] {
        // Filled at construction and const afterwards, so the addresses that all() and moment()
        // give out stay valid; a vector that grew later could move its elements.
        std::vector<QCommandLineOption> options;
        for (const MomentRow &row : kMoments) options.push_back(momentOption(row));
        return options;
    }();
    // The mode's number is used as the index, so kMoments must hold one row per Mode in the order
    // of the enum. A row out of place would pair a mode with another mode's option.
    const QCommandLineOption &moment(Mode mode) const { return moments[std::size_t(mode)]; }
    QCommandLineOption date{QStringLiteral("date"), QStringLiteral("With --at: on this day."),
                            QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption every{QStringLiteral("every"),
                             QStringLiteral("With --at: again on every day, Monday to Friday (weekdays) or the days "
                                            "named (mon,tue,wed,thu,fri,sat,sun)."),
                             QStringLiteral("day|weekdays|DAYS")};
    QCommandLineOption below{QStringLiteral("below"),
                             QStringLiteral("With --when-quiet: the threshold (KiB/s for the network, else percent)."),
                             QStringLiteral("N")};
    QCommandLineOption forMinutes{QStringLiteral("for"),
                                  QStringLiteral("With --when-quiet: how many minutes it must stay quiet."),
                                  QStringLiteral("MINUTES")};
    QCommandLineOption force{QStringLiteral("force"),
                             QStringLiteral("The forced variant of %1.").arg(inWords(actionNames(true)))};
    QCommandLineOption file{QStringLiteral("file"), QStringLiteral("With run: the program or file to open."),
                            QStringLiteral("PATH")};
    QCommandLineOption parameters{QStringLiteral("parameters"), QStringLiteral("With --file: its parameters."),
                                  QStringLiteral("TEXT")};
    QCommandLineOption warn{QStringLiteral("warn"), QStringLiteral("Warn this many seconds before the action."),
                            QStringLiteral("SECONDS")};
    QCommandLineOption noWarn{QStringLiteral("no-warn"), QStringLiteral("Do not warn before the action.")};
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("Start the job at once, in the place of the job the window shows.")};
    QCommandLineOption add{QStringLiteral("add"),
                           QStringLiteral("Start the job at once beside the armed ones (at most 32).")};
    QCommandLineOption hidden{QStringLiteral("hidden"),
                              QStringLiteral("Keep the window hidden; the tray icon brings it up.")};
    QCommandLineOption cancel{QStringLiteral("cancel"),
                              QStringLiteral("Stop the armed jobs of the running quorvane; followed by an id (as "
                                             "--status prints it), only that one.")};
    QCommandLineOption status{QStringLiteral("status"),
                              QStringLiteral("Print one line per armed job: its id, what it does and its time left; "
                                             "exit 0 when a job is armed, 1 when none is, 3 when quorvane is not "
                                             "running.")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("With --status: print the jobs as JSON.")};

    // Every option, in the order --help lists them.
    std::vector<const QCommandLineOption *> all() const
    {
        // An option missing from this list is neither known to the parser nor shown in the help,
        // since addTo() and commandLineHelp() both go by it.
        std::vector<const QCommandLineOption *> listed{&help, &version, &action};
        for (const QCommandLineOption &option : moments) listed.push_back(&option);
        for (const QCommandLineOption *option : {&date, &every, &below, &forMinutes, &force, &file, &parameters, &warn,
                                                 &noWarn, &start, &add, &hidden, &cancel, &status, &json})
            listed.push_back(option);
        return listed;
    }
    void addTo(QCommandLineParser &parser) const
    {
        for (const QCommandLineOption *option : all()) parser.addOption(*option);
    }
};

// The quotes make an empty value or one with blanks at its ends visible in an error.
QString quoted(const QString &value) { return QLatin1Char('\'') + value + QLatin1Char('\''); }

// The row of a command-line action name, forced or not; none when there is no such pair.
const ActionRow *actionNamed(const QString &name, bool forced)
{
    for (const ActionRow &row : kActions) {
        // Both the name, in its exact case, and the forced flag must match, so asking for the
        // forced variant of an action that has none finds nothing rather than the plain row.
        if (row.commandName && name == QLatin1String(row.commandName) && ((row.exitFlags & EWX_FORCE) != 0) == forced)
            return &row;
    }
    return nullptr;
}

// Tells a misspelt action from a known one that lacks the wanted variant, so that each gets its
// own error.
bool anyActionNamed(const QString &name) { return actionNamed(name, false) || actionNamed(name, true); }

// Minutes as people type them: "90", "90m", "2h", "1h30m" (blanks allowed between the parts). The
// number of minutes as text, nothing for anything else.
std::optional<QString> humanMinutes(const QString &value)
{
    // Hours, minutes and the "m" are all optional, so "1h30" reads like "1h30m", and a bare number
    // is taken as minutes.
    static const QRegularExpression form(QStringLiteral("^\\s*(?:([0-9]+)\\s*h)?\\s*(?:([0-9]+)\\s*(?:m|min)?)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(value);
    // The form also matches an empty or blank text, because each of its parts may be missing; at
    // least one number has to be there.
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) return std::nullopt;
    // Past the largest count either part alone is refused below; the sum cannot overflow first.
    if (match.captured(1).size() > 6 || match.captured(2).size() > 8) return std::nullopt;
    // "1h30m" gives 1 * 60 + 30 = 90, and "2h" gives 120, as an absent part converts to 0. The
    // digit limits above keep the sum below 160 million. Whether the count is within the allowed
    // range is left to the caller, which asks minutesValue.
    const qint64 minutes = match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong();
    return QString::number(minutes);
}

// A clock time as people type it: "21:30", "9:05", "9pm", "9:30 pm", "12am" (midnight); hour and
// minute, nothing for anything else.
std::optional<std::pair<int, int>> humanClockTime(const QString &value)
{
    // Minutes need two digits from 00 to 59, so "9:5" is refused here; the hour may have one or
    // two digits and gets its range check below.
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]{1,2})(?::([0-5][0-9]))?\\s*([ap]\\.?m\\.?)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) return std::nullopt;
    int hour = match.captured(1).toInt();
    // Without minutes, as in "9pm", the capture is empty and converts to 0.
    const int minute = match.captured(2).toInt();
    const QString half = match.captured(3).toLower();
    if (half.isEmpty()) {
        // A bare hour could be either half of the day.
        if (match.captured(2).isEmpty() || hour > 23) return std::nullopt;
        return std::pair{hour, minute};
    }
    // With am or pm the hour is on the twelve-hour clock, so "0am" and "13pm" are refused.
    if (hour < 1 || hour > 12) return std::nullopt;
    // Twelve counts as 0 before the afternoon's 12 is added: "12am" ends as 0, "12pm" as 0 + 12 =
    // 12, and "9pm" as 9 + 12 = 21.
    if (hour == 12) hour = 0;
    if (half.startsWith(QLatin1Char('p'))) hour += 12;
    return std::pair{hour, minute};
}

// Returns the error text, so an empty result means that the value is good. Unlike humanMinutes it
// takes digits only, with no hours or units.
std::optional<QString> checkMinutes(const QString &option, const QString &value)
{
    if (value.contains(QRegularExpression(QStringLiteral("^[0-9]+$"))) && minutesValue(value)) return std::nullopt;
    // The typed value is filled in last, so a "%1" inside it is not taken for a place still to be
    // filled.
    return QStringLiteral("--%1 needs a whole number of minutes up to %2, got %3")
        .arg(option)
        .arg(kMaxMinutes)
        .arg(quoted(value));
}

// An invalid line carries no job order, so a caller cannot pick up a half-read one along with the
// error.
CommandLine invalid(const QString &error) { return {CommandLine::Request::Invalid, error, std::nullopt, false}; }

} // namespace

// Makes a relative --file value absolute against workingDirectory, for arguments that may be read
// by a process with another current folder. It takes both "--file docs/a.txt" and
// "--file=docs/a.txt"; with /home/u as the folder these become "--file /home/u/docs/a.txt" and
// "--file=/home/u/docs/a.txt". The other arguments come back unchanged.
QStringList absoluteFileArguments(QStringList arguments, const QString &workingDirectory)
{
    const QString option = QStringLiteral("--file");
    const QDir folder(workingDirectory);
    // The first argument is the program itself, so the search begins at the second.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString &argument = arguments[i];
        // After "--" the parser takes everything as positional, so a later "--file" is no option
        // any more.
        if (argument == QLatin1String("--")) break;
        QString value;
        qsizetype at = -1; // where the value starts in argument
        // The value is the next argument: i moves on to it, which also keeps the loop from reading
        // the value as an option of its own. A "--file" at the very end has no value and is left
        // for the parser to refuse.
        if (argument == option && i + 1 < arguments.size()) {
            ++i;
            at = 0;
        } else if (argument.startsWith(option + QLatin1Char('='))) {
            // "--file" has six characters and "=" one, so the value begins at position 7.
            at = option.size() + 1;
        }
        if (at < 0) continue;
        // Looked up only now, because i may have moved on to the argument after the option.
        QString &holder = arguments[i];
        value = holder.mid(at);
        // A bare name counts as a path only if it exists in the folder. Otherwise a program given
        // by name alone, such as "firefox", would be turned into a file that is not there.
        const bool pathLike = value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\'))
                              || QFileInfo::exists(folder.filePath(value));
        if (value.isEmpty() || !QDir::isRelativePath(value) || !pathLike) continue;
        // left(at) keeps the "--file=" prefix, or nothing where the value is an argument of its
        // own. cleanPath then resolves "." and ".." parts.
        holder = holder.left(at) + QDir::cleanPath(folder.absoluteFilePath(value));
    }
    return arguments;
}

// Reads the arguments, the program's name first, into a request. A result other than Invalid has
// passed all the checks on its path, and only a Window request can carry a job. The order of the
// checks decides which error a line with several mistakes gets.
CommandLine parseCommandLine(const QStringList &arguments)
{
    const Options o;
    QCommandLineParser parser;
    o.addTo(parser);
    // parse() only reports an error, where process() would print it and end the program, so here
    // the caller keeps control of what happens.
    if (!parser.parse(arguments)) return invalid(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    // Only --cancel takes a word of its own: the id of the one job to stop.
    if (!positional.isEmpty() && !(parser.isSet(o.cancel) && positional.size() == 1))
        return invalid(QStringLiteral("unexpected argument: ") + positional.constFirst());
    // Help and then version win over the rest of the line, so "--help --start" shows the help
    // instead of complaining about a missing job.
    if (parser.isSet(o.help)) return {CommandLine::Request::Help, {}, std::nullopt, false};
    if (parser.isSet(o.version)) return {CommandLine::Request::Version, {}, std::nullopt, false};
    if (parser.isSet(o.json) && !parser.isSet(o.status))
        return invalid(QStringLiteral("--json goes only with --status"));
    for (const QCommandLineOption *alone : {&o.cancel, &o.status}) {
        if (!parser.isSet(*alone)) continue;
        // optionNames() lists every occurrence, so "--status --json" counts 2 and is allowed,
        // while "--cancel --cancel" counts 2 where 1 is the limit.
        const qsizetype allowed = alone == &o.status && parser.isSet(o.json) ? 2 : 1;
        if (parser.optionNames().size() > allowed)
            return invalid(QStringLiteral("--%1 goes alone").arg(alone->names().constFirst()));
        CommandLine line{
            alone == &o.cancel ? CommandLine::Request::Cancel : CommandLine::Request::Status, {}, std::nullopt, false};
        line.json = parser.isSet(o.json);
        // A word can be left here only with --cancel, as the check on positional arguments refused
        // it for any other line. Without one, jobId keeps its default.
        if (!positional.isEmpty()) {
            bool number = false;
            line.jobId = positional.constFirst().toInt(&number);
            // toInt also reads a signed number such as "+3", so the pattern insists on plain
            // digits. Ids begin at 1 here; 0 cannot be asked for.
            if (!number || line.jobId < 1
                || !positional.constFirst().contains(QRegularExpression(QStringLiteral("^[0-9]+$"))))
                return invalid(QStringLiteral("--cancel takes a job's id (a whole number), got %1")
                                   .arg(quoted(positional.constFirst())));
        }
        return line;
    }
    // Options with a value may come only once: the parser would quietly take the last, so "--in 10
    // --in 20" would mean 20. Plain switches such as --force are not listed, since repeating them
    // changes nothing.
    std::vector<const QCommandLineOption *> once{&o.action,     &o.date, &o.every,      &o.below,
                                                 &o.forMinutes, &o.file, &o.parameters, &o.warn};
    for (const QCommandLineOption &moment : o.moments) once.push_back(&moment);
    for (const QCommandLineOption *option : once) {
        if (parser.values(*option).size() > 1)
            return invalid(QStringLiteral("--%1 is given more than once").arg(option->names().constFirst()));
    }

    const bool hidden = parser.isSet(o.hidden);
    // Help, version, status, cancel and json have been dealt with by now, so any option besides
    // these three belongs to a job and calls for an --action.
    const bool anyJobOption =
        std::any_of(parser.optionNames().cbegin(), parser.optionNames().cend(), [](const QString &name) {
            return name != QLatin1String("start") && name != QLatin1String("add") && name != QLatin1String("hidden");
        });
    if (!parser.isSet(o.action)) {
        if (anyJobOption) return invalid(QStringLiteral("--action is missing"));
        for (const QCommandLineOption *arms : {&o.start, &o.add})
            if (parser.isSet(*arms))
                return invalid(
                    QStringLiteral("--%1 needs a job (--action and its moment)").arg(arms->names().constFirst()));
        // No job at all: the window is simply opened, or kept hidden with --hidden.
        return {CommandLine::Request::Window, {}, std::nullopt, hidden};
    }
    if (parser.isSet(o.start) && parser.isSet(o.add))
        return invalid(QStringLiteral("--start and --add do not go together"));

    JobOrder job;
    // The name is checked without regard to --force first. Only then is the exact pair looked up,
    // so "unknown action" is never said of a known action that merely has no forced variant.
    const QString name = parser.value(o.action);
    const bool forced = parser.isSet(o.force);
    if (!anyActionNamed(name))
        return invalid(
            QStringLiteral("unknown action %1 (%2)").arg(quoted(name), actionNames(false).join(QStringLiteral(", "))));
    const ActionRow *row = actionNamed(name, forced);
    if (!row) return invalid(QStringLiteral("--force does not go with --action %1").arg(name));
    job.actionIndex = row->index;

    if (row->kind == ActionKind::RunAProgram) {
        // The file is required and must not be empty, while the parameters may be left out.
        if (!parser.isSet(o.file)) return invalid(QStringLiteral("--action run needs --file"));
        job.file = parser.value(o.file);
        if (job.file->isEmpty()) return invalid(QStringLiteral("--file is empty"));
        if (parser.isSet(o.parameters)) job.parameters = parser.value(o.parameters);
    } else if (parser.isSet(o.file) || parser.isSet(o.parameters)) {
        return invalid(QStringLiteral("--file and --parameters go only with --action run"));
    }

    // Collects the moments given, for the errors, and all there are, for the hint when none is
    // given. With several given, job.mode holds the last in table order until the checks below
    // settle or refuse them.
    QStringList moments, allMoments;
    for (const MomentRow &moment : kMoments) {
        const QString option = QStringLiteral("--") + QLatin1String(moment.option);
        allMoments << option;
        if (parser.isSet(o.moment(moment.mode))) {
            moments << option;
            job.mode = moment.mode;
        }
    }
    if (moments.isEmpty()) {
        // What needs a clock time says so, rather than that some moment is missing.
        for (const QCommandLineOption *atOnly : {&o.every, &o.date})
            if (parser.isSet(*atOnly))
                return invalid(QStringLiteral("--%1 needs --at").arg(atOnly->names().constFirst()));
        return invalid(QStringLiteral("a moment is missing: ") + inWords(allMoments));
    }
    const QCommandLineOption &at = o.moment(Mode::OneTime);
    // A clock time beside a moment that takes one is its latest: whichever comes first.
    bool atIsLatest = false;
    if (moments.size() == 2 && parser.isSet(at)) {
        // For "--idle 1h --at 01:00" the loop sets the mode to Idle whatever the table's order
        // left in it, and 01:00 becomes the latest. Two moments of which none takes a latest leave
        // atIsLatest false and are refused below, as are three or more.
        for (const MomentRow &moment : kMoments)
            if (moment.takesLatest && parser.isSet(o.moment(moment.mode))) {
                job.mode = moment.mode;
                atIsLatest = true;
            }
    }
    if (moments.size() > 1 && !atIsLatest)
        return invalid(moments.join(QStringLiteral(" and ")) + QStringLiteral(" do not go together"));
    if (atIsLatest) {
        const std::optional<std::pair<int, int>> time = humanClockTime(parser.value(at));
        if (!time)
            return invalid(
                QStringLiteral("--at needs a time such as 21:30, 9:05 or 9pm, got %1").arg(quoted(parser.value(at))));
        // Only a time of day is kept; no day is settled here.
        job.latest = QTime(time->first, time->second);
        // A latest moment has neither a day of its own nor repeats, so --date and --every would
        // have nothing to apply to.
        for (const QCommandLineOption *atOnly : {&o.every, &o.date})
            if (parser.isSet(*atOnly))
                return invalid(QStringLiteral("--%1 does not go with --at as the latest moment")
                                   .arg(atOnly->names().constFirst()));
    }
    // Reached when some other moment is given, as in "--in 90 --every day"; a line with no moment
    // at all was answered above.
    if (parser.isSet(o.date) && !parser.isSet(at)) return invalid(QStringLiteral("--date goes only with --at"));
    if (parser.isSet(o.every) && !parser.isSet(at)) return invalid(QStringLiteral("--every goes only with --at"));
    if (parser.isSet(o.every) && parser.isSet(o.date))
        return invalid(QStringLiteral("--every and --date do not go together"));
    for (const QCommandLineOption *quietOnly : {&o.below, &o.forMinutes}) {
        if (parser.isSet(*quietOnly) && job.mode != Mode::Quiet)
            return invalid(QStringLiteral("--%1 goes only with --when-quiet").arg(quietOnly->names().constFirst()));
    }

    // Goes by the settled mode, so with --at as the latest this is the value of the other moment,
    // not the clock time.
    const QString momentValue = parser.value(o.moment(job.mode));
    switch (job.mode) {
    case Mode::OneTime: {
        const std::optional<std::pair<int, int>> time = humanClockTime(momentValue);
        if (!time)
            return invalid(
                QStringLiteral("--at needs a time such as 21:30, 9:05 or 9pm, got %1").arg(quoted(momentValue)));
        // The order carries hour and minute as text: "9pm" arrives as 21 and 0, each passed
        // through formatTwoDigits.
        job.hour = formatTwoDigits(QString::number(time->first));
        job.minute = formatTwoDigits(QString::number(time->second));
        if (parser.isSet(o.date)) {
            const QString day = parser.value(o.date);
            const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
            // fromString gives an invalid date for a wrong form and also for a day the calendar
            // lacks, such as 30 February.
            if (!date.isValid())
                return invalid(QStringLiteral("--date needs a day YYYY-MM-DD, got %1").arg(quoted(day)));
            job.date = date;
        }
        if (parser.isSet(o.every)) {
            const QString days = parser.value(o.every);
            const std::optional<Weekdays> every = weekdaysFromText(days);
            // kOnce means no repeating day, which contradicts --every, so it is refused like a
            // text that cannot be read.
            if (!every || *every == kOnce)
                return invalid(
                    QStringLiteral("--every needs day, weekdays or days such as mon,thu, got %1").arg(quoted(days)));
            job.every = *every;
        }
        break;
    }
    case Mode::CountDown:
    case Mode::Idle: {
        // Countdown and idle share this code, so the option's name is taken from the table for the
        // error to name the one that was typed.
        const QString option = QLatin1String(momentRow(job.mode).option);
        const std::optional<QString> minutes = humanMinutes(momentValue);
        // humanMinutes checks the form and minutesValue the range; "2h" goes into the order as
        // "120".
        if (!minutes || !minutesValue(*minutes))
            return invalid(QStringLiteral("--%1 needs a time such as 90, 90m, 2h or 1h30m, up to %2 minutes, got %3")
                               .arg(option)
                               .arg(kMaxMinutes)
                               .arg(quoted(momentValue)));
        job.minutes = *minutes;
        break;
    }
    case Mode::ProgramEnds:
        // Trimmed before the checks, so a name of blanks counts as empty and blanks at the ends do
        // not count towards the length.
        job.program = momentValue.trimmed();
        if (job.program.isEmpty()) return invalid(QStringLiteral("--when-ends is empty"));
        // As long as the window's field takes: a longer one would be cut there.
        if (job.program.size() > kMaxProgramName)
            return invalid(QStringLiteral("--when-ends is longer than %1 characters").arg(kMaxProgramName));
        break;
    case Mode::Quiet: {
        const QuietRow *kind = quietKindNamed(momentValue);
        if (!kind)
            return invalid(
                QStringLiteral("--when-quiet needs %1, got %2").arg(inWords(quietKindNames()), quoted(momentValue)));
        job.quietKind = kind->kind;
        // The kind's own defaults go in first; --below and --for then replace them one by one, so
        // either can be given without the other.
        job.quietBelow = QString::number(kind->defaultBelow);
        job.quietMinutes = QString::number(kind->defaultMinutes);
        if (parser.isSet(o.below)) {
            // A maxBelow of 0 marks a kind without a threshold, for which any --below is refused.
            if (kind->maxBelow == 0)
                return invalid(QStringLiteral("--below does not go with --when-quiet ") + momentValue);
            job.quietBelow = parser.value(o.below);
            bool whole = false;
            // A number too large for an int makes toInt fail and whole false, so it is refused
            // rather than cut down.
            const int below = job.quietBelow.toInt(&whole);
            if (!whole || below < 1 || below > kind->maxBelow
                || !job.quietBelow.contains(QRegularExpression(QStringLiteral("^[0-9]+$"))))
                return invalid(QStringLiteral("--below needs a whole number from 1 to %1, got %2")
                                   .arg(QString::number(kind->maxBelow), quoted(job.quietBelow)));
        }
        if (parser.isSet(o.forMinutes)) {
            // In the same way, defaultMinutes of 0 marks a kind that has no waiting time to set.
            if (kind->defaultMinutes == 0)
                return invalid(QStringLiteral("--for does not go with --when-quiet ") + momentValue);
            job.quietMinutes = parser.value(o.forMinutes);
            if (const auto error = checkMinutes(QStringLiteral("for"), job.quietMinutes)) return invalid(*error);
            // checkMinutes speaks only of the upper limit, so the lower one has its own test and
            // error.
            if (job.quietMinutes.toInt() < 1) return invalid(QStringLiteral("--for needs at least one minute"));
        }
        break;
    }
    }

    if (parser.isSet(o.warn) && parser.isSet(o.noWarn))
        return invalid(QStringLiteral("--warn and --no-warn do not go together"));
    // With neither option job.warn is left untouched, which stays distinct from an explicit no.
    if (parser.isSet(o.noWarn)) job.warn = false;
    if (parser.isSet(o.warn)) {
        const QString seconds = parser.value(o.warn);
        bool whole = false;
        const int value = seconds.toInt(&whole);
        // Zero seconds is accepted; signs, blanks and numbers beyond an int are not.
        if (!whole || value < 0 || !seconds.contains(QRegularExpression(QStringLiteral("^[0-9]+$"))))
            return invalid(QStringLiteral("--warn needs a whole number of seconds, got %1").arg(quoted(seconds)));
        job.warn = true;
        job.warnSeconds = value;
    }
    // At most one of the two is set here. With neither, the order only fills the window's inputs.
    job.start = parser.isSet(o.start);
    job.beside = parser.isSet(o.add);
    return {CommandLine::Request::Window, {}, job, hidden};
}

// Builds the help from Qt's own text for the description and usage, and from a listing made here
// for the options. Every option of all() appears, under the name the parser knows.
QString commandLineHelp(const QString &program)
{
    const Options o;
    QCommandLineParser parser;
    // Both places are filled in one call, so a "%2" within the program's name would not be
    // replaced in turn.
    parser.setApplicationDescription(
        QStringLiteral(
            "Carries out one action (%2) at "
            "a clock time, after a countdown, after minutes without input, when a program ends or when "
            "the computer is quiet.\n"
            "Settings: $XDG_CONFIG_HOME/quorvane/settings.xml. Started without arguments, it opens its "
            "window.\n\n"
            "A job fills the window's inputs; with --start it is started at once, with --add beside the armed jobs:\n"
            "  %1 [--hidden] --action ACTION\n"
            "      (--at TIME [--date YYYY-MM-DD | --every day|weekdays|DAYS] |\n"
            "       --in TIME | --idle TIME | --when-ends PROGRAM|PID |\n"
            "       --when-quiet network|processor|playback|battery\n"
            "           [--below N] [--for MINUTES])\n"
            "      [--force] [--file PATH "
            "[--parameters TEXT]]\n"
            "      [--at TIME with --idle, --when-ends or --when-quiet: at the latest]\n"
            "      [--warn SECONDS | --no-warn] [--start | --add]\n"
            "  %1 --status [--json] | --cancel [ID]\n"
            "Example: %1 --action shutdown --in 90 --start\n"
            "         %1 --action shutdown --at 23:00 --every weekdays --start\n"
            "         %1 --action hibernate --when-quiet network --below 50 \\\n"
            "             --for 5 --at 01:00 --add")
            .arg(program, actionsInProse()));
    // The options are listed by hand further down, yet Qt must know them too: its text then has
    // the "Options:" heading at which it is cut off.
    o.addTo(parser);
    // Qt's listing cuts a long word (a list of days) in the middle, and a terminal would cut the long
    // lines anywhere: every line is broken here, only between words, each option's description
    // under it.
    const int width = 79;
    const auto wrapped = [width](const QString &text, int indent) -> QString {
        QString out, line = QString(indent, QLatin1Char(' '));
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A line is broken only if it already holds a word, so a word longer than the width
            // stands whole on its own line. With 70 characters in the line, a word of 8 still fits
            // (70 + 1 + 8 = 79) and one of 9 moves down.
            if (line.size() > indent && line.size() + 1 + word.size() > width) {
                out += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
            }
            if (line.size() > indent) line += QLatin1Char(' ');
            line += word;
        }
        return out + line + QLatin1Char('\n');
    };
    QString help;
    // Qt writes <executable_name> where no application object exists, so the help can also be made
    // before there is one.
    const QString head = parser.helpText().replace(QLatin1String("<executable_name>"), program);
    for (const QString &line : head.left(head.indexOf(QLatin1String("\nOptions:\n"))).split(QLatin1Char('\n'))) {
        // The usage lines keep their own breaks and indents.
        if (line.size() <= width || line.startsWith(QLatin1Char(' '))) help += line + QLatin1Char('\n');
        else help += wrapped(line, 0);
    }
    while (help.endsWith(QStringLiteral("\n\n"))) help.chop(1);
    // The text so far ends in a single line break, so the one in front of the heading makes
    // exactly one blank line.
    help += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption *option : o.all()) {
        QStringList names;
        for (const QString &name : option->names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        help += QStringLiteral("  ") + names.join(QStringLiteral(", "));
        // Only options that take a value have a value name, giving "--in <TIME>" but plain
        // "--force".
        if (!option->valueName().isEmpty()) help += QStringLiteral(" <") + option->valueName() + QLatin1Char('>');
        help += QLatin1Char('\n') + wrapped(option->description(), 8);
    }
    return help;
}

} // namespace quorvane
