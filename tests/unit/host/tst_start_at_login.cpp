/*
 * Checks how the client starts itself at login on an XDG desktop: how XdgAutostartEntry quotes,
 * writes and reads back its desktop entry, how StartAtLoginSetting stores the user's decision and
 * applies the first-run default, how StatusTray and QML engines offer the toggle, and how the
 * window shows after a login start. init() makes a fresh temporary folder and sets it as
 * XDG_CONFIG_HOME, so entries land in its autostart subfolder, and cleanup() deletes it. The
 * helpers read a written file's text, mode and keys as a desktop would. Where
 * desktop-file-validate is installed, it checks each written entry.
 */
#include "core/exceptions/corvane_error.h"
#include "core/localization/app_localization.h"
#include "core/platform/start_at_login_setting.h"
#include "core/utils/engine_handover.h"
#include "corvane_client/connection_summary.h"
#include "features/general/connection_status_feed.h"
#include "host/platform/login_start.h"
#include "host/platform/xdg_autostart_entry.h"
#include "host/status_tray.h"
#include "in_memory_stores.h"
#include "system_language.h"
#include "test_message_log.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::host;
using corvane::testing::InMemoryKeyValueStore;

// Registered so QTest data columns can carry an optional command (unset meaning an Exec that could
// not be parsed) and a StartWindow value.
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(corvane::host::StartWindow)

namespace {

// The store key under which the setting records that the user has decided; tests look it up in the
// in-memory store's values and operations.
const QString kDecided = QString::fromLatin1(StartAtLoginSetting::kDecidedKey);
// The argument every entry here adds after the program; isStartAtLogin looks for it to tell a
// login start from a user start.
const QString kArgument = QStringLiteral("--autostart");

// Permission bits only (st_mode masked to the low twelve bits), so the result compares directly
// with an octal such as 0644; -1 when stat fails, e.g. for a missing file.
int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The whole file as UTF-8, or an empty string when it cannot be opened, as for a missing file or a
// folder.
QString textOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// False when the file cannot be opened. Tests also use it to put a regular file where the
// autostart folder belongs, so that creating the folder fails.
bool writeText(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// The raw value of one of the entry's keys, as the desktop reads it.
QString valueIn(const QString &entryText, const QString &key) {
    // Takes the first line that begins with key directly followed by =, with no regard for groups
    // or spaces around =; for the line Exec=/usr/bin/corvane --autostart and key Exec it returns
    // /usr/bin/corvane --autostart.
    const QStringList lines = entryText.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    // Empty when no line carries the key, as for an entry with no TryExec.
    return {};
}

// A desktop-entry string value with its escapes undone.
QString unescaped(const QString &value) {
    // The letters that follow a backslash in a desktop-entry string value; any other escaped
    // character stands for itself through the default passed to value().
    static const QHash<QChar, QChar> escapes{
        {u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'\\', u'\\'}};
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash in the last position has nothing after it to escape, so the else branch
        // keeps it as it is.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            // Example: /opt/a, backslash, s, b becomes /opt/a b; backslash then backslash becomes
            // one backslash.
            out += escapes.value(value[i], value[i]);
        } else {
            out += value[i];
        }
    }
    return out;
}

// The Exec value exactly as stored, still quoted and with its escapes in place, ready for
// commandOf or a direct compare.
QString execValueIn(const QString &entryText) {
    return valueIn(entryText, QStringLiteral("Exec"));
}

// Notes whether the window was asked to show without the focus at the moment it was shown.
class ShowWatch final : public QWindow {
public:
    // Reset on every show, so a later plain show() sets it back to false.
    bool withoutFocus = false;

protected:
    void showEvent(QShowEvent *event) override {
        // Read inside the show event so each showing records its own value; the test hides and
        // shows again and expects the second showing to differ.
        withoutFocus = property("_q_showWithoutActivating").toBool();
        QWindow::showEvent(event);
    }
};

} // namespace

// Each private slot is one QTest case. m_config is remade by init() before every case, and m_feed
// with m_connection gives StatusTray a connection summary to follow.
class TestStartAtLogin : public QObject {
    Q_OBJECT

    testing::SystemLanguage m_language;
    // The temporary folder used as XDG_CONFIG_HOME; resetting it in cleanup() deletes the folder
    // and every entry written during the test.
    std::unique_ptr<QTemporaryDir> m_config;
    ConnectionStatusFeed m_feed;
    // Built from m_feed, so it must be declared after it: members are constructed in declaration
    // order.
    ConnectionSummaryFeed m_connection{m_feed};

    // For a temporary folder /tmp/x this is /tmp/x/autostart, the folder where clientEntry()
    // writes.
    QString autostartFolder() const { return m_config->path() + QStringLiteral("/autostart"); }
    QString entryPath() const { return autostartFolder() + QStringLiteral("/corvane.desktop"); }

    // The service as the client makes it: the running program, the folder of $XDG_CONFIG_HOME.
    static std::shared_ptr<XdgAutostartEntry> clientEntry() {
        return std::make_shared<XdgAutostartEntry>(QStringLiteral("corvane"), QStringList{kArgument});
    }

    // Skips when the validator is not installed (package desktop-file-utils).
    static void expectValid(const QString &path) {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(validator, {path});
        // A ten-second limit, so a validator that hangs fails the test instead of blocking it.
        QVERIFY(process.waitForFinished(10000));
        const QByteArray output = process.readAll();
        // Passes only with exit code 0 and no output at all, so validator warnings fail too; the
        // merged output becomes the failure message.
        QVERIFY2(process.exitCode() == 0 && output.trimmed().isEmpty(), output.constData());
    }

private Q_SLOTS:
    // Installed once for the whole run so translated texts, such as the tray's Show Corvane,
    // compare as the cases expect.
    void initTestCase() { m_language.install(); }
    void cleanupTestCase() { m_language.remove(); }

    void init() {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        // Set before any entry is built, so every XdgAutostartEntry made in the case resolves its
        // folder under the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }
    void cleanup() { m_config.reset(); }

    // Each row pairs a program path with the Exec value as it must appear in the file; C++ string
    // escapes double every backslash in the source.
    void execLineQuotesWhatItMust_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec"); // the value as the file holds it
        QTest::newRow("plain") << QStringLiteral("/usr/bin/corvane")
                               << QStringLiteral("/usr/bin/corvane --autostart");
        // A space forces quotes around the program; the argument stays unquoted.
        QTest::newRow("spaces") << QStringLiteral("/opt/Corvane App/bin/corvane")
                                << QStringLiteral("\"/opt/Corvane App/bin/corvane\" --autostart");
        // Inside quotes ", `, $ and \ take a backslash, and the string escape then doubles each backslash.
        QTest::newRow("double quote")
            << QStringLiteral("/opt/a\"b/corvane") << QStringLiteral("\"/opt/a\\\\\"b/corvane\" --autostart");
        QTest::newRow("dollar and backtick")
            << QStringLiteral("/opt/$HOME/`x`/corvane")
            << QStringLiteral("\"/opt/\\\\$HOME/\\\\`x\\\\`/corvane\" --autostart");
        // One backslash in the path becomes two inside quotes, four after string-value escaping,
        // and eight in the C++ source.
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/corvane")
                                   << QStringLiteral("\"/opt/a\\\\\\\\b/corvane\" --autostart");
        // A lone % would be read as a field code.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/corvane")
                                 << QStringLiteral("/opt/100%%/corvane --autostart");
        // Quoting does not spare the percent sign: inside quotes it is still doubled to %%.
        QTest::newRow("percent and space") << QStringLiteral("/opt/50% off/corvane")
                                           << QStringLiteral("\"/opt/50%% off/corvane\" --autostart");
        // Single quote and tilde force quotes even without a space, but take no backslash inside
        // them.
        QTest::newRow("single quote and tilde") << QStringLiteral("/home/o'neil/~/corvane")
                                                << QStringLiteral("\"/home/o'neil/~/corvane\" --autostart");
        // Tab and line break are written as the string escapes backslash-t and backslash-n inside
        // quotes, never as raw control characters.
        QTest::newRow("tab and line break") << QStringLiteral("/opt/a\tb\nc/corvane")
                                            << QStringLiteral("\"/opt/a\\tb\\nc/corvane\" --autostart");
        // Letters outside ASCII pass through unquoted and unescaped, written as UTF-8.
        QTest::newRow("not ASCII") << QStringLiteral("/home/j\u00f3zef/corvane")
                                   << QStringLiteral("/home/j\u00f3zef/corvane --autostart");
    }

    void execLineQuotesWhatItMust() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // execLineOf builds the Exec value from a command list and commandOf parses it back; both
        // compares together show the two are inverse for every row.
        QCOMPARE(XdgAutostartEntry::execLineOf({program, kArgument}), exec);
        QCOMPARE(XdgAutostartEntry::commandOf(exec), std::optional(QStringList{program, kArgument}));

        // The third argument names the program explicitly in place of the running one; the folder
        // still comes from XDG_CONFIG_HOME.
        XdgAutostartEntry entry(QStringLiteral("corvane"), {kArgument}, program);
        entry.setEnabled(true);
        // The file must hold exactly what execLineOf returns, not merely something that parses to
        // the same command.
        QCOMPARE(execValueIn(textOf(entry.filePath())), exec);
        QVERIFY(entry.isEnabled());
        // The program alone, unquoted: the desktop checks it exists before it runs Exec.
        const QString tryExec = valueIn(textOf(entry.filePath()), QStringLiteral("TryExec"));
        // TryExec carries string escapes but no quoting, so unescaping alone returns the path,
        // e.g. backslash-t back to a tab.
        QCOMPARE(unescaped(tryExec), program);
    }

    // Reuses the quoting rows so every spelling execLineOf produces is also put through
    // desktop-file-validate.
    void writtenEntryPassesTheValidator_data() { execLineQuotesWhatItMust_data(); }
    void writtenEntryPassesTheValidator() {
        QFETCH(QString, program);
        XdgAutostartEntry entry(QStringLiteral("corvane"), {kArgument}, program);
        entry.setEnabled(true);
        expectValid(entry.filePath());
    }

    // Entries written by hand or by other tools.
    void commandOfReadsOtherSpellings_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<std::optional<QStringList>>("command");
        // An unset optional is commandOf's answer for an Exec it cannot parse; an empty list, in
        // the last row, is the answer for an empty value.
        const std::optional<QStringList> malformed;
        QTest::newRow("runs of spaces")
            << QStringLiteral("/usr/bin/corvane   --autostart")
            << std::optional(QStringList{QStringLiteral("/usr/bin/corvane"), kArgument});
        QTest::newRow("string escape for a space")
            << QStringLiteral("/usr/bin/corvane\\s--autostart")
            << std::optional(QStringList{QStringLiteral("/usr/bin/corvane"), kArgument});
        // Field codes such as %U come back as an argument of their own; commandOf does not expand
        // them.
        QTest::newRow("field code kept")
            << QStringLiteral("\"/opt/a b/corvane\" %U")
            << std::optional(QStringList{QStringLiteral("/opt/a b/corvane"), QStringLiteral("%U")});
        QTest::newRow("quote left open") << QStringLiteral("\"/opt/a b/corvane --autostart") << malformed;
        QTest::newRow("empty") << QString() << std::optional(QStringList{});
    }
    void commandOfReadsOtherSpellings() {
        QFETCH(QString, exec);
        QTEST(XdgAutostartEntry::commandOf(exec), "command");
    }

    void controlCharacterIsRefusedAndNothingWritten() {
        XdgAutostartEntry entry(QStringLiteral("corvane"), {kArgument}, QStringLiteral("/opt/a\x01/corvane"));
        // A control character other than tab or line break makes execLineOf throw CorvaneError;
        // setEnabled throws the same before any file exists, so isEnabled stays false.
        QVERIFY_THROWS_EXCEPTION(CorvaneError, XdgAutostartEntry::execLineOf({entry.program()}));
        QVERIFY_THROWS_EXCEPTION(CorvaneError, entry.setEnabled(true));
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.isEnabled());
    }

    // The status area's entry turns the autostart entry on and off, for the program that runs.
    void trayEntryWritesAndRemovesTheAutostartEntry() {
        StartAtLoginSetting setting(nullptr);
        auto store = std::make_shared<InMemoryKeyValueStore>();
        // attach hands the setting its entry and a store for the decision; before it the setting
        // has nothing to toggle and refuses to turn on.
        setting.attach(clientEntry(), store);
        // The lambda answers whether a status area exists; true here so the tray builds its icon
        // and menu.
        StatusTray tray(m_connection, [] { return true; });
        tray.offerStartAtLogin(setting);

        const QList<QAction *> actions = tray.icon()->contextMenu()->actions();
        // offerStartAtLogin puts its action between Show and Quit, so the menu grows from two
        // actions to three.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Show Corvane"));
        QCOMPARE(actions[1], tray.startAtLoginAction());
        QCOMPARE(actions[1]->text(), QStringLiteral("Start at login"));
        QCOMPARE(actions[2]->text(), QStringLiteral("Quit Corvane"));
        QAction *action = actions[1];
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        QVERIFY(!QFile::exists(entryPath()));

        action->trigger();
        QVERIFY(action->isChecked());
        QVERIFY(setting.isEnabled());
        QVERIFY(QFile::exists(entryPath()));
        // Owner read and write, everyone else read only.
        QCOMPARE(modeOf(entryPath()), 0644);
        const QString text = textOf(entryPath());
        // Compared as a parsed command, so the check holds whether or not the test binary's path
        // needs quoting.
        QCOMPARE(XdgAutostartEntry::commandOf(execValueIn(text)),
                 std::optional(QStringList{QCoreApplication::applicationFilePath(), kArgument}));
        for (const char *line : {"[Desktop Entry]", "Type=Application", "Name=Corvane", "Icon=corvane",
                                 "X-GNOME-Autostart-enabled=true"})
            QVERIFY2(text.split(QLatin1Char('\n')).contains(QLatin1String(line)), line);
        // A toggle from the tray also records in the store that the user has decided.
        QCOMPARE(store->values.value(kDecided), QVariant(true));
        expectValid(entryPath());

        // The second trigger deletes the entry file outright.
        action->trigger();
        QVERIFY(!action->isChecked());
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!setting.isEnabled());
    }

    // Changed behind the client's back (the desktop's own settings), the check mark follows when the
    // menu opens.
    void trayEntryRereadsBeforeTheMenuOpens() {
        StartAtLoginSetting setting(nullptr);
        const auto entry = clientEntry();
        setting.attach(entry, std::make_shared<InMemoryKeyValueStore>());
        StatusTray tray(m_connection, [] { return true; });
        tray.offerStartAtLogin(setting);
        // Writes the file through the entry itself, past the setting, so the action's check mark
        // lags until something rereads the entry.
        entry->setEnabled(true);
        QVERIFY(!tray.startAtLoginAction()->isChecked());
        // The tray rereads the entry when the menu is about to show, so emitting the signal by
        // hand updates the check mark.
        Q_EMIT tray.icon()->contextMenu()->aboutToShow();
        QVERIFY(tray.startAtLoginAction()->isChecked());
    }

    // A folder that cannot be written: a clear reason, the check mark back on the real state, and no
    // record that the user decided.
    void refusedChangeKeepsTheRealState() {
        // A regular file named autostart blocks creating the folder, so turning the entry on must
        // fail.
        QVERIFY(writeText(autostartFolder(), QStringLiteral("not a folder")));
        StartAtLoginSetting setting(nullptr);
        auto store = std::make_shared<InMemoryKeyValueStore>();
        setting.attach(clientEntry(), store);
        StatusTray tray(m_connection, [] { return true; });
        tray.offerStartAtLogin(setting);
        QSignalSpy failures(&setting, &StartAtLoginSetting::failed);

        testing::TestMessageLog log;
        tray.startAtLoginAction()->trigger();
        // One failed signal, and its first argument, the message, names the folder.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).at(0).toString().contains(autostartFolder()),
                 qPrintable(failures.at(0).at(0).toString()));
        QVERIFY(!tray.startAtLoginAction()->isChecked());
        // A failed change records no decision, so a later first-run default can still try.
        QVERIFY(!store->values.contains(kDecided));
        // The blocking file is left untouched.
        QCOMPARE(textOf(autostartFolder()), QStringLiteral("not a folder"));
        // The failure also reaches the message log, which TestMessageLog captures while it exists.
        QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("could not be turned on")));
    }

    // The desktop reads the entry as on only when it starts this program and nothing switched it off.
    void entryIsReadBack_data() {
        QTest::addColumn<QString>("contents"); // null: no file
        QTest::addColumn<bool>("enabled");
        // The program path with a space, quoted the way execLineOf writes it.
        const QString ours = QStringLiteral("Exec=\"/opt/Corvane App/corvane\" --autostart");
        const QString head = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\n");
        QTest::newRow("ours") << head + ours << true;
        QTest::newRow("ours, spaced around =")
            << head + QStringLiteral("Exec = \"/opt/Corvane App/corvane\"") << true;
        QTest::newRow("no file") << QString() << false;
        QTest::newRow("another program") << head + QStringLiteral("Exec=/usr/bin/other --autostart") << false;
        // Unquoted, this starts /opt/Corvane with two arguments.
        QTest::newRow("ours, unquoted")
            << head + QStringLiteral("Exec=/opt/Corvane App/corvane --autostart") << false;
        QTest::newRow("hidden") << head + ours + QStringLiteral("\nHidden=true") << false;
        QTest::newRow("switched off by GNOME")
            << head + ours + QStringLiteral("\nX-GNOME-Autostart-enabled=false") << false;
        // This Exec sits under a [Desktop Action] group, so it belongs to that action and not to
        // the entry.
        QTest::newRow("Exec of an action only")
            << head + QStringLiteral("[Desktop Action quit]\n") + ours << false;
        QTest::newRow("quote left open")
            << head + QStringLiteral("Exec=\"/opt/Corvane App/corvane --autostart") << false;
        QTest::newRow("no Exec") << head << false;
    }
    void entryIsReadBack() {
        QFETCH(QString, contents);
        // The fourth argument names the folder explicitly; it is the same folder XDG_CONFIG_HOME
        // gives.
        XdgAutostartEntry entry(QStringLiteral("corvane"), {kArgument},
                                QStringLiteral("/opt/Corvane App/corvane"), autostartFolder());
        // Made here because writeText does not create parent folders.
        QVERIFY(QDir().mkpath(autostartFolder()));
        if (!contents.isNull())
            QVERIFY(writeText(entry.filePath(), contents));
        QTEST(entry.isEnabled(), "enabled");
    }

    // An entry left by another copy of the client, open to everyone: replaced, and no longer writable by
    // others.
    void enablingReplacesAStaleEntry() {
        const auto entry = clientEntry();
        QVERIFY(QDir().mkpath(autostartFolder()));
        QVERIFY(writeText(
            entry->filePath(),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nExec=/old/corvane\n")));
        // 0666 leaves the old file writable by everyone; turning on must rewrite it and bring the
        // mode back to 0644.
        QVERIFY(::chmod(QFile::encodeName(entry->filePath()).constData(), 0666) == 0);
        // /old/corvane is another program, so the entry reads as off before it is replaced.
        QVERIFY(!entry->isEnabled());
        entry->setEnabled(true);
        QVERIFY(entry->isEnabled());
        QCOMPARE(modeOf(entry->filePath()), 0644);
        QVERIFY(!textOf(entry->filePath()).contains(QLatin1String("/old/corvane")));
        // Turning off what is already off is no error.
        entry->setEnabled(false);
        // A second call with no file present must not throw.
        entry->setEnabled(false);
        QVERIFY(!QFile::exists(entry->filePath()));
    }

    // Checked by default the first time only: a later unchecked choice stands at every start after.
    void firstRunTurnsItOnOnce() {
        auto store = std::make_shared<InMemoryKeyValueStore>();
        {
            StartAtLoginSetting first(nullptr);
            first.attach(clientEntry(), store);
            // True only when the default actually turned the entry on; it records the decision in
            // the same step.
            QVERIFY(first.applyFirstRunDefault());
            QVERIFY(first.isEnabled());
            QVERIFY(QFile::exists(entryPath()));
            QCOMPARE(store->values.value(kDecided), QVariant(true));
            // Running the start-up again in the same run changes nothing.
            QVERIFY(!first.applyFirstRunDefault());
            // Returns true on success and writes the decision key a second time.
            QVERIFY(first.setEnabled(false));
            QVERIFY(!QFile::exists(entryPath()));
        }
        StartAtLoginSetting next(nullptr);
        next.attach(clientEntry(), store);
        // A stored decision exists, so the default is not applied again although the entry is off.
        QVERIFY(!next.applyFirstRunDefault());
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!next.isEnabled());
        // Exactly two writes of the decision key, one by the default and one by setEnabled(false);
        // the second setting only read it.
        QCOMPARE(store->operations, QStringList(2, QStringLiteral("write ") + kDecided));
    }

    // Turned off before the default ever succeeded (say, the folder could not be written at the first
    // run): the default does not undo it either.
    void choiceBeforeTheDefaultStands() {
        auto store = std::make_shared<InMemoryKeyValueStore>();
        StartAtLoginSetting setting(nullptr);
        setting.attach(clientEntry(), store);
        // Turning off what is already off still succeeds and writes the decision key, which then
        // blocks the default.
        QVERIFY(setting.setEnabled(false));
        QVERIFY(!setting.applyFirstRunDefault());
        QVERIFY(!QFile::exists(entryPath()));
    }

    // A first run whose default fails records nothing, so the next run tries again.
    void failedDefaultIsTriedAgain() {
        auto store = std::make_shared<InMemoryKeyValueStore>();
        QVERIFY(writeText(autostartFolder(), QStringLiteral("not a folder")));
        StartAtLoginSetting setting(nullptr);
        setting.attach(clientEntry(), store);
        testing::TestMessageLog log;
        QVERIFY(!setting.applyFirstRunDefault());
        // Nothing at all is stored, not even a false decision.
        QVERIFY(store->values.isEmpty());
        // The logged message names the folder that could not be written.
        QVERIFY(log.messages().join(QLatin1Char('\n')).contains(autostartFolder()));

        // With the blocking file gone, the same setting's next default succeeds.
        QVERIFY(QFile::remove(autostartFolder()));
        QVERIFY(setting.applyFirstRunDefault());
        QVERIFY(QFile::exists(entryPath()));
    }

    // The header's menu offers the entry only while no status area does, and only with a service.
    void windowMenuOffersItWithoutAStatusArea() {
        StartAtLoginSetting setting(nullptr);
        QSignalSpy offers(&setting, &StartAtLoginSetting::offerChanged);
        // Before attach there is no entry to toggle, so nothing is offered.
        QVERIFY(!setting.offeredInWindow());
        setting.attach(clientEntry(), std::make_shared<InMemoryKeyValueStore>());
        QVERIFY(setting.offeredInWindow());
        {
            // Without a status area, offerStartAtLogin adds no action and the window menu keeps
            // the offer.
            StatusTray none(m_connection, [] { return false; });
            none.offerStartAtLogin(setting);
            QVERIFY(none.startAtLoginAction() == nullptr);
            QVERIFY(setting.offeredInWindow());
        }
        {
            StatusTray tray(m_connection, [] { return true; });
            tray.offerStartAtLogin(setting);
            // While a tray holds the action, the window menu gives up the offer; destroying that
            // tray hands it back.
            QVERIFY(!setting.offeredInWindow());
        }
        QVERIFY(setting.offeredInWindow());
        // Three changes: attach, the tray taking the offer, and that tray going away; the tray
        // without a status area caused none.
        QCOMPARE(offers.size(), 3);
        // A toggle leaves the offer alone: the window's menu keeps its entries.
        QVERIFY(setting.setEnabled(true));
        QCOMPARE(offers.size(), 3);
        // After detach the setting reports off and refuses to turn on, returning false.
        setting.detach();
        QVERIFY(!setting.offeredInWindow());
        QVERIFY(!setting.isEnabled());
        QVERIFY(!setting.setEnabled(true));
    }

    // The views see the setting their engine was handed, and another engine its own: no process-wide
    // object ties two engines (or two tests) together.
    void viewsSeeTheSettingTheirEngineWasHanded() {
        StartAtLoginSetting handed(nullptr);
        handed.attach(clientEntry(), std::make_shared<InMemoryKeyValueStore>());
        QQmlEngine withSetting;
        QQmlEngine without;
        // Only this engine is handed the setting; the other engine gets nothing handed.
        handToEngine(withSetting, handed);
        // The view reads the singleton StartAtLoginSetting from Corvane.Core, which each engine
        // resolves for itself.
        const QByteArray view = QByteArrayLiteral(
            "import QtQml\nimport Corvane.Core\n"
            "QtObject { readonly property QtObject setting: StartAtLoginSetting\n"
            "           readonly property bool offered: StartAtLoginSetting.offeredInWindow }\n");
        const auto shown = [&view](QQmlEngine &engine) {
            // Corvane.Core is looked up under the qrc:/qt/qml import path.
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            // The URL names the inline QML for import resolution and error messages.
            component.setData(view, QUrl(QStringLiteral("qrc:/start_at_login_test/View.qml")));
            std::unique_ptr<QObject> object(component.create());
            // Prints the errors so a failed create explains itself before the QVERIFY fails.
            if (!object)
                qWarning("%s", qUtf8Printable(component.errorString()));
            return object;
        };
        const std::unique_ptr<QObject> first = shown(withSetting);
        QVERIFY(first);
        QCOMPARE(first->property("setting").value<QObject *>(), &handed);
        QVERIFY(first->property("offered").toBool());
        const std::unique_ptr<QObject> second = shown(without);
        QVERIFY(second);
        // The engine with nothing handed still gets a setting object, distinct from the handed one
        // and not offered in the window.
        QVERIFY(second->property("setting").value<QObject *>() != nullptr);
        QVERIFY(second->property("setting").value<QObject *>() != &handed);
        QVERIFY(!second->property("offered").toBool());
    }

    void startAtLoginIsTold_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("atLogin");
        QTest::newRow("plain start") << QStringList{QStringLiteral("/usr/bin/corvane")} << false;
        QTest::newRow("at login") << QStringList{QStringLiteral("/usr/bin/corvane"), kArgument} << true;
        // Argument 0 is the program and is not examined, even when it equals the argument.
        QTest::newRow("program named like the argument") << QStringList{kArgument} << false;
        // Only an exact match counts, not a longer argument that begins with it.
        QTest::newRow("another argument")
            << QStringList{QStringLiteral("corvane"), QStringLiteral("--autostartx")} << false;
    }
    void startAtLoginIsTold() {
        QFETCH(QStringList, arguments);
        QTEST(isStartAtLogin(arguments), "atLogin");
    }

    void windowAtStart_data() {
        QTest::addColumn<bool>("atLogin");
        QTest::addColumn<bool>("statusArea");
        QTest::addColumn<StartWindow>("how");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("withoutFocus");
        // Columns: started at login, status area present, the expected StartWindow, then whether
        // the window is visible and shown without focus.
        QTest::newRow("user start") << false << false << StartWindow::active << true << false;
        QTest::newRow("user start, status area") << false << true << StartWindow::active << true << false;
        QTest::newRow("at login") << true << false << StartWindow::inactive << true << true;
        // At login with a status area the window stays hidden; the tray is there to bring it up.
        QTest::newRow("at login, status area") << true << true << StartWindow::hidden << false << false;
    }
    void windowAtStart() {
        QFETCH(bool, atLogin);
        QFETCH(bool, statusArea);
        QFETCH(StartWindow, how);
        // startWindowFor picks the mode, and showAtStart applies it to a real window.
        QCOMPARE(startWindowFor(atLogin, statusArea), how);
        ShowWatch window;
        showAtStart(window, how);
        QTEST(window.isVisible(), "visible");
        QTEST(window.withoutFocus, "withoutFocus");
        // Only the first showing goes without the focus: brought up later, it takes it.
        window.hide();
        window.show();
        QVERIFY(!window.withoutFocus);
    }
};

// Creates the application object that windows, menus and QML engines in these cases need.
QTEST_MAIN(TestStartAtLogin)
#include "tst_start_at_login.moc"
