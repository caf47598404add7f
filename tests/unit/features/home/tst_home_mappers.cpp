/*
 * Table-driven tests for how a User becomes a display name and a ui::User. The name is first and
 * last joined by one space with no trimming, and UserFullName and UiKitUserMapper must produce the
 * same name. For the picture, the small one wins when present, then the full one; the job title is
 * passed through unchanged.
 */
#include "features/home/ui_kit_user_mapper.h"
#include "features/home/user_full_name.h"

#include <QTest>

using namespace corvane;

// Registers the optional string as a metatype so QTest columns and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

User person(const QString &first, const QString &last, std::optional<QString> jobTitle = std::nullopt,
            std::optional<QString> picture = std::nullopt, std::optional<QString> mini = std::nullopt) {
    return User({.hrmId = 1,
                 .firstName = first,
                 .lastName = last,
                 .email = QStringLiteral("ann.lee@brasko-group.example"),
                 .jobTitle = std::move(jobTitle),
                 .linkProfilePicture = std::move(picture),
                 .linkProfilePictureMini = std::move(mini)});
}

// An empty optional for table cells that have no value.
const std::optional<QString> none;

} // namespace

class TestHomeMappers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullName_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first then last") << "Ann"
                                         << "Lee"
                                         << "Ann Lee";
        // Joining never drops the separator: "Ann" and "" give "Ann ", and "" and "Lee" give "
        // Lee".
        QTest::newRow("empty last name keeps the blank") << "Ann"
                                                         << ""
                                                         << "Ann ";
        QTest::newRow("empty first name") << ""
                                          << "Lee"
                                          << " Lee";
        // Surrounding blanks of each part survive into the name.
        QTest::newRow("untrimmed") << " Ann"
                                   << "Lee "
                                   << " Ann Lee ";
    }
    void fullName() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        QCOMPARE(UserFullName::fullName(person(first, last)), expected);
        // The mapped ui::User must carry the same name as UserFullName for every row.
        QCOMPARE(UiKitUserMapper::userToUlKit(person(first, last)).name(), expected);
    }

    void userToUiKit_data() {
        QTest::addColumn<std::optional<QString>>("jobTitle");
        QTest::addColumn<std::optional<QString>>("picture");
        QTest::addColumn<std::optional<QString>>("mini");
        QTest::addColumn<std::optional<QString>>("shownPicture");
        const std::optional<QString> full = QStringLiteral("http://127.0.0.1:1/full.png");
        const std::optional<QString> small = QStringLiteral("http://127.0.0.1:1/mini.png");
        const std::optional<QString> engineer = QStringLiteral("Engineer");
        // The last column is the expected picture: the small picture when given, otherwise the
        // full one, otherwise none.
        QTest::newRow("both pictures: the small one") << engineer << full << small << small;
        QTest::newRow("no small picture: the full one") << engineer << full << none << full;
        QTest::newRow("only the small picture") << engineer << none << small << small;
        QTest::newRow("no picture at all") << engineer << none << none << none;
        QTest::newRow("no job title") << none << full << small << small;
    }
    void userToUiKit() {
        QFETCH(std::optional<QString>, jobTitle);
        QFETCH(std::optional<QString>, picture);
        QFETCH(std::optional<QString>, mini);
        QFETCH(std::optional<QString>, shownPicture);
        const ui::User shown = UiKitUserMapper::userToUlKit(
            person(QStringLiteral("Ann"), QStringLiteral("Lee"), jobTitle, picture, mini));
        // Comparing the whole ui::User checks the name, the job title and the chosen picture
        // together.
        QCOMPARE(
            shown,
            ui::User({.name = QStringLiteral("Ann Lee"), .jobTitle = jobTitle, .pictureUrl = shownPicture}));
    }
};

QTEST_GUILESS_MAIN(TestHomeMappers)
#include "tst_home_mappers.moc"
