#include "corvane_client/update_prompt.h"
#include "quick_test_setup.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

// A prompt without updater or launcher, to which the tests offer releases.
class UpdateOffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::UpdatePrompt *prompt READ prompt CONSTANT)

public:
    corvane::UpdatePrompt *prompt() const { return m_prompt.get(); }

    // A new prompt for each test, so that a release put off in one is offered in the next.
    Q_INVOKABLE void reset() {
        m_prompt = std::make_unique<corvane::UpdatePrompt>(nullptr, nullptr, QStringLiteral("1.0.0"));
        QQmlEngine::setObjectOwnership(m_prompt.get(), QQmlEngine::CppOwnership);
    }
    Q_INVOKABLE void offer(const QString &version, bool critical) {
        m_prompt->offer(corvane::UpdateRelease{
            .version = version,
            .shortVersionString = version,
            .downloadUrl = QUrl(QStringLiteral("https://downloads.example.org/corvane.dmg")),
            .critical = critical});
    }
    // Where the hand-run screenshot scene writes its picture.
    Q_INVOKABLE QString screenshotPath(const QString &fileName) const {
        const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR", QDir::tempPath());
        return QDir(folder).filePath(fileName);
    }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFile::exists(path); }

private:
    std::unique_ptr<corvane::UpdatePrompt> m_prompt =
        std::make_unique<corvane::UpdatePrompt>(nullptr, nullptr, QStringLiteral("1.0.0"));
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "UpdateOffer", &m_offer);
    }

private:
    UpdateOffer m_offer;
};

QUICK_TEST_MAIN_WITH_SETUP(update_dialog_qml, Setup)
#include "tst_update_dialog_qml.moc"
