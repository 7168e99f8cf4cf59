// The numeric report byte for byte, and the loader filling the report buffers.
#include "platform/format.h"
#include "reportfixture.h"

using namespace ZUNO1;

namespace {

QString head(const QString& model, int slot, const QString& lot, const QString& heading) {
    QString t = "\tRelatório Numérico\r\n\r\n\tControlador Modelo : " + model;
    t += "\tCiclo Realizado em " + kDate + "\r\n";
    t += "\tControlador Numero : " + QString::number(slot) + "\r\n\r\n";
    t += "\tLote Numero : " + lot + "\r\n\r\n";
    if (!heading.isEmpty()) t += "\t" + heading + "\r\n";
    return t;
}

const QString kNoLot(11, QLatin1Char(' '));

struct NumericCase {
    const char* name;
    QByteArray file;
    QString expected;
};

}  // namespace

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
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load("041210A1.KVS", c.file));
        EXPECT_EQ(records::MontaRelatorio(), c.expected);
    }
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ReportTest, NumericReportUsesTheLocaleSeparatorAndShowsInForm3) {
    testing_support::ScopedLocale pt(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ASSERT_TRUE(load("041210A1.TER", header(1, 4) + rows({{1257, 1, 2, 3, 4, 5}})));
    ASSERT_TRUE(
        load("041210A1.KVS", header(1, 1) + rows({{134, 134, 134, 134, 134, 134, 210, 205}})));
    ReportKind = 1;
    Form3& f = Form3::get();
    EXPECT_TRUE(
        ReportText.endsWith("\t0001   2,05  2,10   134   134   134   134   134   134   \r\n"));
    EXPECT_EQ(f.Text1->toPlainText(), QString(ReportText).replace("\r\n", "\n"));
    EXPECT_TRUE(f.Text1->font().fixedPitch() || QFontInfo(f.Text1->font()).fixedPitch());
}

TEST_F(ReportTest, LoaderFillsTheBuffersByHeaderCode) {
    // A KVS load, then a TERMA load: the TERMA file leaves value 7 and 8 alone.
    ASSERT_TRUE(load("041210A1.KVS", header(3, 1) + rows({{1, 2, 3, 4, 5, 6, 210, 205},
                                                          {1, 2, 3, 4, 5, 6, 211, 206}})));
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A1.KVS");
    ASSERT_TRUE(load("041210B1.TER", header(4, 4) + rows({{1257, 1258, 1259, 1260, 1261, 1262}})));
    EXPECT_EQ(ReportModel, 4);
    EXPECT_EQ(ReportSlot, 4);
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[0][0], 1257);
    EXPECT_EQ(ReportT[5][0], 1262);
    EXPECT_EQ(ReportValue7[0], 210);
    EXPECT_EQ(ReportPint[1], 206);

    // GZO NEO writes code 3: it loads as GZO1.
    ASSERT_TRUE(load("041210A2.GZO",
                     records::headerBytes(2, GZONEO, {}, platform::ParseGeneralDate(kDate)) +
                         rows({{50, 51, 52, 53, 54, 55, 60, -20}})));
    EXPECT_EQ(ReportModel, 3);
    EXPECT_EQ(ReportValue7[0], 60);
    EXPECT_EQ(ReportPint[0], -20);
    EXPECT_EQ(LotRecord[0], QString(11, ' '));

    // A record cut short at the end is not one; an unreadable value is 0, never a value
    // of the file loaded before.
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

    // No header to read (an empty file, garbage): no slot, no model, not the earlier file's.
    for (const QByteArray& headless : {QByteArray(), QByteArray("\x01\xff garbage\r\n")}) {
        ASSERT_TRUE(load("041210E5.GZO", headless));
        EXPECT_EQ(ReportSlot, 0);
        EXPECT_EQ(ReportModel, 0);
        EXPECT_EQ(ReportCount, 0);
        EXPECT_FALSE(records::MontaRelatorio().contains("KVS"));
    }

    // A controller-started washer file: the third line is its lot line.
    ASSERT_TRUE(load("041210A6.HW", header(6, 6) + rows({{700, 701, 702, 703, 704, 705, 50}})));
    EXPECT_EQ(ReportDate, kDate);
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[0][0], 700);
    EXPECT_EQ(ReportValue7[0], 50);
    EXPECT_EQ(LotRecord[0], QString(11, ' '));
    ASSERT_TRUE(load("041210B6.HW", header(6, 6, "LAB,12     ") + rows({{1, 2, 3, 4, 5, 6, 7}})));
    EXPECT_EQ(LotRecord[0], "AB,12      ");
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ReportTest, LongFilesAreReadWhole) {
    QList<QList<int>> many;
    for (int k = 0; k < 3000; ++k) many.append({k, 1, 2, 3, 4, 5, k % 300, -k % 100});
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(many)));
    EXPECT_EQ(ReportCount, 3000);
    EXPECT_EQ(ReportT[0][2999], 2999);
    EXPECT_EQ(ReportValue7[2999], 2999 % 300);
    const QString text = records::MontaRelatorio();
    EXPECT_EQ(text.count("\r\n"), 9 + 3000);
    EXPECT_TRUE(text.endsWith("\t3000  -0.99  2.99   2999   001   002   003   004   005   \r\n"))
        << qPrintable(text.right(80));
}

TEST_F(ReportTest, AFileBeingAppendedLoadsTheRecordsPresent) {
    const QString path = write("041210A1.KVS", header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}}));
    QFile logger(prefix.zunoDir() + "/041210A1.KVS");
    ASSERT_TRUE(logger.open(QIODevice::Append));
    logger.write(rows({{11, 12, 13}}));  // the logger is half way through a record
    logger.flush();
    ASSERT_TRUE(records::CarregaRelatorio(path));
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportT[2][0], 3);
    logger.write(rows({{14, 15, 16, 17, 18}}));
    logger.close();
    ASSERT_TRUE(records::CarregaRelatorio(path));
    EXPECT_EQ(ReportCount, 2);
    EXPECT_EQ(ReportPint[1], 18);
}

TEST_F(ReportTest, AFileThatCannotBeOpenedIsNamedAndChangesNothing) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}})));
    const QString missing = "C:\\ZUNO\\041210Z1.KVS";
    EXPECT_FALSE(records::CarregaRelatorio(missing));
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages()[0].text, records::AbreArquivoFalhouTexto(missing));
    EXPECT_TRUE(dialogs->messages()[0].text.contains(missing));
    EXPECT_EQ(ReportCount, 1);
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A1.KVS");
    EXPECT_EQ(ReportT[0][0], 1);
}
