// "Exporta CSV" in the numeric report: the file read back by a real CSV reader (Python's
// csv module) holds every value of the data file, in either decimal convention.
#include <QTemporaryDir>

#include "reportfixture.h"

using namespace ZUNO1;

// Every case is exported once under the C locale and once under Brazilian Portuguese. Each export
// goes to a file named after its locale, so each case overwrites the file the previous case wrote
// for that locale.
TEST_F(ReportTest, TheCsvHoldsEveryValueOfTheFile) {
    struct Case {
        const char* name;
        QByteArray file;
        QStringList header;
        QList<int> order;   // record value (from 0) of each column after the time
        double divisor[8];  // per record value: file units per unit shown
        // Expected first field of each table row, one per record in file order; RT-58HW rows read
        // 0 then 10 because the washer counts tens of minutes.
        QList<int> times;
    };
    // Shared only by the KVS case; its Pint column is record value 7 and Pext is value 6, as the
    // order list shows.
    const QStringList kvsHeader{"Tempo (min)", "Pint (bar)", "Pext (bar)", "T1 (°C)", "T2 (°C)",
                                "T3 (°C)",     "T4 (°C)",    "T5 (°C)",    "T6 (°C)"};
    // In the KVS case, the "1 2", "x" and "4 5 6 0 1234" pieces form one eight-value record whose
    // third value cannot be read, which makes that row ilegível. Divisors scale record values,
    // e.g. 210/100 = 2.10 bar and TERMA's 1257/10 = 125.7 °C.
    const Case cases[] = {
        {"KVS, a negative pressure and an unreadable temperature",
         header(1, 1) + rows({{121, 122, 123, 124, 125, 126, 210, -51}}) + rows({{1, 2}}) +
             "x\r\n" + rows({{4, 5, 6, 0, 1234}}),
         kvsHeader,
         {7, 6, 0, 1, 2, 3, 4, 5},
         {1, 1, 1, 1, 1, 1, 100, 100},
         {1, 2}},
        {"GZO1: humidity in percent",
         header(3, 3) + rows({{50, 51, 52, 53, 54, 55, 65, -80}}),
         {"Tempo (min)", "Pint (bar)", "Umidade (%)", "T1 (°C)", "T2 (°C)", "T3 (°C)", "T4 (°C)",
          "T5 (°C)", "T6 (°C)"},
         {7, 6, 0, 1, 2, 3, 4, 5},
         {1, 1, 1, 1, 1, 1, 1, 100},
         {1}},
        {"GZO2: seven temperatures",
         header(5, 5) + rows({{60, 61, 62, 63, 64, 65, 66, 30}}),
         {"Tempo (min)", "Pint (bar)", "T1 (°C)", "T2 (°C)", "T3 (°C)", "T4 (°C)", "T5 (°C)",
          "T6 (°C)", "T7 (°C)"},
         {7, 0, 1, 2, 3, 4, 5, 6},
         {1, 1, 1, 1, 1, 1, 1, 100},
         {1}},
        {"TERMA: tenths of a degree",
         header(4, 4) + rows({{1257, 1000, 999, 5, 0, -3}}),
         {"Tempo (min)", "T1 (°C)", "T2 (°C)", "T3 (°C)", "T4 (°C)", "T5 (°C)", "T6 (°C)"},
         {0, 1, 2, 3, 4, 5},
         {10, 10, 10, 10, 10, 10, 1, 1},
         {1}},
        {"RT-58HW: ten minutes a record",
         header(6, 6, "L1         ") +
             rows({{650, 651, 652, 653, 654, 655, 45}, {660, 661, 662, 663, 664, 665, 46}}),
         {"Tempo (min)", "T1 (°C)", "T2 (°C)", "T3 (°C)", "T4 (°C)", "T5 (°C)", "T6 (°C)",
          "Umidade (%)"},
         {0, 1, 2, 3, 4, 5, 6},
         {10, 10, 10, 10, 10, 10, 1, 1},
         {0, 10}},
    };
    // Both locales write into this one directory; the pt_BR file left after the loops is checked
    // below.
    QTemporaryDir out;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil)}) {
        testing_support::ScopedLocale scoped(locale);
        // With a decimal comma the field separator must be ';', so the Python reader is given that
        // delimiter instead of ','.
        const bool comma = locale.decimalPoint() == ",";
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1, %2").arg(c.name, locale.name()).toStdString());
            // Unloading first makes choose() open the numeric report (kind 1) for this case's
            // file, not keep the previous case's text.
            Form3::unload();
            choose("041210A1.KVS", c.file, 1);
            QString suggested;
            const QString path = out.filePath(QString("%1.csv").arg(locale.name()));
            // The hook records the name the program proposes and answers with the locale's file,
            // as if the operator picked it.
            platform::SetSaveFileHook([&](const QString&, const QString& s) {
                suggested = s;
                return path;
            });
            Form3::get().Command3->click();
            // The proposal sits in the data folder and is built from the data file's name with the
            // dot turned into '_', giving 041210A1_KVS.csv.
            EXPECT_EQ(suggested, prefix.zunoDir() + "/041210A1_KVS.csv");
            // The file must begin with the UTF-8 byte order mark.
            EXPECT_TRUE(readBytes(path).startsWith("\xef\xbb\xbf"));
            QList<QStringList> csv = readWithPython(path, comma ? ";" : ",");
            // The cycle's identity, an empty line, then the table.
            const qsizetype blank = csv.indexOf(QStringList{});
            // Requiring at least one identity line before the blank rules out a table that starts
            // the file.
            ASSERT_GT(blank, 0);
            for (const QStringList& line : csv.mid(0, blank)) EXPECT_EQ(line.size(), 1);
            csv = csv.mid(blank + 1);
            // The same data file, read through the records reader, is the reference each exported
            // value is checked against.
            const records::DataFile file = *records::readDataFile("C:\\ZUNO\\041210A1.KVS");
            // One header row, then exactly one row per record the reader returned; an unfinished
            // trailing record yields no row.
            ASSERT_EQ(csv.size(), 1 + file.records.size());
            // Each row ends with what marks it in the report.
            EXPECT_EQ(csv[0], c.header + QStringList{"Situação"});
            for (qsizetype k = 0; k < file.records.size(); ++k) {
                const QStringList& row = csv[k + 1];
                // Time, one field per shown value, then the Situação field.
                ASSERT_EQ(row.size(), 2 + c.order.size());
                // Only values the report shows count: TERMA's record values 6 and 7 are not in its
                // order list, so they cannot make a row ilegível.
                const bool unreadable =
                    std::ranges::any_of(c.order, [&](int i) { return !file.records[k].values[i]; });
                EXPECT_EQ(row.last(), unreadable ? "ilegível" : "");
                EXPECT_EQ(row[0], QString::number(c.times[k]));
                for (qsizetype col = 0; col < c.order.size(); ++col) {
                    const std::optional<double> value = file.records[k].values[c.order[col]];
                    QString field = row[col + 1];
                    // The other convention's decimal mark must never appear in any field.
                    EXPECT_EQ(field.contains(comma ? '.' : ','), false) << qPrintable(field);
                    if (!value) {
                        EXPECT_EQ(field, "") << col;
                        continue;
                    }
                    bool ok = false;
                    const double read = field.replace(',', '.').toDouble(&ok);
                    EXPECT_TRUE(ok) << qPrintable(row[col + 1]);
                    EXPECT_NEAR(read, *value / c.divisor[c.order[col]], 1e-9)
                        << "column " << col << " of record " << k;
                }
            }
        }
    }
    // The pt_BR file holds the last case, RT-58HW, so its table opens with Tempo then T1,
    // separated by ';' after the blank line.
    EXPECT_TRUE(readBytes(out.filePath("pt_BR.csv"))
                    .contains("\r\n\r\nTempo (min);T1 (\xc2\xb0"
                              "C);"));
    EXPECT_TRUE(dialogs->messages().size() == 2);  // the unreadable value, once a locale
}

TEST_F(ReportTest, ACsvThatCannotBeWrittenWholeIsToldAndKeepsTheOldFile) {
    // Kind 1 opens the numeric report whose Command3 exports.
    choose("041210A1.KVS", header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}}), 1);
    QTemporaryDir out;
    const QString path = out.filePath("relatorio.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    QString answer;
    // The hook answers whatever answer holds; while it is empty the save dialog counts as
    // cancelled.
    platform::SetSaveFileHook([&](const QString&, const QString&) { return answer; });

    // Cancelled: nothing written, nothing told.
    EXPECT_FALSE(Form3::get().Command3_Click());
    EXPECT_TRUE(dialogs->messages().isEmpty());

    answer = path;
    bool written = true;
    {
        // While this scope lasts, files are limited to 10 bytes, so the export cannot be written
        // whole.
        testing_support::FileSizeLimit limit(10);
        written = Form3::get().Command3_Click();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(messageTexts(), QStringList{records::CsvFailedText(path)});
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The earlier contents must survive the failed export untouched.
    EXPECT_EQ(old.readAll(), "anterior");
    // No partial or temporary file may be left beside the old one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"relatorio.csv"});

    // A name typed without ".csv" gets it, and replacing asks.
    answer = out.filePath("relatorio");
    // Earlier dialogs are forgotten so messageTexts lists only what this click shows.
    dialogs->shown.clear();
    // Yes answers the question about replacing relatorio.csv.
    dialogs->answers = {platform::Answer::Yes};
    EXPECT_TRUE(Form3::get().Command3_Click());
    // The question names the path with .csv added, the file that already exists.
    EXPECT_EQ(messageTexts(), QStringList{platform::PdfExistsText(path)});
    old.close();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The replaced file now holds a real export: a blank line and then the table header.
    EXPECT_TRUE(old.readAll().contains("\r\n\r\nTempo (min),Pint (bar)"));
}
