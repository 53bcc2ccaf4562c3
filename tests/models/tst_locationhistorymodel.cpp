/*
 * Checks LocationHistoryModel together with the files it keeps, one per entry, in its history
 * directory. Files are written by the test or by one model and read by another, since a model
 * loads its entries when it is created; this is how the tests see what was really stored. Adding a
 * known location again updates its row and its file, removing a row deletes the file, and files
 * that cannot be read or parsed are left where they are. Failed writes must not lose what is in
 * memory or what was stored before. The directory is wiped before each test, so none sees
 * another's entries.
 */
#include "testmain.h"

#include <location.h>
#include <locationhistorymodel.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>
#include <QUuid>

#include <limits>

using namespace Velmora;

namespace {

// Without an identifier type the location gets no identifier and is known only by its name and
// position.
Location stop(const QString &name, float latitude, float longitude, const QString &idType = {}, const QString &id = {})
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setCoordinate(latitude, longitude);
    if (!idType.isEmpty()) {
        location.setIdentifier(idType, id);
    }
    return location;
}

// The three stations share an identifier type but differ in identifier, name and place, so adding
// them gives three separate entries. Each call builds an equal location, which the tests use to
// add the same one twice.
Location berlin()
{
    return stop(QStringLiteral("Berlin Hbf"), 52.5251f, 13.3694f, QStringLiteral("ibnr"), QStringLiteral("8011160"));
}

Location munich()
{
    return stop(QStringLiteral("München Hbf"), 48.1402f, 11.5601f, QStringLiteral("ibnr"), QStringLiteral("8000261"));
}

Location hamburg()
{
    return stop(QStringLiteral("Hamburg Hbf"), 53.5530f, 10.0069f, QStringLiteral("ibnr"), QStringLiteral("8002549"));
}

// Hidden files are included, so a temporary file left behind by a write would show up in the
// counts. Sorting by name makes two listings comparable. A missing directory gives an empty list.
QStringList entryFiles()
{
    return QDir(LocationHistoryModel::basePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Gives an empty array if the file cannot be opened, so a comparison with expected content fails
// instead of passing by accident. The plain concatenation relies on the base path ending in a
// slash, which basePath() checks.
QByteArray readEntryFile(const QString &name)
{
    QFile file(LocationHistoryModel::basePath() + name);
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

void writeEntryFile(const QString &name, const QByteArray &content)
{
    // init() removes the directory, so a test that writes a file before any model has done so
    // needs it created first.
    QDir().mkpath(LocationHistoryModel::basePath());
    QFile file(LocationHistoryModel::basePath() + name);
    // QVERIFY leaves only this helper on failure; the test is marked as failed but its function
    // goes on.
    QVERIFY(file.open(QFile::WriteOnly));
    // The file is closed when it goes out of scope, so the content is on disk before the caller
    // creates a model.
    file.write(content);
}

// Builds the three keys that fileFormat() expects from the model, so that a test can choose a time
// and a count which addLocation() would not produce.
QByteArray entryJson(const Location &location, const QString &lastUse, int useCount)
{
    QJsonObject obj {{QLatin1String("location"), Location::toJson(location)},
                     {QLatin1String("lastUse"), lastUse},
                     {QLatin1String("useCount"), useCount}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QString nameAt(const QAbstractItemModel &model, int row)
{
    return model.index(row, 0).data(LocationHistoryModel::LocationNameRole).toString();
}

QStringList names(const QAbstractItemModel &model)
{
    QStringList result;
    for (int i = 0; i < model.rowCount(); ++i) {
        result.push_back(nameAt(model, i));
    }
    return result;
}

// Gives -1 if no row has the name. Used wherever entries come from disk, since the tests assume no
// order for rows after loading.
int rowNamed(const QAbstractItemModel &model, const QString &name)
{
    return static_cast<int>(names(model).indexOf(name));
}

// Entry files hold times in whole seconds, while the model keeps milliseconds until it is
// reloaded. A use at 10:00:00.250 has 250 ms taken off and compares equal to the stored 10:00:00.
QDateTime toSeconds(const QDateTime &dt)
{
    return dt.addMSecs(-dt.time().msec());
}

/** A model watched by QAbstractItemModelTester. */
struct Fixture
{
    // Loads the existing entries as it is constructed, so a test has to write its files and
    // announce expected warnings before it creates a Fixture.
    LocationHistoryModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class LocationHistoryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Normally the path is a directory, but writeFailure() puts a plain file in its place, and
        // the second removal is for that. The trailing slash is cut off because a file is not
        // named with one.
        const auto base = LocationHistoryModel::basePath();
        QDir(base).removeRecursively();
        QFile::remove(base.chopped(1));
    }

    void basePath()
    {
        const auto base = LocationHistoryModel::basePath();
        // The slash at the end is part of the contract: the helpers here append file names
        // directly to this path.
        QVERIFY(base.endsWith(QLatin1String("/org.zanthe.velmora/location-history/")));
        QVERIFY(base.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }

    void addSameTwice()
    {
        Fixture f;
        QSignalSpy insertSpy(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changeSpy(&f.model, &QAbstractItemModel::dataChanged);

        f.model.addLocation(berlin());
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(insertSpy.size(), 1);
        // The second use inserts and moves nothing, so this index still points at the entry later
        // on.
        const auto idx = f.model.index(0, 0);
        const auto firstUse = idx.data(LocationHistoryModel::LastUsedRole).toDateTime();
        QVERIFY(firstUse.isValid());
        QCOMPARE(idx.data(LocationHistoryModel::UseCountRole).toInt(), 1);
        const auto files = entryFiles();
        QCOMPARE(files.size(), 1);

        // Two uses within the same millisecond would have equal times, and the strict comparison
        // below would fail.
        QTest::qSleep(5);
        f.model.addLocation(berlin());
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(insertSpy.size(), 1);
        // The repeated use is reported as a change of the existing row; the insertion count stays
        // at 1.
        QCOMPARE(changeSpy.size(), 1);
        QCOMPARE(changeSpy.at(0).at(0).toModelIndex(), idx);
        QCOMPARE(idx.data(LocationHistoryModel::UseCountRole).toInt(), 2);
        QVERIFY(idx.data(LocationHistoryModel::LastUsedRole).toDateTime() > firstUse);
        // The same file name as before: the entry is rewritten in place and no second file is
        // made.
        QCOMPARE(entryFiles(), files);
    }

    void mergeKeepsEntry()
    {
        Fixture f;
        f.model.addLocation(munich());
        f.model.addLocation(berlin());
        const auto file = entryFiles();

        // The same station by another backend's identifier and a slightly different position.
        auto other =
            stop(QStringLiteral("Berlin Hbf"), 52.5250f, 13.3695f, QStringLiteral("db"), QStringLiteral("900"));
        f.model.addLocation(other);
        // Berlin stays in row 1 although it was used last, so using an entry does not move its
        // row.
        QCOMPARE(names(f.model), (QStringList {QStringLiteral("München Hbf"), QStringLiteral("Berlin Hbf")}));
        const auto merged = f.model.index(1, 0).data(LocationHistoryModel::LocationRole).value<Location>();
        // The merge adds the new identifier and keeps the old one, so the station can be found
        // through either backend later.
        QCOMPARE(merged.identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));
        QCOMPARE(merged.identifier(QStringLiteral("db")), QStringLiteral("900"));
        QCOMPARE(entryFiles(), file);

        // A second model sees only what is on disk, which shows that the merged location was saved
        // and not just held in memory.
        LocationHistoryModel reread;
        const int row = rowNamed(reread, QStringLiteral("Berlin Hbf"));
        const auto stored = reread.index(row, 0).data(LocationHistoryModel::LocationRole).value<Location>();
        QCOMPARE(stored.identifier(QStringLiteral("db")), QStringLiteral("900"));
        QCOMPARE(reread.index(row, 0).data(LocationHistoryModel::UseCountRole).toInt(), 2);
    }

    void fileFormat()
    {
        Fixture f;
        f.model.addLocation(berlin());
        const auto files = entryFiles();
        QCOMPARE(files.size(), 1);
        // A UUID without braces: 32 hexadecimal digits and 4 dashes make 36 characters. With
        // braces it would be 38.
        QCOMPARE(files.at(0).size(), 36);
        QVERIFY(!QUuid::fromString(files.at(0)).isNull());

        const auto content = readEntryFile(files.at(0));
        QVERIFY(!content.contains('\n'));
        const auto obj = QJsonDocument::fromJson(content).object();
        // QJsonObject returns its keys sorted, so the order here says nothing about the order of
        // writing.
        QCOMPARE(obj.keys(),
                 (QStringList {QStringLiteral("lastUse"), QStringLiteral("location"), QStringLiteral("useCount")}));
        // The default of -1 tells a missing or non-numeric count from a real one.
        QCOMPARE(obj.value(QLatin1String("useCount")).toInt(-1), 1);
        // The model still has the milliseconds of this use, so they are cut off before comparing
        // with the file.
        QCOMPARE(QDateTime::fromString(obj.value(QLatin1String("lastUse")).toString(), Qt::ISODate),
                 toSeconds(f.model.index(0, 0).data(LocationHistoryModel::LastUsedRole).toDateTime()));
        QCOMPARE(Location::fromJson(obj.value(QLatin1String("location")).toObject()).name(),
                 QStringLiteral("Berlin Hbf"));
    }

    void persistence()
    {
        QDateTime berlinUse;
        {
            // The block ends the first model's life before the second is created, as between two
            // runs of a program.
            Fixture f;
            f.model.addLocation(berlin());
            f.model.addLocation(munich());
            // Berlin is used twice and Munich once, so the counts 2 and 1 tell after loading
            // whether each went to the right entry.
            f.model.addLocation(berlin());
            berlinUse = f.model.index(0, 0).data(LocationHistoryModel::LastUsedRole).toDateTime();
        }

        Fixture f;
        QCOMPARE(f.model.rowCount(), 2);
        const int row = rowNamed(f.model, QStringLiteral("Berlin Hbf"));
        QVERIFY(row >= 0);
        const auto idx = f.model.index(row, 0);
        const auto location = idx.data(LocationHistoryModel::LocationRole).value<Location>();
        QCOMPARE(location.identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));
        QCOMPARE(location.latitude(), berlin().latitude());
        QCOMPARE(location.longitude(), berlin().longitude());
        QCOMPARE(idx.data(LocationHistoryModel::UseCountRole).toInt(), 2);
        QCOMPARE(idx.data(LocationHistoryModel::LastUsedRole).toDateTime(), toSeconds(berlinUse));
        // With two entries in rows 0 and 1, 1 - row is the other one: 0 gives 1 and 1 gives 0.
        QCOMPARE(f.model.index(1 - row, 0).data(LocationHistoryModel::UseCountRole).toInt(), 1);

        // Using a reloaded entry updates its file.
        f.model.addLocation(berlin());
        // The loaded count of 2 goes on to 3 and is saved. The file count below shows that the
        // loaded entry kept its file and did not get a second one.
        LocationHistoryModel reread;
        QCOMPARE(reread.index(rowNamed(reread, QStringLiteral("Berlin Hbf")), 0)
                     .data(LocationHistoryModel::UseCountRole)
                     .toInt(),
                 3);
        QCOMPARE(entryFiles().size(), 2);
    }

    void corruptFilesBesideGoodOnes()
    {
        {
            LocationHistoryModel writer;
            writer.addLocation(berlin());
            writer.addLocation(munich());
        }
        // Three ways to fail: JSON cut off in the middle, valid JSON that is not an object, and no
        // content at all.
        writeEntryFile(QStringLiteral("broken"), "{\"location\": {\"name\": \"Half");
        writeEntryFile(QStringLiteral("array"), "[1, 2]");
        writeEntryFile(QStringLiteral("empty"), "");
        const auto before = entryFiles();

        // Each announcement covers one message, so there is one for each bad file. They have to
        // precede the Fixture, whose constructor reads the files.
        for (int i = 0; i < 3; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to parse history entry:")));
        }
        Fixture f;
        QCOMPARE(f.model.rowCount(), 2);
        QVERIFY(names(f.model).contains(QStringLiteral("Berlin Hbf")));
        QVERIFY(names(f.model).contains(QStringLiteral("München Hbf")));
        // Loading must not delete or rewrite what it could not understand.
        QCOMPARE(entryFiles(), before);

        // Only the model's own entries go.
        f.model.clear();
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(entryFiles(),
                 (QStringList {QStringLiteral("array"), QStringLiteral("broken"), QStringLiteral("empty")}));
    }

    void useCountFromFile_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("afterUse");
        QTest::newRow("ordinary") << 7 << 8;
        // The count stops at the largest int, 2147483647, where adding one would overflow, which
        // is undefined for a signed int.
        QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
        // A negative count is taken as it is: -3 plus one use gives -2.
        QTest::newRow("negative") << -3 << -2;
    }
    void useCountFromFile()
    {
        QFETCH(int, stored);
        QFETCH(int, afterUse);
        writeEntryFile(QStringLiteral("counted"), entryJson(berlin(), QStringLiteral("2024-03-01T10:00:00Z"), stored));

        Fixture f;
        f.model.addLocation(berlin());
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(f.model.index(0, 0).data(LocationHistoryModel::UseCountRole).toInt(), afterUse);
        // The file is checked as well as the row, and under its given name, so the entry has to be
        // written back to where it was read from.
        QCOMPARE(QJsonDocument::fromJson(readEntryFile(QStringLiteral("counted")))
                     .object()
                     .value(QLatin1String("useCount"))
                     .toInt(),
                 afterUse);
    }

    void unreadableFile()
    {
        writeEntryFile(QStringLiteral("locked"), entryJson(berlin(), QStringLiteral("2024-03-01T10:00:00Z"), 1));
        QFile locked(LocationHistoryModel::basePath() + QLatin1String("locked"));
        QVERIFY(locked.setPermissions(QFileDevice::Permissions()));
        // Some users, such as root, can open the file in spite of its permissions. The case cannot
        // be produced for them, so the permissions are put back and the test is skipped.
        if (locked.open(QFile::ReadOnly)) {
            locked.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QSKIP("file permissions do not apply to this user");
        }

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to read history entry:")));
        writeEntryFile(QStringLiteral("good"), entryJson(munich(), QStringLiteral("2024-03-01T10:00:00Z"), 4));
        Fixture f;
        // The unreadable entry gives no row, not even an empty one, and the one beside it still
        // loads with its count of 4.
        QCOMPARE(names(f.model), QStringList {QStringLiteral("München Hbf")});
        QCOMPARE(f.model.index(0, 0).data(LocationHistoryModel::UseCountRole).toInt(), 4);
        locked.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void entryFileKeepsItsName()
    {
        // A file the model did not write, with a dot in its name, next to one named like its base name.
        writeEntryFile(QStringLiteral("old.json"), entryJson(berlin(), QStringLiteral("2024-03-01T10:00:00Z"), 1));
        const auto hamburgFile = entryJson(hamburg(), QStringLiteral("2024-03-01T10:00:00Z"), 7);
        writeEntryFile(QStringLiteral("old"), hamburgFile);

        Fixture f;
        QCOMPARE(f.model.rowCount(), 2);
        // The update has to go to the full name "old.json". Cutting it at the dot would write
        // Berlin over Hamburg's file "old", which is compared byte by byte below.
        f.model.addLocation(berlin());
        QCOMPARE(QJsonDocument::fromJson(readEntryFile(QStringLiteral("old.json")))
                     .object()
                     .value(QLatin1String("useCount"))
                     .toInt(),
                 2);
        QCOMPARE(readEntryFile(QStringLiteral("old")), hamburgFile);

        // Removal is held to the same rule: it deletes "old.json" and leaves "old" alone.
        QVERIFY(f.model.removeRow(rowNamed(f.model, QStringLiteral("Berlin Hbf"))));
        QCOMPARE(entryFiles(), QStringList {QStringLiteral("old")});
    }

    void removeRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("validParent");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("remaining");

        const QStringList all {QStringLiteral("Berlin Hbf"), QStringLiteral("München Hbf"),
                               QStringLiteral("Hamburg Hbf")};
        QTest::newRow("middle") << 1 << 1 << false << true
                                << QStringList {QStringLiteral("Berlin Hbf"), QStringLiteral("Hamburg Hbf")};
        QTest::newRow("last two") << 1 << 2 << false << true << QStringList {QStringLiteral("Berlin Hbf")};
        QTest::newRow("all") << 0 << 3 << false << true << QStringList();
        QTest::newRow("valid parent") << 0 << 1 << true << false << all;
        // Row 2 exists, but 2 + 2 is 4 and there are only 3 rows. The whole call is refused; the
        // one row in range is not removed on its own.
        QTest::newRow("past the end") << 2 << 2 << false << false << all;
        QTest::newRow("after the last") << 3 << 1 << false << false << all;
        QTest::newRow("negative row") << -1 << 1 << false << false << all;
        // Removing nothing counts as refused, not as success.
        QTest::newRow("zero count") << 0 << 0 << false << false << all;
        QTest::newRow("negative count") << 1 << -1 << false << false << all;
        // Here row + count does not fit into an int. A range check that adds them could wrap to a
        // negative number and accept the call.
        QTest::newRow("huge count") << 1 << std::numeric_limits<int>::max() << false << false << all;
    }

    void removeRows()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(bool, validParent);
        QFETCH(QStringList, remaining);

        Fixture f;
        f.model.addLocation(berlin());
        f.model.addLocation(munich());
        f.model.addLocation(hamburg());

        // Entries have no children, so a valid parent has nothing to remove, even if row and count
        // would fit at the top level.
        const auto parent = validParent ? f.model.index(0, 0) : QModelIndex();
        QTEST(f.model.removeRows(row, count, parent), "accepted");
        QCOMPARE(names(f.model), remaining);
        // Files and rows go together. After a refused call all three files are still there, and
        // the second model below confirms what is left.
        QCOMPARE(entryFiles().size(), remaining.size());

        LocationHistoryModel reread;
        QCOMPARE(reread.rowCount(), remaining.size());
    }

    void removeRow()
    {
        Fixture f;
        f.model.addLocation(berlin());
        f.model.addLocation(munich());
        // With two rows, row 2 is the first one past the end.
        QVERIFY(!f.model.removeRow(2));
        QVERIFY(!f.model.removeRow(0, f.model.index(1, 0)));
        QVERIFY(f.model.removeRow(0));
        QCOMPARE(names(f.model), QStringList {QStringLiteral("München Hbf")});
        QCOMPARE(entryFiles().size(), 1);

        // Files already gone are no reason to keep the row.
        QDir(LocationHistoryModel::basePath()).removeRecursively();
        // Called by name, this works only if the meta-object knows a removeRow that can do with
        // the row alone, which is what a call from QML needs. The directory is gone by now, yet
        // the row has to go and no warning is announced.
        QVERIFY(QMetaObject::invokeMethod(&f.model, "removeRow", Q_ARG(int, 0)));
        QCOMPARE(f.model.rowCount(), 0);
    }

    void clear()
    {
        Fixture f;
        f.model.addLocation(berlin());
        f.model.addLocation(munich());
        QSignalSpy resetSpy(&f.model, &QAbstractItemModel::modelReset);
        f.model.clear();
        // One reset for the whole list, however many entries it had.
        QCOMPARE(resetSpy.size(), 1);
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(entryFiles(), QStringList());

        // Nothing comes back from disk, so clearing is permanent and not just a matter of this
        // model.
        LocationHistoryModel reread;
        QCOMPARE(reread.rowCount(), 0);
    }

    void writeFailure()
    {
        // A plain file where the history directory should be.
        const auto base = LocationHistoryModel::basePath();
        // Creates the parent directory only. For a base path of "/a/b/c/" the slash is cut off and
        // the last part dropped, leaving "/a/b"; "c" itself has to stay free for the file.
        QDir().mkpath(base.chopped(1).section(QLatin1Char('/'), 0, -2));
        QFile blocker(base.chopped(1));
        QVERIFY(blocker.open(QFile::WriteOnly));
        blocker.close();

        Fixture f;
        QCOMPARE(f.model.rowCount(), 0);
        // Each failed write gives its own warning, so each of the two calls needs its own
        // announcement.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to write history entry:")));
        f.model.addLocation(berlin());
        // The entry is kept and counted in memory although it could not be stored, so the history
        // still works until the program ends.
        QCOMPARE(f.model.rowCount(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to write history entry:")));
        f.model.addLocation(berlin());
        QCOMPARE(f.model.index(0, 0).data(LocationHistoryModel::UseCountRole).toInt(), 2);
        // The file in the way is still empty, so nothing was written into it in place of the
        // directory.
        QCOMPARE(blocker.size(), 0);
    }

    void failedWriteKeepsOldFile()
    {
        const auto good = entryJson(berlin(), QStringLiteral("2024-03-01T10:00:00Z"), 1);
        writeEntryFile(QStringLiteral("entry"), good);
        Fixture f;
        QCOMPARE(f.model.rowCount(), 1);

        // A read-only directory refuses the replacement file.
        QFile dir(LocationHistoryModel::basePath().chopped(1));
        const auto permissions = dir.permissions();
        // Without write permission no file can be created or replaced in the directory, while the
        // entries in it can still be listed and read.
        QVERIFY(dir.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(LocationHistoryModel::basePath() + QLatin1String("probe"));
        // Permissions do not hold back every user, so a trial file shows whether this one is bound
        // by them. If not, it is deleted and the test is skipped.
        if (probe.open(QFile::WriteOnly)) {
            probe.remove();
            dir.setPermissions(permissions);
            QSKIP("file permissions do not apply to this user");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to write history entry:")));
        f.model.addLocation(berlin());
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would leave the directory read-only for init() to clear.
        dir.setPermissions(permissions);
        QCOMPARE(f.model.index(0, 0).data(LocationHistoryModel::UseCountRole).toInt(), 2);
        // The old content is intact to the byte: the row counts 2 uses and the file still 1.
        // Writing directly into the file could have truncated it before failing.
        QCOMPARE(readEntryFile(QStringLiteral("entry")), good);
    }

    void dataAndRoles()
    {
        writeEntryFile(QStringLiteral("entry"), entryJson(berlin(), QStringLiteral("2024-03-01T10:00:00Z"), 5));
        writeEntryFile(QStringLiteral("bare"), "{}");
        Fixture f;
        QCOMPARE(f.model.rowCount(), 2);
        const auto idx = f.model.index(rowNamed(f.model, QStringLiteral("Berlin Hbf")), 0);
        QCOMPARE(idx.data(LocationHistoryModel::LocationRole).value<Location>().name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(idx.data(LocationHistoryModel::LastUsedRole).toDateTime(),
                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(idx.data(LocationHistoryModel::UseCountRole).toInt(), 5);
        // The default role names still include "display", as checked further down, but the model
        // has no value for that role.
        QVERIFY(!idx.data(Qt::DisplayRole).isValid());

        // An object without the keys is still an entry, with nothing in it.
        const auto bare = f.model.index(rowNamed(f.model, QString()), 0);
        // Missing keys give defaults: a count of 0, an invalid time and an empty name, by which
        // the row is found here. Unlike the files in corruptFilesBesideGoodOnes(), an empty object
        // is no parse error.
        QCOMPARE(bare.data(LocationHistoryModel::UseCountRole).toInt(), 0);
        QVERIFY(!bare.data(LocationHistoryModel::LastUsedRole).toDateTime().isValid());

        QStringListModel other(QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Row 1 exists in both models, so only a check of the index's own model can refuse it.
        QVERIFY(!f.model.data(other.index(1, 0), LocationHistoryModel::UseCountRole).isValid());
        QVERIFY(!f.model.data({}, LocationHistoryModel::UseCountRole).isValid());
        QCOMPARE(f.model.rowCount(idx), 0);

        const auto roleNames = f.model.roleNames();
        QCOMPARE(roleNames.value(LocationHistoryModel::LocationRole), QByteArray("location"));
        QCOMPARE(roleNames.value(LocationHistoryModel::LocationNameRole), QByteArray("locationName"));
        QCOMPARE(roleNames.value(LocationHistoryModel::LastUsedRole), QByteArray("lastUsed"));
        QCOMPARE(roleNames.value(LocationHistoryModel::UseCountRole), QByteArray("useCount"));
        QCOMPARE(roleNames.value(Qt::DisplayRole), QByteArray("display"));

        const auto roles = QMetaEnum::fromType<LocationHistoryModel::Role>();
        // Qt::UserRole is 256, so these are its offsets 2 and 3. Looking them up by name also
        // shows that the enum is registered with the meta-object system.
        QCOMPARE(roles.keyToValue("LastUsedRole"), 258);
        QCOMPARE(roles.keyToValue("UseCountRole"), 259);
    }
};

VELMORA_TEST_MAIN(LocationHistoryModelTest)

#include "tst_locationhistorymodel.moc"
