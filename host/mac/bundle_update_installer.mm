#include "host/mac/bundle_update_installer.h"

#include "core/logging/log_categories.h"
#include "host/single_instance.h"

#import <Foundation/Foundation.h>
#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#import <Security/Security.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdio.h>
#include <unistd.h>

namespace corvane::host::mac {

namespace {

constexpr auto kUnpackLimit = std::chrono::minutes(2);

QString fromNs(NSString *text) {
    return text ? QString::fromNSString(text) : QString();
}

// The Developer ID team a piece of code is signed by; empty when unsigned or signed ad hoc.
QString teamOf(SecStaticCodeRef code) {
    CFDictionaryRef information = nullptr;
    if (SecCodeCopySigningInformation(code, kSecCSSigningInformation, &information) != errSecSuccess ||
        !information)
        return {};
    NSDictionary *info = CFBridgingRelease(information);
    id team = info[(__bridge NSString *)kSecCodeInfoTeamIdentifier];
    return [team isKindOfClass:[NSString class]] ? fromNs(team) : QString();
}

QString runningTeam() {
    SecCodeRef self = nullptr;
    if (SecCodeCopySelf(kSecCSDefaultFlags, &self) != errSecSuccess || !self)
        return {};
    SecStaticCodeRef code = nullptr;
    const OSStatus status = SecCodeCopyStaticCode(self, kSecCSDefaultFlags, &code);
    CFRelease(self);
    if (status != errSecSuccess || !code)
        return {};
    const QString team = teamOf(code);
    CFRelease(code);
    return team;
}

// Empty when the bundle is validly signed, all of it, by `team`'s Developer ID; otherwise why not.
QString signatureProblem(const QString &bundle, const QString &team) {
    NSURL *url = [NSURL fileURLWithPath:bundle.toNSString() isDirectory:YES];
    SecStaticCodeRef code = nullptr;
    OSStatus status = SecStaticCodeCreateWithPath((__bridge CFURLRef)url, kSecCSDefaultFlags, &code);
    if (status != errSecSuccess || !code)
        return QStringLiteral("the new bundle's signature cannot be read (%1)").arg(int(status));
    QString problem;
    const QString signedBy = teamOf(code);
    if (signedBy != team) {
        problem = QStringLiteral("the new bundle is signed by team \"%1\", not \"%2\"").arg(signedBy, team);
    } else {
        // The leaf certificate's team as well as the signature's own claim: a requirement the system checks.
        NSString *text =
            [NSString stringWithFormat:@"anchor apple generic and certificate leaf[subject.OU] = \"%@\"",
                                       team.toNSString()];
        SecRequirementRef requirement = nullptr;
        status = SecRequirementCreateWithString((__bridge CFStringRef)text, kSecCSDefaultFlags, &requirement);
        if (status != errSecSuccess || !requirement) {
            problem = QStringLiteral("the signing requirement cannot be made (%1)").arg(int(status));
        } else {
            status = SecStaticCodeCheckValidity(
                code, kSecCSCheckAllArchitectures | kSecCSCheckNestedCode | kSecCSStrictValidate,
                requirement);
            if (status != errSecSuccess)
                problem = QStringLiteral("the new bundle's signature is not valid (%1)").arg(int(status));
            CFRelease(requirement);
        }
    }
    CFRelease(code);
    return problem;
}

std::optional<PackageIdentity> identityOf(const QString &bundle, QString *reason) {
    NSURL *plist =
        [NSURL fileURLWithPath:QDir(bundle).filePath(QStringLiteral("Contents/Info.plist")).toNSString()];
    NSDictionary *info = [NSDictionary dictionaryWithContentsOfURL:plist];
    const auto field = [info](NSString *key) {
        id value = info[key];
        return [value isKindOfClass:[NSString class]] ? fromNs(value) : QString();
    };
    PackageIdentity identity{.name = field(@"CFBundleIdentifier"),
                             .version = field(@"CFBundleShortVersionString"),
                             .buildNumber = field(@"CFBundleVersion")};
    if (!info || identity.name.isEmpty() || identity.version.isEmpty() || identity.buildNumber.isEmpty()) {
        *reason = QStringLiteral("its Info.plist lacks the identifier, the version or the build");
        return std::nullopt;
    }
    return identity;
}

void removeFolder(const QString &folder) {
    if (folder.isEmpty())
        return;
    NSError *error = nil;
    if (![NSFileManager.defaultManager removeItemAtURL:[NSURL fileURLWithPath:folder.toNSString()]
                                                 error:&error])
        qCWarning(lcUpdater, "%s cannot be removed: %s", qUtf8Printable(folder),
                  qUtf8Printable(fromNs(error.localizedDescription)));
}

UpdateInstaller::Outcome failed(QString detail) {
    qCWarning(lcUpdater, "The update was not installed: %s", qUtf8Printable(detail));
    return {UpdateInstaller::Result::failed, std::move(detail)};
}

} // namespace

BundleUpdateInstaller::BundleUpdateInstaller(QStringList arguments, QObject *parent)
    : UpdateInstaller(parent), m_bundlePath(fromNs(NSBundle.mainBundle.bundlePath)),
      m_bundleIdentifier(fromNs(NSBundle.mainBundle.bundleIdentifier)), m_teamIdentifier(runningTeam()),
      m_arguments(std::move(arguments)) {}

bool BundleUpdateInstaller::installsUpdates() const {
    if (!m_bundlePath.endsWith(QLatin1String(".app")) || m_teamIdentifier.isEmpty())
        return false;
    // The swap rewrites the bundle's folder entry and the bundle's own "..".
    return ::access(QFile::encodeName(QFileInfo(m_bundlePath).absolutePath()).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(m_bundlePath).constData(), W_OK) == 0;
}

QCoro::Task<BundleUpdateInstaller::Unpacked> BundleUpdateInstaller::unpack(QString file) {
    Unpacked result;
    NSError *error = nil;
    NSURL *folder =
        [NSFileManager.defaultManager URLForDirectory:NSItemReplacementDirectory
                                             inDomain:NSUserDomainMask
                                    appropriateForURL:[NSURL fileURLWithPath:m_bundlePath.toNSString()]
                                               create:YES
                                                error:&error];
    if (!folder) {
        result.reason =
            QStringLiteral("no folder beside the bundle: %1").arg(fromNs(error.localizedDescription));
        co_return result;
    }
    result.folder = fromNs(folder.path);
    QProcess ditto;
    // No quarantine: the file passed our own signature check, and the team is checked below.
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("-k"), QStringLiteral("--noqtn"), file,
                                result.folder};
    const bool started = co_await qCoro(ditto).start(QStringLiteral("/usr/bin/ditto"), arguments,
                                                     QIODevice::ReadOnly, std::chrono::seconds(10));
    bool ended = false;
    if (started)
        ended = co_await qCoro(ditto).waitForFinished(kUnpackLimit);
    if (!ended || ditto.exitStatus() != QProcess::NormalExit || ditto.exitCode() != 0) {
        ditto.kill();
        result.reason = QStringLiteral("it cannot be unpacked: %1")
                            .arg(QString::fromUtf8(ditto.readAllStandardError().trimmed().left(300)));
        co_return result;
    }
    const QStringList bundles =
        QDir(result.folder).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (bundles.size() != 1) {
        result.reason = QStringLiteral("it holds %1 application bundles, not one").arg(bundles.size());
        co_return result;
    }
    result.bundle = QDir(result.folder).filePath(bundles.first());
    co_return result;
}

QCoro::Task<std::optional<PackageIdentity>> BundleUpdateInstaller::identify(QString file) {
    const Unpacked unpacked = co_await unpack(file);
    QString reason = unpacked.reason;
    std::optional<PackageIdentity> identity;
    if (!unpacked.bundle.isEmpty())
        identity = identityOf(unpacked.bundle, &reason);
    removeFolder(unpacked.folder);
    if (!identity)
        qCWarning(lcUpdater, "The update %s is not an application bundle of ours: %s", qUtf8Printable(file),
                  qUtf8Printable(reason));
    co_return identity;
}

QCoro::Task<UpdateInstaller::Outcome> BundleUpdateInstaller::install(QString file) {
    if (!installsUpdates())
        co_return failed(
            QStringLiteral("this bundle does not replace itself (unsigned, or in a folder it may "
                           "not write)"));
    const Unpacked unpacked = co_await unpack(file);
    if (unpacked.bundle.isEmpty()) {
        removeFolder(unpacked.folder);
        co_return failed(unpacked.reason);
    }
    QString reason;
    const std::optional<PackageIdentity> identity = identityOf(unpacked.bundle, &reason);
    if (!identity || identity->name != m_bundleIdentifier) {
        removeFolder(unpacked.folder);
        co_return failed(
            identity ? QStringLiteral("the new bundle is %1, not %2").arg(identity->name, m_bundleIdentifier)
                     : reason);
    }
    if (const QString problem = signatureProblem(unpacked.bundle, m_teamIdentifier); !problem.isEmpty()) {
        removeFolder(unpacked.folder);
        co_return failed(problem);
    }
    // One rename swaps the two: at no moment is there no bundle, or half of one, at the bundle's place.
    if (::renamex_np(QFile::encodeName(unpacked.bundle).constData(),
                     QFile::encodeName(m_bundlePath).constData(), RENAME_SWAP) != 0) {
        const int error = errno;
        removeFolder(unpacked.folder);
        co_return failed(QStringLiteral("the bundles cannot change places: %1")
                             .arg(QString::fromLocal8Bit(strerror(error))));
    }
    // The old bundle is now where the new one was unpacked.
    removeFolder(unpacked.folder);
    qCInfo(lcUpdater, "The update is installed: %s is the new bundle", qUtf8Printable(m_bundlePath));
    co_return Outcome{Result::installed, {}};
}

bool BundleUpdateInstaller::restart() {
    // A new instance of the bundle, which waits for this one to end before it takes the single instance over.
    QStringList arguments{QStringLiteral("-n"), m_bundlePath, QStringLiteral("--args")};
    for (const QString &argument : m_arguments)
        if (argument != SingleInstance::replaceArgument())
            arguments.append(argument);
    arguments.append(SingleInstance::replaceArgument());
    if (!QProcess::startDetached(QStringLiteral("/usr/bin/open"), arguments)) {
        qCWarning(lcUpdater, "The updated bundle %s cannot be opened; this one runs on",
                  qUtf8Printable(m_bundlePath));
        return false;
    }
    qCInfo(lcUpdater, "The updated bundle is opening; this one ends");
    QCoreApplication::quit();
    return true;
}

} // namespace corvane::host::mac
