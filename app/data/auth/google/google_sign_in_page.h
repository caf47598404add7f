#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

namespace corvane::google {

// The page that sends the browser on to the authorization address. That address carries the request's
// state, nonce and code challenge, and every local user can read a browser's command line, so the browser
// is given the name of this file instead. The file lives in a folder only this user may enter, under a
// name nobody can guess, and goes with the object.
class SignInPage {
public:
    // Writes a page for `target`, an http or https address, into `folder` under a fresh random name. The
    // folder is made (0700) when missing and must be this user's own, not a link; the file is created
    // afresh (0600), never through a link. Raises GoogleSignInError when it cannot.
    static std::unique_ptr<SignInPage> write(const QString &folder, const QUrl &target);

    // The page's text: a refresh to `target` and a script that replaces the page in the browser's
    // history, so that neither Back nor a reload looks for the file once it has gone.
    static QByteArray html(const QUrl &target);

    ~SignInPage();
    SignInPage(const SignInPage &) = delete;
    SignInPage &operator=(const SignInPage &) = delete;

    QString path() const;
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    // False once something else removed the file.
    bool exists() const;

private:
    SignInPage(int folder, QString folderPath, QString name);

    int m_folder;
    QString m_folderPath;
    QString m_name;
};

} // namespace corvane::google
