/*
 * Writes, reads and deletes the desktop entry that makes the session start a program at login.
 * contents builds the entry text: execLineOf quotes each argument, then escapes the whole line as
 * a string value. commandOf undoes both steps, and isEnabled uses it to check that an entry it
 * finds still starts this program and has not been switched off. setEnabled writes the file whole
 * through QSaveFile, or deletes it.
 */
#include "xdg_autostart_entry.h"

#include "core/exceptions/corvane_error.h"
#include "host/platform/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvane::host {

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c) {
    // Any one of these characters puts the whole argument in double quotes; an argument with none
    // of them stays bare.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Line breaks and tabs have escapes of their own; no other control character can be written.
bool isUnwritable(QChar c) {
    // CR, LF and tab are allowed because escapedString writes them as \r, \n and \t; NUL, the
    // other control characters and DEL make execLineOf throw.
    return (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') || c.unicode() == 0x7f;
}

QString quoted(const QString &argument) {
    QString out = argument;
    // A percent sign starts a field code in Exec, so a literal % is doubled in both bare and
    // quoted arguments; commandOf halves it again.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument must be quoted, or it would vanish between the spaces; it becomes "".
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), isReserved))
        return out;
    QString inner;
    for (const QChar c : std::as_const(out)) {
        // Inside quotes only these four characters take a backslash; e.g. the argument $x becomes
        // "\$x".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += QLatin1Char('\\');
        inner += c;
    }
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The escapes every desktop-entry string value takes, on top of the Exec quoting.
QString escapedString(const QString &value) {
    QString out;
    for (const QChar c : value) {
        // Doubling backslashes keeps the ones that quoted added: \\$ in the file reads back as \$,
        // which commandOf then unquotes.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapedString(const QString &value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += QLatin1Char(' ');
        else if (next == u'n')
            out += QLatin1Char('\n');
        else if (next == u't')
            out += QLatin1Char('\t');
        else if (next == u'r')
            out += QLatin1Char('\r');
        else if (next == u'\\')
            out += QLatin1Char('\\');
        else
            out += QLatin1Char('\\') + next;
    }
    return out;
}

bool isSameProgram(const QString &a, const QString &b) {
    if (a == b)
        return true;
    // When the texts differ, links and relative parts are resolved; a path that does not exist
    // gives an empty canonical path and so never matches.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

// The defaults are resolved once, here, so later changes to the environment do not move the entry.
XdgAutostartEntry::XdgAutostartEntry(QString id, QStringList arguments, QString program, QString folder)
    : m_id(std::move(id)), m_arguments(std::move(arguments)),
      m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                      QStringLiteral("/autostart")
                                : std::move(folder)) {}

QString XdgAutostartEntry::filePath() const {
    // The id becomes the file name as given; e.g. com.corvane.desktop gives
    // <folder>/com.corvane.desktop.desktop.
    return m_folder + QLatin1Char('/') + m_id + QStringLiteral(".desktop");
}

QString XdgAutostartEntry::execLineOf(const QStringList &command) {
    QStringList parts;
    for (const QString &argument : command) {
        // Checked before quoting, since neither quotes nor escapes can carry these characters.
        if (std::any_of(argument.begin(), argument.end(), isUnwritable))
            throw CorvaneError(QStringLiteral("The command to start holds a control character that an "
                                              "autostart entry cannot carry"));
        parts.append(quoted(argument));
    }
    // The separators are joined in before escaping, so they stay plain spaces, which commandOf
    // splits on.
    return escapedString(parts.join(QLatin1Char(' ')));
}

std::optional<QStringList> XdgAutostartEntry::commandOf(const QString &execValue) {
    // Escapes are undone before the line is split, the reverse order of execLineOf.
    const QString line = unescapedString(execValue);
    QStringList command;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            inArgument = true;
            for (++i; i < line.size() && line[i] != u'"'; ++i) {
                // Inside quotes a backslash is dropped only before ", `, $ or \; any other
                // backslash is kept along with the character after it.
                if (line[i] == u'\\' && i + 1 < line.size() && QStringView(u"\"`$\\").contains(line[i + 1]))
                    ++i;
                current += line[i];
            }
            // Reaching the end means the closing quote is missing, so the whole value counts as
            // malformed.
            if (i == line.size())
                return std::nullopt;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // The inArgument flag decides whether to emit an argument, not whether current is
            // empty, so a quoted "" still yields an empty argument.
            if (inArgument)
                command.append(std::exchange(current, QString()));
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        command.append(current);
    // Percent signs are halved after splitting; e.g. 100%% becomes 100%.
    for (QString &argument : command)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return command;
}

QString XdgAutostartEntry::contents() const {
    // The program goes first, because isEnabled compares the first word of Exec with it.
    QStringList command{m_program};
    command += m_arguments;
    return QStringList{
               kGroup,
               QStringLiteral("Type=Application"),
               QStringLiteral("Name=Corvane"),
               QStringLiteral("Exec=") + execLineOf(command),
               // Once the program is uninstalled, the desktop skips the entry the user's folder keeps.
               QStringLiteral("TryExec=") + escapedString(m_program),
               QStringLiteral("Icon=corvane"),
               QStringLiteral("Terminal=false"),
               QStringLiteral("NoDisplay=false"),
               QStringLiteral("X-GNOME-Autostart-enabled=true"),
           }
               .join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

bool XdgAutostartEntry::isEnabled() const {
    QFile file(filePath());
    // A missing or unreadable file counts as disabled.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inGroup = false;
    std::optional<QStringList> command;
    bool hidden = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys in the [Desktop Entry] group count; any later group, such as an action's,
            // ends it.
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A later Exec replaces an earlier one, and a malformed one leaves nullopt, which reads as
        // disabled.
        if (key == QLatin1String("Exec"))
            command = commandOf(value);
        // The desktops' own settings switch an entry off with these instead of removing it.
        else if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
                 (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            hidden = true;
    }
    // Only the program is compared, not the arguments, so an entry with other arguments still
    // counts as enabled.
    return !hidden && command && !command->isEmpty() && isSameProgram(command->first(), m_program);
}

void XdgAutostartEntry::setEnabled(bool enabled) {
    if (enabled)
        write();
    else
        remove();
}

void XdgAutostartEntry::write() const {
    const QByteArray text = contents().toUtf8();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        throw CorvaneError(QStringLiteral("The autostart folder %1 cannot be created").arg(m_folder));
    // The desktop starts whatever this folder names, so it must be the user's alone to fill.
    if (!isOwnedByThisUser(m_folder))
        throw CorvaneError(
            QStringLiteral("The autostart folder %1 does not belong to this user").arg(m_folder));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier entry in place.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        throw CorvaneError(
            QStringLiteral("%1 cannot be written: %2").arg(file.fileName(), file.errorString()));
    file.write(text);
    // Readable by the session's tools, writable by the user alone, whatever an earlier file had.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!file.commit())
        throw CorvaneError(
            QStringLiteral("%1 cannot be written: %2").arg(file.fileName(), file.errorString()));
}

void XdgAutostartEntry::remove() const {
    QFile file(filePath());
    // QFileInfo::exists is false for a link whose target is gone, so isSymLink makes sure such a
    // link is removed too; when there is neither, there is nothing to do.
    if (!QFileInfo::exists(file.fileName()) && !QFileInfo(file.fileName()).isSymLink())
        return;
    if (!file.remove())
        throw CorvaneError(
            QStringLiteral("%1 cannot be removed: %2").arg(file.fileName(), file.errorString()));
}

} // namespace corvane::host
