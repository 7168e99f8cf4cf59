// The numeric report byte for byte, and the loader filling the report buffers.
#include <QTimer>

#include "platform/events.h"
#include "platform/format.h"
#include "reportfixture.h"

using namespace ZUNO1;

namespace {

// Builds the expected report head. The model text brings its own tab and line end, so an empty
// model runs "Controlador Modelo : " straight into "\tCiclo". The heading line is added only when
// one is given. With a heading the head holds 9 line ends (title, blank, model, date, slot and
// blank, lot and blank, heading), which the 9 + 3000 count in LongFilesAreReadWhole relies on.
QString head(const QString& model, int slot, const QString& lot, const QString& heading) {
    QString t = "\tRelatório Numérico\r\n\r\n\tControlador Modelo : " + model;
    t += "\tCiclo Realizado em " + kDate + "\r\n";
    t += "\tControlador Numero : " + QString::number(slot) + "\r\n\r\n";
    t += "\tLote Numero : " + lot + "\r\n\r\n";
    if (!heading.isEmpty()) t += "\t" + heading + "\r\n";
    return t;
}

// The lot the report shows when the file gives none. That is either no lot line at all, or the 11
// NULs that header() writes for code 6 without a lot. LotRecord[0] holds the same 11 spaces.
const QString kNoLot(11, QLatin1Char(' '));

// One file image, and the exact report text it must produce; name labels the case in SCOPED_TRACE.
struct NumericCase {
    const char* name;
    QByteArray file;
    QString expected;
};

}  // namespace

// Pressure rows list six temperatures, then value 7 and Pint, but print Pint first, in hundredths.
// For example 205 gives "2.05" and 210 gives "2.10". A minus sign takes one of the leading spaces,
// so "-0.51" starts one column earlier. Temperatures are padded to three digits, so 1 prints as
// "001".
TEST_F(ReportTest, NumericReportByteForByte) {
    const QString kvsHeading = "Tempo  Pint  Pext    T1    T2    T3    T4    T5    T6";
    const NumericCase cases[] = {
        {"KVS, negative inner pressure moves the row",
         header(1, 1) +
             rows({{121, 122, 123, 124, 125, 126, 210, 205}, {1, 2, 3, 4, 5, 6, 0, -51}}),
         head("\tKVS\r\n", 1, kNoLot, kvsHeading) +
             "\t0001   2.05  2.10   121   122   123   124   125   126   \r\n"
             "\t0002  -0.51  0.00   001   002   003   004   005   006   \r\n"},
        {"PRX-T, two-digit pressures",
         header(2, 2) + rows({{134, 134, 134, 134, 134, 134, 1005, 1234}}),
         head("\tPRXT\r\n", 2, kNoLot, kvsHeading) +
             "\t0001   12.34  10.05   134   134   134   134   134   134   \r\n"},
        {"GZO1, humidity column",
         header(3, 3) + rows({{50, 51, 52, 53, 54, 55, 65, -80}, {50, 51, 52, 53, 54, 55, 7, 12}}),
         head("\tGZO 1\r\n", 3, kNoLot, "Tempo   Pint  Umid    T1    T2    T3    T4    T5    T6") +
             "\t0001   -0.80  065    050   051   052   053   054   055   \r\n"
             "\t0002    0.12  007    050   051   052   053   054   055   \r\n"},
        {"GZO2, seven temperatures",
         header(5, 5) + rows({{60, 61, 62, 63, 64, 65, 66, 30}, {60, 61, 62, 63, 64, 65, 66, -5}}),
         head("\tGZO 2\r\n", 5, kNoLot,
              "Tempo   Pint   T1    T2     T3     T4     T5     T6     T7") +
             "\t0001    0.30    060   061   062   063   064   065  066    \r\n"
             "\t0002   -0.05  060   061   062   063   064   065   066    \r\n"},
        {"TERMA, tenths of a degree", header(4, 4) + rows({{1257, 1000, 999, 5, 0, -3}}),
         head("\tTERMA\r\n", 4, kNoLot, "Tempo    T1      T2       T3       T4       T5       T6") +
             "\t0001   125.7   100.0    099.9    000.5    000.0    -000.3\r\n"},
        {"RT-58HW, ten minutes a record, its lot",
         header(6, 6, "L12345     ") + rows({{650, 651, 652, 653, 654, 655, 45},
                                             {650, 651, 652, 653, 654, 655, 46},
                                             {650, 651, 652, 653, 654, 655, 47},
                                             {650, 651, 652, 653, 654, 655, 8}}),
         head("\tRT-58HW\r\n", 6, "12345      ",
              "Tempo     T1        T2        T3        T4        T5        T6         Umidade") +
             "\t0000     065.0   065.1    065.2    065.3    065.4    065.5     45%\r\n"
             "\t0010     065.0   065.1    065.2    065.3    065.4    065.5     46%\r\n"
             "\t0020     065.0   065.1    065.2    065.3    065.4    065.5     47%\r\n"
             "\t0030     065.0   065.1    065.2    065.3    065.4    065.5     8%\r\n"},
        {"RT-58HW started at the controller: empty lot",
         header(6, 6) + rows({{700, 701, 702, 703, 704, 705, 50}}),
         head("\tRT-58HW\r\n", 6, kNoLot,
              "Tempo     T1        T2        T3        T4        T5        T6         Umidade") +
             "\t0000     070.0   070.1    070.2    070.3    070.4    070.5     50%\r\n"},
        {"header only", header(1, 1), head("\tKVS\r\n", 1, kNoLot, kvsHeading)},
        {"unknown code: no name, no heading, the pressure layout",
         header(2, 9) + rows({{1, 2, 3, 4, 5, 6, 7, 8}}),
         head("", 2, kNoLot, {}) +
             "\t0001   0.08  0.07   001   002   003   004   005   006   \r\n"},
    };
    // Every case is loaded under the same name. Each load must replace the buffers of the one
    // before, or rows from an earlier case would show up.
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load("041210A1.KVS", c.file));
        EXPECT_EQ(records::BuildReport(), c.expected);
    }
    // None of these files is damaged, so not one message may be raised across all the cases.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ReportTest, NumericReportUsesTheLocaleSeparatorAndShowsInForm3) {
    // pt_BR makes the decimal separator a comma, which is checked in the row at the end of
    // ReportText.
    testing_support::ScopedLocale pt(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The TERMA load comes first, so the report has to show only the KVS file that was loaded
    // last.
    ASSERT_TRUE(load("041210A1.TER", header(1, 4) + rows({{1257, 1, 2, 3, 4, 5}})));
    ASSERT_TRUE(
        load("041210A1.KVS", header(1, 1) + rows({{134, 134, 134, 134, 134, 134, 210, 205}})));
    // Kind 1 is the numeric report, as in every choose(..., 1) call here; Form3::get() then builds
    // its window from ReportText.
    ReportKind = 1;
    Form3& f = Form3::get();
    EXPECT_TRUE(
        ReportText.endsWith("\t0001   2,05  2,10   134   134   134   134   134   134   \r\n"));
    // The window shows the same text, with each CRLF shown as a single newline.
    EXPECT_EQ(f.Text1->toPlainText(), QString(ReportText).replace("\r\n", "\n"));
    // A fixed-pitch font keeps the padded columns aligned. It is accepted when the font asks for
    // one or when the resolved font reports it.
    EXPECT_TRUE(f.Text1->font().fixedPitch() || QFontInfo(f.Text1->font()).fixedPitch());
}

TEST_F(ReportTest, LoaderFillsTheBuffersByHeaderCode) {
    // A KVS load, then a TERMA load: the TERMA file leaves value 7 and 8 alone.
    ASSERT_TRUE(load("041210A1.KVS", header(3, 1) + rows({{1, 2, 3, 4, 5, 6, 210, 205},
                                                          {1, 2, 3, 4, 5, 6, 211, 206}})));
    // ReportFile keeps the program's form of the path (C:\ZUNO\...), not the real path on disk.
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A1.KVS");
    // A TERMA record has six values, so six values make one record. Model and slot come from this
    // file's header.
    ASSERT_TRUE(load("041210B1.TER", header(4, 4) + rows({{1257, 1258, 1259, 1260, 1261, 1262}})));
    EXPECT_EQ(ReportModel, 4);
    EXPECT_EQ(ReportSlot, 4);
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[0][0], 1257);
    EXPECT_EQ(ReportT[5][0], 1262);
    // TERMA records carry no value 7 or Pint. Both still hold the KVS load: 210 from its first
    // row, and 206 as the eighth value of its second row.
    EXPECT_EQ(ReportValue7[0], 210);
    EXPECT_EQ(ReportPint[1], 206);

    // GZO NEO writes code 3: it loads as GZO1.
    ASSERT_TRUE(load("041210A2.GZO",
                     records::headerBytes(2, GZONEO, {}, platform::ParseGeneralDate(kDate)) +
                         rows({{50, 51, 52, 53, 54, 55, 60, -20}})));
    // Code 3 in the header decides the model, whatever the name of the file.
    EXPECT_EQ(ReportModel, 3);
    EXPECT_EQ(ReportValue7[0], 60);
    EXPECT_EQ(ReportPint[0], -20);
    // Without a lot line the lot buffer holds 11 spaces.
    EXPECT_EQ(LotRecord[0], QString(11, ' '));

    EXPECT_TRUE(dialogs->messages().isEmpty());

    // A record cut short at the end is not one, and is told; an unreadable value reads 0,
    // never a value of the file loaded before, and is told with its line.
    QByteArray cut = header(1, 1) + rows({{10, 11, 12, 13, 14, 15, 100, 90}, {20, 21, 22}});
    ASSERT_TRUE(load("041210C1.KVS", cut));
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[2][0], 12);
    QByteArray garbled = header(1, 1) + rows({{10, 11, 12, 13, 14, 15, 100, 90}});
    garbled += QByteArray("x\r\n") + rows({{21, 22, 23, 24, 25}}) + "y\r\n" + rows({{90}});
    ASSERT_TRUE(load("041210D1.KVS", garbled));
    EXPECT_EQ(ReportCount, 2);
    EXPECT_EQ(ReportT[0][1], 0);
    EXPECT_EQ(ReportT[5][1], 25);
    EXPECT_EQ(ReportValue7[1], 0);
    EXPECT_EQ(ReportPint[1], 90);

    EXPECT_EQ(messageTexts(),
              (QStringList{records::IncompleteText("C:\\ZUNO\\041210C1.KVS", 3, 8),
                           records::UnreadableText("C:\\ZUNO\\041210D1.KVS", 2, 12)}));
    // Clearing the shown dialogs lets the next check see only the new messages.
    dialogs->shown.clear();

    // No header to read (an empty file, garbage): no slot, no model, not the earlier file's.
    for (const QByteArray& headless : {QByteArray(), QByteArray("\x01\xff garbage\r\n")}) {
        ASSERT_TRUE(load("041210E5.GZO", headless));
        EXPECT_EQ(ReportSlot, 0);
        EXPECT_EQ(ReportModel, 0);
        EXPECT_EQ(ReportCount, 0);
        EXPECT_FALSE(records::BuildReport().contains("KVS"));
        EXPECT_EQ(messageTexts(),
                  QStringList{records::UnreadableText("C:\\ZUNO\\041210E5.GZO", 2, 1)});
        dialogs->shown.clear();
    }

    // A controller-started washer file: the third line is its lot line.
    ASSERT_TRUE(load("041210A6.HW", header(6, 6) + rows({{700, 701, 702, 703, 704, 705, 50}})));
    EXPECT_EQ(ReportDate, kDate);
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[0][0], 700);
    EXPECT_EQ(ReportValue7[0], 50);
    EXPECT_EQ(LotRecord[0], QString(11, ' '));
    // The leading L is dropped and the lot is padded back to 11 characters; the comma is kept.
    ASSERT_TRUE(load("041210B6.HW", header(6, 6, "LAB,12     ") + rows({{1, 2, 3, 4, 5, 6, 7}})));
    EXPECT_EQ(LotRecord[0], "AB,12      ");
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ReportTest, LongFilesAreReadWhole) {
    QList<QList<int>> many;
    // -k % 100 is (-k) % 100, so for k = 2999 Pint is -99 and prints as "-0.99". Value 7 is 2999 %
    // 300 = 299 and prints as "2.99".
    for (int k = 0; k < 3000; ++k) many.append({k, 1, 2, 3, 4, 5, k % 300, -k % 100});
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(many)));
    EXPECT_EQ(ReportCount, 3000);
    EXPECT_EQ(ReportT[0][2999], 2999);
    EXPECT_EQ(ReportValue7[2999], 2999 % 300);
    const QString text = records::BuildReport();
    EXPECT_EQ(text.count("\r\n"), 9 + 3000);
    // Row numbers keep counting past 999, so row 3000 prints in full, and so does the four-digit
    // temperature 2999.
    EXPECT_TRUE(text.endsWith("\t3000  -0.99  2.99   2999   001   002   003   004   005   \r\n"))
        << qPrintable(text.right(80));
}

TEST_F(ReportTest, AFileBeingAppendedLoadsTheRecordsPresent) {
    // write() returns the program path, and the logger opens the same file on disk through the
    // prefix.
    const QString path = write("041210A1.KVS", header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}}));
    QFile logger(prefix.zunoDir() + "/041210A1.KVS");
    ASSERT_TRUE(logger.open(QIODevice::Append));
    logger.write(rows({{11, 12, 13}}));  // the logger is half way through a record
    // The flush puts the partial record on disk before the load reads it.
    logger.flush();
    ASSERT_TRUE(records::LoadReport(path));
    // The three values after the first record do not make a second record.
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[2][0], 3);
    logger.write(rows({{14, 15, 16, 17, 18}}));
    logger.close();
    // Each LoadReport reads the file again. The five new values complete record 2 (11 to 18), so
    // its Pint is 18.
    ASSERT_TRUE(records::LoadReport(path));
    EXPECT_EQ(ReportCount, 2);
    EXPECT_EQ(ReportPint[1], 18);
}

TEST_F(ReportTest, AFileThatCannotBeOpenedIsNamedAndChangesNothing) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}})));
    const QString missing = "C:\\ZUNO\\041210Z1.KVS";
    // A file that cannot be opened returns false and raises one message that names the path. The
    // buffers of the earlier load stay as they were.
    EXPECT_FALSE(records::LoadReport(missing));
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages()[0].text, records::OpenFailedText(missing));
    EXPECT_TRUE(dialogs->messages()[0].text.contains(missing));
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A1.KVS");
    EXPECT_EQ(ReportT[0][0], 1);
}

// --- damaged files ----------------------------------------------------------------

TEST_F(ReportTest, LineEndsOfEveryKindReadAsTheFileHoldsThem) {
    // This CRLF file is the reference. Its report, built once, must match every other line-end
    // variant exactly.
    const QByteArray clean = header(3, 1) + rows({{121, 122, 123, 124, 125, 126, 210, -51},
                                                  {131, 132, 133, 134, 135, 136, 211, 205}});
    ASSERT_TRUE(load("041210A3.KVS", clean));
    const QString expected = records::BuildReport();
    struct Case {
        const char* name;
        const char* lineEnd;
    };
    const Case cases[] = {
        {"CR CR LF (converted twice)", "\r\r\n"}, {"LF alone", "\n"}, {"CR alone", "\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every CRLF is replaced by the case's line end, and the file is opened through the file
        // list as a numeric report.
        choose("041210A3.KVS", QByteArray(clean).replace("\r\n", c.lineEnd), 1);
        ASSERT_TRUE(Form3::loaded());
        EXPECT_EQ(Form3::get().Text1->toPlainText(), QString(expected).replace("\r\n", "\n"));
    }
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ReportTest, UnreadableValuesAreDashesAndToldBeforeTheReportOpens) {
    struct Case {
        const char* name;
        QByteArray file;
        QString row;      // the record's row, dashes in place of what could not be read
        QString message;  // all that is told, one text a line
        QString says;     // in the words the operator reads
        // Lines expected at the very end of the report, each shown after a tab.
        QStringList notes;
    };
    // One complete KVS record. The cases below add to it, or stand on their own.
    const QByteArray kvs = header(1, 1) + rows({{11, 12, 13, 14, 15, 16, 200, 100}});
    const Case cases[] = {
        {"blank line inside a record: a value lacks, the last one spills over",
         kvs + rows({{21, 22, 23}}) + "\r\n" + rows({{24, 25, 26, 27, 28}}),
         "\t0002   0.27  0.26   021   022   023   ---   024   025     ← ilegível",
         records::UnreadableText("C:\\ZUNO\\041210A1.KVS", 1, 15) + "\n" +
             records::IncompleteText("C:\\ZUNO\\041210A1.KVS", 1, 8),
         "O arquivo C:\\ZUNO\\041210A1.KVS tem 1 valor ilegível , na linha 15 .",
         {"Atenção : 1 valor ilegível no arquivo , na linha 15 ; nenhum número é mostrado em seu "
          "lugar .",
          "Atenção : último registro incompleto ( 1 de 8 valores no arquivo ) , fora do "
          "relatório ."}},
        {"nan, inf, -inf and a fraction",
         header(5, 5) + " 60 \r\nnan\r\n 62 \r\n inf \r\n 64 \r\n-inf\r\n 66 \r\n 12.5 \r\n",
         "\t0001    ----    060   ---   062   ---   064   ---  066      ← ilegível",
         records::UnreadableText("C:\\ZUNO\\041210A1.KVS", 4, 5),
         "tem 4 valores ilegíveis , o primeiro na linha 5 .",
         {"Atenção : 4 valores ilegíveis no arquivo , o primeiro na linha 5 ; nenhum número é "
          "mostrado em seu lugar ."}},
        {"oven: a value beyond 16 bits, a slot that is not a number",
         QByteArray(" x \r\n 4 \r\n") + kDate.toLatin1() + "\r\n" +
             rows({{1257, 40000, 999, 5, 0, -3}}),
         "\t0001   125.7   -----    099.9    000.5    000.0    -000.3  ← ilegível",
         records::UnreadableText("C:\\ZUNO\\041210A1.KVS", 2, 1),
         "tem 2 valores ilegíveis , o primeiro na linha 1 .",
         {"Atenção : 2 valores ilegíveis no arquivo , o primeiro na linha 1 ; nenhum número é "
          "mostrado em seu lugar ."}},
        {"washer: humidity",
         header(6, 6, "L7         ") + rows({{650, 651, 652, 653, 654, 655}}) + "--\r\n",
         "\t0000     065.0   065.1    065.2    065.3    065.4    065.5     --%  ← ilegível",
         records::UnreadableText("C:\\ZUNO\\041210A1.KVS", 1, 11),
         "tem 1 valor ilegível , na linha 11 .",
         {"Atenção : 1 valor ilegível no arquivo , na linha 11 ; nenhum número é mostrado em seu "
          "lugar ."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        // Unloading Form3 makes each case build a fresh window.
        Form3::unload();
        choose("041210A1.KVS", c.file, 1);
        ASSERT_TRUE(Form3::loaded());
        // Even two problems are told in one message, one text per line, before the window opens.
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_EQ(dialogs->messages()[0].text, c.message);
        EXPECT_TRUE(c.message.contains(c.says)) << qPrintable(c.message);
        EXPECT_EQ(dialogs->messages()[0].icon, platform::Icon::Warning);
        const QStringList lines = Form3::get().Text1->toPlainText().split('\n');
        EXPECT_TRUE(lines.contains(c.row)) << qPrintable(lines.join('\n'));
        QStringList notes;
        for (const QString& note : c.notes) notes << "\t" + note;
        // The text ends with a newline, so the last element of the split is empty and the notes
        // are the lines just before it.
        EXPECT_EQ(lines.mid(lines.size() - 1 - notes.size(), notes.size()), notes);
    }
    // The unreadable slot: a dash, not 0.
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tControlador Numero : 6\n"));
    // A header whose slot line is unreadable and that has no records. The slot must show as a
    // dash, not 0.
    choose("041210A1.KVS", QByteArray(" x \r\n 1 \r\n") + kDate.toLatin1() + "\r\n", 1);
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tControlador Numero : -\n"));
}

TEST_F(ReportTest, ALastRecordWithoutItsLineEndIsLeftOutAndTold) {
    const QByteArray whole = header(1, 1) + rows({{11, 12, 13, 14, 15, 16, 200, 100},
                                                  {21, 22, 23, 24, 25, 26, 27, 1234}});
    struct Case {
        const char* name;
        QByteArray file;
        int values;
    };
    const Case cases[] = {
        {"its last number perhaps cut short", whole.chopped(4), 8},  // " 12"
        {"cut after three values", whole.left(whole.indexOf(" 24 \r\n")), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        choose("041210A1.KVS", c.file, 1);
        EXPECT_EQ(ReportCount, 1);
        EXPECT_EQ(messageTexts(),
                  QStringList{records::IncompleteText("C:\\ZUNO\\041210A1.KVS", c.values, 8)});
        const QString text = Form3::get().Text1->toPlainText();
        EXPECT_FALSE(text.contains("\t0002"));
        // The note stands after a blank line, as the last line of the report.
        EXPECT_TRUE(text.endsWith(QString("\n\n\tAtenção : último registro incompleto ( %1 de 8 "
                                          "valores no arquivo ) , fora do relatório .\n")
                                      .arg(c.values)))
            << qPrintable(text);
    }
}

// A screen reader can press "Ok" or "Cancela" while the first "Ok" builds its window (the
// event loop runs there) or waits behind its message: the first load finishes alone.
TEST_F(ReportTest, OkAndCancelaPressedWhileALoadIsUnderWayAreRefused) {
    write("041210B2.PRX", header(2, 2) + rows({{222, 2, 2, 2, 2, 2, 200, 200}}));
    write("041210A1.KVS", header(1, 1) + rows({{111, 1, 1, 1, 1, 1, 100, 100}}));
    Form13& f = Form13::get();
    // Presses that must be refused during the first load. They pick the other file, press Ok and
    // Cancela, then close the file selection.
    const auto pressElsewhere = [&] {
        ASSERT_TRUE(f.select("041210B2.PRX"));
        f.Command1->click();
        f.Command2->click();
        f.close();
    };

    // While Form3 builds (it lets the event loop run once).
    QTimer::singleShot(0, &f, pressElsewhere);
    choose("041210A1.KVS", 1);
    // The refused close leaves Form13 open. The report and ReportFile stay on A1, not B2.
    ASSERT_TRUE(Form13::loaded());
    ASSERT_TRUE(Form3::loaded());
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tKVS\n"));
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A1.KVS");
    // Runs any events still waiting before the second part starts.
    platform::DoEvents();

    // Behind the message about a damaged file.
    write("041210C1.KVS", header(1, 1) + "x\r\n");
    // The hook clears itself first, so it presses only while the first message is shown.
    dialogs->whileShown = [&](const platform::ScriptedDialogs::Shown&) {
        dialogs->whileShown = {};
        pressElsewhere();
    };
    // Kind 0 leads to Form11, the graph window.
    choose("041210C1.KVS", 0);
    ASSERT_TRUE(Form13::loaded());
    ASSERT_TRUE(Form11::loaded());
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210C1.KVS");
    EXPECT_EQ(Form3::get().source().file, "C:\\ZUNO\\041210C1.KVS");
    // The refused presses raise no second message.
    EXPECT_EQ(messageTexts().size(), 1);
    EXPECT_FALSE(f.Label3->isVisibleTo(&f));
}
