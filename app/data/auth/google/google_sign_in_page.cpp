/*
 * Writes a one-use HTML page that forwards the browser to the authorization address, and removes
 * it when the object goes. write checks the target, builds the text with html, opens the folder
 * through openPrivateFolder and tries random names with O_EXCL until one is new. The object keeps
 * the folder's descriptor, so path lookups, exists and the destructor act on that same folder even
 * if its path is later changed. Each failure raises GoogleSignInError through refuse, after
 * closing the descriptors it opened.
 */
#include "google_sign_in_page.h"

#include "core/platform/url_launcher.h"
#include "data/auth/google/google_authorization_request.h"
#include "data/auth/google/google_sign_in_error.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::google {

namespace {

constexpr int kNameRandomLength = 32;
// Only a name that already exists uses up an attempt; after four, write gives up with "no free
// name".
constexpr int kNameAttempts = 4;

[[noreturn]] void refuse(const QString &why) {
    throw GoogleSignInError(QStringLiteral("Could not write the sign-in page: %1").arg(why));
}

// Reads errno, so it must run before any later call can change it; write takes `why` before
// closing the folder for this reason.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray htmlAttribute(const QString &text) {
    // toHtmlEscaped leaves the single quote as it is, so it is escaped here as well.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")).toUtf8();
}

// Everything but a few characters of an address is written as \uXXXX: nothing in the literal can end the
// string, the script or the page's markup.
QByteArray scriptString(const QString &text) {
    static const QByteArray plain = QByteArrayLiteral("-._~:/?#[]@!$()*+,;=%");
    QByteArray literal = "\"";
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
            (unit >= u'0' && unit <= u'9') || (unit < 0x80 && plain.contains(char(unit))))
            literal += char(unit);
        else
            literal += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
    }
    return literal + '"';
}

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A write cut short by a signal is retried; a return of 0 counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// The folder, opened without following a link, once it is known to be this user's and closed to others.
int openPrivateFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        refuse(QStringLiteral("there is no private folder for it"));
    const QByteArray name = QFile::encodeName(path);
    // An existing folder is accepted here because the checks below decide whether it may be used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        refuse(QStringLiteral("%1 cannot be created: %2").arg(path, systemError()));
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        refuse(QStringLiteral("%1 cannot be opened: %2").arg(path, systemError()));
    struct stat info {};
    QString problem;
    if (::fstat(folder, &info) != 0)
        problem = QStringLiteral("%1 cannot be read: %2").arg(path, systemError());
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("%1 belongs to another user").arg(path);
    else if ((info.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0)
        problem = QStringLiteral("%1 cannot be made private: %2").arg(path, systemError());
    if (!problem.isEmpty()) {
        ::close(folder);
        refuse(problem);
    }
    return folder;
}

} // namespace

std::unique_ptr<SignInPage> SignInPage::write(const QString &folderPath, const QUrl &target) {
    if (!UrlLauncher::isLaunchable(target))
        refuse(QStringLiteral("the address is not a web address"));
    const QByteArray page = html(target);
    const int folder = openPrivateFolder(folderPath);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = QStringLiteral("sign-in-%1.html").arg(randomText(kNameRandomLength));
        const QByteArray encoded = QFile::encodeName(name);
        const int fd =
            ::openat(folder, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            const QString why = systemError();
            ::close(folder);
            refuse(why);
        }
        // A umask may have taken the owner's own rights.
        const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, page);
        const QString why = written ? QString() : systemError();
        // A failed close also counts as a failed write, and the file is removed so that no partial
        // page remains.
        if (::close(fd) != 0 || !written) {
            ::unlinkat(folder, encoded.constData(), 0);
            ::close(folder);
            refuse(why.isEmpty() ? systemError() : why);
        }
        // The folder's descriptor now belongs to the page and is closed by its destructor.
        return std::unique_ptr<SignInPage>(new SignInPage(folder, QDir(folderPath).absolutePath(), name));
    }
    ::close(folder);
    refuse(QStringLiteral("no free name"));
}

QByteArray SignInPage::html(const QUrl &target) {
    // Fully encoded, the address is ASCII, and the same text feeds the refresh, the link and the
    // script.
    const QString address = target.toString(QUrl::FullyEncoded);
    const QByteArray attribute = htmlAttribute(address);
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\" />\n"
           "<meta name=\"referrer\" content=\"no-referrer\" />\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           attribute +
           "\" />\n"
           "<title>Signing in</title></head>\n"
           "<body><p>Opening the sign-in page&#8230; <a href=\"" +
           attribute +
           "\">Continue</a></p>\n"
           "<script>location.replace(" +
           scriptString(address) + ");</script>\n</body></html>\n";
}

SignInPage::SignInPage(int folder, QString folderPath, QString name)
    : m_folder(folder), m_folderPath(std::move(folderPath)), m_name(std::move(name)) {}

// Removes the file by name inside the folder that was held open, so a path that now points
// elsewhere is never touched.
SignInPage::~SignInPage() {
    ::unlinkat(m_folder, QFile::encodeName(m_name).constData(), 0);
    ::close(m_folder);
}

QString SignInPage::path() const {
    return m_folderPath + QLatin1Char('/') + m_name;
}

// A link put at the name does not count as the page.
bool SignInPage::exists() const {
    struct stat info {};
    return ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

} // namespace corvane::google
