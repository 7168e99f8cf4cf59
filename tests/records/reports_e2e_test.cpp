// A steam cycle of zuno-sim recorded over the real line, then opened from the menu in
// both reports, printed to PDF and saved as pictures for a person to look at.
#include <QDir>
#include <QPrinter>

#include "logfixture.h"
#include "platform/events.h"
#include "platform/printer.h"
#include "records/form13.h"
#include "records/form3.h"
#include "records/graphforms.h"
#include "records/reports.h"
#include "records/trail.h"
#include "reportfixture.h"
#include "supervisor/audit.h"

using namespace ZUNO1;
using std::chrono::milliseconds;
using testing_support::settle;

class ReportsE2ETest : public LoggerTest {
  protected:
    // Clearing the printer's output file name keeps later tests from printing into this test's
    // PDF.
    void TearDown() override {
        records::CloseGraphs();
        Form3::unload();
        Form13::unload();
        platform::Printer().setOutputFileName(QString());
        LoggerTest::TearDown();
    }
};

TEST_F(ReportsE2ETest, ARecordedCycleOpensInBothReportsAndPrints) {
    testing_support::SimProcess sim(platform::comDevice(1),
                                    {"--slot", "2=KVS", "--speed", "4", "--phase-seconds", "6"});
    ASSERT_TRUE(sim.ready());
    InstalledModel[2] = KVS;
    AccessPassword = 7049;
    ASSERT_TRUE(GravaConfig());
    InstallReportWindows();
    Form1& main = Form1::get();
    ASSERT_TRUE(main.Comm1.PortOpen());
    // Timer2 is stopped; the loop below calls RecordMinute itself and moves the clock forward.
    main.Timer2.stop();
    ASSERT_TRUE(main.RelNum->isEnabled());
    ASSERT_TRUE(main.RelGraf->isEnabled());

    sim.command("start 2 1");
    // The loop below runs only while the status is under 4, so the test first waits for the cycle
    // to be under way.
    ASSERT_TRUE(platform::WaitUntil([] { return CycleStatus[2] < 4; }, milliseconds(10000)));
    QString fileShown;
    for (int n = 0; n < 240 && CycleStatus[2] < 4; ++n) {
        RecordMinute();
        // The name is read on the second turn, once the row has shown a file name.
        if (n == 1) {
            testing_support::waitFor([&] { return !main.RowFile[1]->text().isEmpty(); }, 3000);
            fileShown = main.RowFile[1]->text();
        }
        platform::advanceNow(60);
        settle(150);
    }
    ASSERT_GE(CycleStatus[2], 4) << "the cycle did not end";
    // The row told the running cycle's file.
    EXPECT_EQ(fileShown, QFileInfo(platform::resolvePath(DataFileName[2])).fileName());
    RecordMinute();
    const QString name = QFileInfo(platform::resolvePath(DataFileName[2])).fileName();
    const auto recorded = records::readDataFile(DataFileName[2]);
    ASSERT_TRUE(recorded);
    // The report checks below need at least 10 records in the file read back.
    ASSERT_GE(recorded->records.size(), 10);

    // "&Numerico"
    main.RelNum->trigger();
    ASSERT_TRUE(Form13::loaded());
    Form13& f13 = Form13::get();
    ASSERT_TRUE(f13.select(name));
    ASSERT_TRUE(testing_support::waitFor([&] { return !f13.FileOutcome->text().isEmpty(); }, 2000));
    EXPECT_EQ(f13.FileModel->text(), "KVS");
    EXPECT_EQ(f13.FileSlot->text(), "2");
    EXPECT_EQ(f13.FileOutcome->text(), audit::outcome::Completed);
    EXPECT_EQ(f13.FileVerdict->text(), records::kTrailAgrees);
    testing_support::savePng(&f13, "Form13");
    EXPECT_EQ(testing_support::cutTexts(&f13), "");
    f13.Command1->click();
    ASSERT_TRUE(Form3::loaded());
    Form3& f3 = Form3::get();
    EXPECT_EQ(ReportCount, recorded->records.size());
    // 9 line ends of the head, plus one per record.
    EXPECT_EQ(f3.Text1->toPlainText().count('\n'), 9 + ReportCount);
    EXPECT_TRUE(f3.Text1->toPlainText().contains("\tControlador Numero : 2\n"));
    testing_support::savePng(&f3, "Form3");
    EXPECT_EQ(testing_support::cutTexts(&f3), "");
    // The program's own trail of the cycle: its end seen on the line, every record written.
    const QStringList trail{records::OutcomeText(audit::outcome::Completed), records::kTrailAgrees};
    QStringList band = f3.Trail->texts();
    ASSERT_GE(band.size(), 2);
    // The last two texts are removed first, so that band then holds only the outcome lines.
    EXPECT_EQ(band.takeLast().size(), 64);  // the chain's head: its code
    EXPECT_TRUE(band.takeLast().startsWith("Trilha de auditoria até auditoria-"));
    EXPECT_EQ(band, trail);
    const QString shots = testing_support::binDir() + "/../screenshots";
    // Printouts of an earlier run would be asked about.
    for (const char* pdf : {"/numerico.pdf", "/grafico.pdf"}) QFile::remove(shots + pdf);
    platform::Printer().setOutputFileName(shots + "/numerico.pdf");
    EXPECT_EQ(f3.Command1_Click(), platform::PrintResult::Printed);

    // "&Grafico"
    main.RelGraf->trigger();
    f13.Command1->click();
    ASSERT_TRUE(Form11::loaded());
    Form11& f11 = Form11::get();
    // One point is drawn per record.
    EXPECT_EQ(f11.Graph1->drawnPoints(1).size(), ReportCount);
    EXPECT_TRUE(f11.Graph1->title().startsWith(
        "Temperatura x Tempo ( mod KVS , contr 2)  executado em : 10/12/04 "));
    testing_support::savePng(&f11, "Form11");
    EXPECT_EQ(testing_support::cutTexts(&f11), "");
    f11.Command3->click();
    Form12& f12 = Form12::get();
    EXPECT_EQ(f12.Graph1->drawnPoints(2).size(), ReportCount);
    testing_support::savePng(&f12, "Form12");
    EXPECT_EQ(testing_support::cutTexts(&f12), "");
    platform::Printer().setOutputFileName(shots + "/grafico.pdf");
    EXPECT_EQ(f12.Command1_Click(), platform::PrintResult::Printed);
    EXPECT_TRUE(dialogs->messages().isEmpty());

    // Every printed page names the cycle; the graphs' time axes carry their numbers.
    const QString file = "Arquivo " + DataFileName[2];
    for (const QString& pdf : {QString("numerico"), QString("grafico")}) {
        const QStringList pages = pdfPageTexts(shots + "/" + pdf + ".pdf");
        ASSERT_FALSE(pages.isEmpty());
        for (int n = 0; n < pages.size(); ++n) {
            EXPECT_TRUE(pages[n].contains("Modelo KVS")) << qPrintable(pages[n]);
            EXPECT_TRUE(pages[n].contains("Controlador 2"));
            EXPECT_TRUE(pages[n].contains(file));
            EXPECT_TRUE(pages[n].contains(QString("Página %1 de %2").arg(n + 1).arg(pages.size())));
        }
        for (const QString& said : trail)
            EXPECT_TRUE(pages.last().contains(said)) << qPrintable(said);
    }
    QProcess pictures;
    // Renders the graph PDF as 80 dpi PNG pictures next to the screenshots.
    pictures.start("pdftoppm", {"-png", "-r", "80", shots + "/grafico.pdf", shots + "/grafico"});
    EXPECT_TRUE(pictures.waitForFinished(60000) && pictures.exitCode() == 0);
}
