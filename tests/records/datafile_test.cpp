// Reading data files as the reports take them.
#include <gtest/gtest.h>

#include "records/datafile.h"

using records::DataFile;
using records::parseDataFile;

namespace {

// Records as "v v v | v v v", an unreadable value as "?".
QString render(const DataFile& f) {
    // Each record becomes its recordLength values joined by spaces, and the records are joined
    // with " | ", matching how the cases spell their expected records.
    QStringList out;
    for (const records::DataRecord& r : f.records) {
        QStringList values;
        for (int i = 0; i < f.recordLength(); ++i)
            values << (r.values[i] ? QString::number(*r.values[i]) : QStringLiteral("?"));
        out << values.join(' ');
    }
    return out.join(QStringLiteral(" | "));
}

// Eleven NUL bytes. The first case expects lotLine to come back as exactly these bytes, while
// reportLot gives eleven spaces.
const QByteArray kNoLot(11, '\0');

}  // namespace

TEST(DataFileReader, HeaderAndRecordsByCode) {
    struct Case {
        const char* name;
        QByteArray bytes;
        // Maximum number of records to read. With a limit of 2 and three records in the file, the
        // reader keeps two and sets moreRecords.
        qsizetype limit;
        int code;
        QByteArray lotLine;  // empty: none
        // In the lot case, "LAB,12     " gives "AB,12      ": the first character is dropped and
        // the result is padded back to eleven.
        QString reportLot;
        QString records;
        bool more;
        // Count of values that could not be read; each one is rendered as "?".
        int unreadable = 0;
        qsizetype firstUnreadableLine = 0;
        // Values of an unfinished trailing record, which is left out of records. "-51" chopped to
        // "-5" still counts as 8 values, and a bare leftover "-51" counts as 1.
        int cutValues = 0;
    };
    const QByteArray date = "10/12/2004 14:35:22\r\n";
    const QByteArray washer = " 2 \r\n 6 \r\n";
    const QByteArray kvs = " 1 \r\n 1 \r\n" + date;
    const QByteArray kvsRecord = " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n 24 \r\n-51 \r\n";
    // The line-ending cases, CRLF, CR CR LF, LF, CR alone and a trailing blank line, must all give
    // the same single record. In "a blank line inside a record", the blank becomes value 4 and
    // pushes the rest along.
    const Case cases[] = {
        {"washer, no lot typed",
         washer + kNoLot + "\r\n" + date +
             " 801 \r\n 802 \r\n 803 \r\n 804 \r\n 805 \r\n 806 \r\n 45 \r\n",
         100, 6, kNoLot, "           ", "801 802 803 804 805 806 45", false},
        {"washer, lot with a comma",
         washer + "LAB,12     \r\n" + date + " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n 7 \r\n",
         100, 6, "LAB,12     ", "AB,12      ", "1 2 3 4 5 6 7", false},
        {"oven, two records",
         " 3 \r\n 4 \r\n" + date +
             " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n"
             "-1 \r\n-2 \r\n-3 \r\n-4 \r\n-5 \r\n-6 \r\n",
         100, 4, "", "           ", "1 2 3 4 5 6 | -1 -2 -3 -4 -5 -6", false},
        {"record cut short", kvs + kvsRecord + " 9 \r\n 8 \r\n 7 \r\n", 100, 1, "", "           ",
         "1 2 3 4 5 6 24 -51", false, 0, 0, 3},
        {"last value cut short", kvs + kvsRecord + kvsRecord.chopped(4), 100, 1, "", "           ",
         "1 2 3 4 5 6 24 -51", false, 0, 0, 8},
        {"last line ends in a CR alone", kvs + kvsRecord.chopped(1), 100, 1, "", "           ",
         "1 2 3 4 5 6 24 -51", false},
        {"blank line at the end", kvs + kvsRecord + "\r\n", 100, 1, "", "           ",
         "1 2 3 4 5 6 24 -51", false},
        {"text for a value", kvs + QByteArray(kvsRecord).replace(" 3 ", "x"), 100, 1, "",
         "           ", "1 2 ? 4 5 6 24 -51", false, 1, 6},
        {"CR CR LF line ends", QByteArray(kvs + kvsRecord).replace("\r\n", "\r\r\n"), 100, 1, "",
         "           ", "1 2 3 4 5 6 24 -51", false},
        {"LF line ends", QByteArray(kvs + kvsRecord).replace("\r\n", "\n"), 100, 1, "",
         "           ", "1 2 3 4 5 6 24 -51", false},
        {"CR line ends", QByteArray(kvs + kvsRecord).replace("\r\n", "\r"), 100, 1, "",
         "           ", "1 2 3 4 5 6 24 -51", false},
        {"a blank line inside a record",
         kvs + QByteArray(kvsRecord).replace(" 3 \r\n", " 3 \r\n\r\n") + kvsRecord, 100, 1, "",
         "           ", "1 2 3 ? 4 5 6 24 | -51 1 2 3 4 5 6 24", false, 1, 7, 1},
        {"numbers the logger never writes",
         kvs + QByteArray(kvsRecord)
                   .replace(" 1 ", "nan")
                   .replace(" 2 ", " inf ")
                   .replace(" 4 ", "-inf")
                   .replace(" 5 ", " 5.5 ")
                   .replace(" 6 ", " 32768 ")
                   .replace(" 24 ", " 1e1 "),
         100, 1, "", "           ", "? ? 3 ? ? ? 10 -51", false, 5, 4},
        {"more than the limit", kvs + kvsRecord + kvsRecord + kvsRecord, 2, 1, "", "           ",
         "1 2 3 4 5 6 24 -51 | 1 2 3 4 5 6 24 -51", true},
    };
    for (const Case& c : cases) {
        // The limit caps how many records are read, not how many bytes.
        const DataFile f = parseDataFile(c.bytes, c.limit);
        // Expected slot per header code: code 6 gives 2, code 4 gives 3, and every other code
        // gives 1.
        EXPECT_EQ(f.slot.value_or(-1), c.code == 6 ? 2 : c.code == 4 ? 3 : 1) << c.name;
        EXPECT_EQ(f.headerCode.value_or(-1), c.code) << c.name;
        EXPECT_EQ(f.lotLine.value_or(QString()).toLatin1(), c.lotLine) << c.name;
        EXPECT_EQ(f.reportLot(), c.reportLot) << c.name;
        EXPECT_EQ(f.date, "10/12/2004 14:35:22") << c.name;
        EXPECT_EQ(render(f), c.records) << c.name;
        EXPECT_EQ(f.moreRecords, c.more) << c.name;
        EXPECT_EQ(f.unreadable, c.unreadable) << c.name;
        EXPECT_EQ(f.firstUnreadableLine, c.firstUnreadableLine) << c.name;
        EXPECT_EQ(f.cutValues, c.cutValues) << c.name;
    }
}

TEST(DataFileReader, FileNamesJoinTheFolderAsTyped) {
    struct Case {
        const char* folder;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\ZUNO\\", "C:\\ZUNO\\041210A1.KVS"},
        {"C:\\ZUNO", "C:\\ZUNO\\041210A1.KVS"},
        {"D:", "D:\\041210A1.KVS"},
        {"/srv/zuno", "/srv/zuno/041210A1.KVS"},
        {"/srv/zuno/", "/srv/zuno/041210A1.KVS"},
    };
    for (const Case& c : cases) {
        // The separator added matches the folder's own style: a backslash for "C:\ZUNO" and "D:",
        // a slash for "/srv/zuno". A folder that already ends in its separator gets none added.
        const QString path = records::joinDataPath(c.folder, "041210A1.KVS");
        EXPECT_EQ(path, c.path) << c.folder;
        // folderOf keeps the trailing separator, so appending the bare name rebuilds the joined
        // path exactly.
        EXPECT_EQ(records::folderOf(path) + "041210A1.KVS", path) << c.folder;
    }
}
