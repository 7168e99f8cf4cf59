// Signatures of a cycle through the real report windows: "Conferir", "Liberar" and
// "Reprovar" typed into the real signature window, read back from the trail in the band,
// on the printed last page, in the CSV and by zuno --verify.
#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThreadPool>

#include "accounts/fentrar.h"
#include "accounts/password.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "records/logger.h"
#include "records/signing.h"
#include "records/trail.h"
#include "reportfixture.h"
#include "supervisor/audit.h"

using namespace ZUNO1;
using namespace accounts;
using testing_support::settle;
using testing_support::waitFor;

namespace {

const QString kKvs = QStringLiteral("041210A1.KVS");
const QString kAna = QStringLiteral("Adm!n-segredo1");
const QString kBruno = QStringLiteral("superv-4521x");
const QString kCarla = QStringLiteral("operar#0987");

}  // namespace

class SignatureTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        SetHashCost(1, 8192);
        fresh();
    }
    // An empty data folder, a new trail, the clock at the cycle's start, three people.
    void fresh() {
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        ResetProgramState();
        DataPath = QStringLiteral("C:\\ZUNO\\");
        audit::SetJournalFolder(DataPath);
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
        const QDateTime now = platform::Now();
        Book book;
        book.accounts = {
            {"ana", "Ana Souza", Role::Administrador, true, now, false, 0, {}, HashPassword(kAna)},
            {"bruno",
             "Bruno Lima",
             Role::Supervisor,
             true,
             now,
             false,
             0,
             {},
             HashPassword(kBruno)},
            {"carla", "Carla Dias", Role::Operador, true, now, false, 0, {}, HashPassword(kCarla)},
        };
        ASSERT_TRUE(Save(book, audit::event::AccountCreated, "usuários de teste"));
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        settle(10);
        fentrar::unload();
        platform::Printer().setOutputFileName(QString());
        SetHashCost(kHashOps, kHashMemory);
        ReportTest::TearDown();
    }

    // A KVS cycle of `minutes` records in slot 1, the minute logger writing its file; `end`:
    // its end line's outcome, none for a cycle still recording.
    void record(int minutes, const QString& end) {
        records::ResetLogger();
        InstalledModel[1] = KVS;
        FileLetter[1] = 'A';
        CycleStatus[1] = 1;
        audit::Event(audit::event::CycleStarted, 1, "estado 1, fase 1");
        for (int t = 0; t <= minutes; ++t) {
            if (t == minutes && !end.isEmpty()) CycleStatus[1] = 99;
            PerSlot<Integer>* temps[] = {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6};
            for (int i = 0; i < 6; ++i) (*temps[i])[1] = Integer(100 + 10 * t + i);
            Temp7[1] = Integer(106 + 10 * t);
            RecordMinute();
            platform::advanceNow(60);
        }
        if (!end.isEmpty()) audit::Event(audit::event::CycleEnded, 1, end + ", arquivo " + kKvs);
        ASSERT_EQ(audit::JournalPending(), 0);
    }

    QString dir() const { return prefix.zunoDir(); }
    QString journal() const {
        QFile f(dir() + "/auditoria-2004-12.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void alter() {
        QFile f(dir() + "/" + kKvs);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        b.replace(" 121 ", " 122 ");
        f.seek(0);
        f.write(b);
    }

    // Answers the signature window: the login when it is asked, the password, a comment.
    void answer(const QString& login, const QString& password, const QString& comment = {}) {
        ASSERT_TRUE(fentrar::loaded());
        fentrar& w = fentrar::get();
        ASSERT_TRUE(w.Text5->isVisible());
        if (!w.Text1->isReadOnly()) {
            w.Text1->clear();
            QTest::keyClicks(w.Text1, login);
        }
        w.Text5->setText(comment);  // accented: typed as a whole
        QTest::keyClicks(w.Text2, password);
        w.Command1->click();
        ASSERT_TRUE(
            waitFor([] { return !fentrar::loaded() || !fentrar::get().checking(); }, 20000));
        settle(5);
        ASSERT_FALSE(fentrar::loaded()) << qPrintable(w.Label5->text());
    }
    void login(const QString& login, const QString& password) {
        fentrar::askLogin({});
        fentrar& w = fentrar::get();
        QTest::keyClicks(w.Text1, login);
        QTest::keyClicks(w.Text2, password);
        w.Command1->click();
        ASSERT_TRUE(waitFor([] { return !fentrar::loaded(); }, 20000));
        ASSERT_EQ(CurrentSession()->login, login);
    }

    static QString at(const QTime& t) { return "em 10/12/2004 " + t.toString("HH:mm:ss"); }

    struct Verified {
        QStringList lines;
        int status;
    };
    Verified verify() {
        QString text;
        QTextStream out(&text);
        const int status = records::VerifyCommand({}, out);
        return {text.split('\n', Qt::SkipEmptyParts), status};
    }
};

// A cycle that may not be used is never released, whoever asks, and nobody is asked for a
// password for it: told why and journalled. It can still be rejected.
TEST_F(SignatureTest, ReleaseRefusedForACycleThatMayNotBeUsed) {
    struct Case {
        const char* name;
        QString end;  // none: still recording
        bool altered;
        QString why;
    };
    const Case cases[] = {
        {"altered after recording", "concluído", true,
         "o arquivo não confere com a trilha de auditoria (" + records::kTrailAltered},
        {"aborted", "abortado", false,
         "o resultado do ciclo é \"abortado\" (só um ciclo \"concluído\" pode ser liberado)"},
        {"still recording", {}, false, "o ciclo ainda está em andamento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        record(6, c.end);
        if (c.altered) alter();
        // Conferred by an operator, whenever the cycle lets it be.
        login("carla", kCarla);
        choose(kKvs, 1);
        Form3& f = Form3::get();
        ASSERT_TRUE(f.Sign->Conferir->isVisible());
        EXPECT_TRUE(f.Sign->Liberar->isHidden());  // not an operator's
        f.Sign->Conferir->click();
        if (fentrar::loaded()) answer("carla", kCarla);
        CloseSession("Sair");

        login("bruno", kBruno);
        ASSERT_TRUE(f.Sign->Liberar->isVisible());
        const qsizetype shown = dialogs->shown.size();
        f.Sign->Liberar->click();
        EXPECT_FALSE(fentrar::loaded());
        ASSERT_EQ(dialogs->shown.size(), shown + 1);
        const QString told = dialogs->shown.last().text;
        EXPECT_TRUE(told.startsWith("O ciclo não pode ser liberado: " + c.why)) << qPrintable(told);
        EXPECT_TRUE(journal().contains("| assinatura recusada |  | Liberado para uso, arquivo " +
                                       kKvs + ", " + c.why))
            << qPrintable(journal());
        EXPECT_FALSE(journal().contains("| assinatura |  | Liberado para uso"));

        f.Sign->Reprovar->click();
        answer("bruno", kBruno, "ciclo não serve");
        EXPECT_TRUE(journal().contains("| assinatura |  | Reprovado, arquivo " + kKvs));
        EXPECT_TRUE(f.Trail->texts().join('\n').contains(
            "Assinatura: Reprovado por Bruno Lima (bruno) " + at(platform::Now().time()) +
            ", comentário: ciclo não serve"))
            << qPrintable(f.Trail->texts().join('\n'));
        CloseSession("Sair");
        Form3::unload();
    }
}

// Two people: conferred by one, released by another. The one who conferred, and a release
// without a conferral, are refused. The signatures stand in the band, on the printed last
// page, in the CSV and under the file's verdict; an edit after the release is reported.
TEST_F(SignatureTest, ConferredByOneReleasedByAnother) {
    record(6, "concluído");
    const QTime conferredAt(14, 50, 0), releasedAt(15, 5, 30);
    choose(kKvs, 1);
    Form3& numeric = Form3::get();
    const auto refused = [&](QPushButton* button, const QString& why) {
        const qsizetype shown = dialogs->shown.size();
        button->click();
        EXPECT_FALSE(fentrar::loaded());
        ASSERT_EQ(dialogs->shown.size(), shown + 1);
        EXPECT_EQ(dialogs->shown.last().text, "O ciclo não pode ser liberado: " + why + ".");
    };

    // Not conferred yet.
    login("ana", kAna);
    refused(numeric.Sign->Liberar,
            "o ciclo ainda não foi conferido (\"Conferido\") por outra pessoa");
    // Conferred by the administrator, who may then not release it.
    platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 45, 0)));
    numeric.Sign->Conferir->click();
    answer("ana", kAna);
    refused(numeric.Sign->Liberar, "quem conferiu o ciclo (ana) não pode liberá-lo");
    CloseSession("Sair");

    // The operator confers on the numeric report; the supervisor releases on the graph,
    // the signature window asking who signs.
    login("carla", kCarla);
    platform::setNow(QDateTime(QDate(2004, 12, 10), conferredAt));
    numeric.Sign->Conferir->click();
    answer("carla", kCarla, "registros e curvas conferidos");
    CloseSession("Sair");
    choose(kKvs, 0);
    Form11& graph = Form11::get();
    ASSERT_TRUE(graph.Sign->Liberar->isVisible());
    platform::setNow(QDateTime(QDate(2004, 12, 10), releasedAt));
    graph.Sign->Liberar->click();
    answer("bruno", kBruno, "carga liberada, lote 77");
    EXPECT_TRUE(journal().contains("| assinatura |  | Liberado para uso, arquivo " + kKvs +
                                   ", sha256 do arquivo "));

    const QStringList signatures{
        "Assinatura: Conferido por Ana Souza (ana) " + at(QTime(14, 45, 0)),
        "Assinatura: Conferido por Carla Dias (carla) " + at(conferredAt) +
            ", comentário: registros e curvas conferidos",
        "Assinatura: Liberado para uso por Bruno Lima (bruno) " + at(releasedAt) +
            ", comentário: carga liberada, lote 77"};
    const auto inOrder = [&](const QStringList& lines) {
        QStringList found;
        for (const QString& l : lines)
            if (l.startsWith("Assinatura: ")) found << l;
        return found;
    };
    EXPECT_EQ(inOrder(graph.Trail->texts()), signatures);
    testing_support::savePng(&graph, "Form11_assinaturas");
    // The numeric report opened anew reads them back from the trail.
    choose(kKvs, 1);
    EXPECT_EQ(inOrder(Form3::get().Trail->texts()), signatures);
    testing_support::savePng(&Form3::get(), "Form3_assinaturas");

    // The printed last page, as pdftotext reads it.
    const QString pdf = testing_support::binDir() + "/../screenshots/assinaturas_numerico.pdf";
    QDir().mkpath(QFileInfo(pdf).path());
    QFile::remove(pdf);
    platform::Printer().setOutputFormat(QPrinter::PdfFormat);
    platform::Printer().setOutputFileName(pdf);
    ASSERT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& s : signatures) {
        EXPECT_TRUE(pages.last().simplified().contains(s)) << qPrintable(pages.last());
        for (qsizetype n = 0; n + 1 < pages.size(); ++n) EXPECT_FALSE(pages[n].contains(s));
    }

    // The CSV's identity lines.
    QTemporaryDir out;
    const QString csvPath = out.filePath("assinado.csv");
    platform::SetSaveFileHook([&](const QString&, const QString&) { return csvPath; });
    ASSERT_TRUE(Form3::get().Command3_Click());
    const QList<QStringList> csv = readWithPython(csvPath, ",");
    QStringList identity;
    for (const QStringList& row : csv.mid(0, csv.indexOf(QStringList{}))) identity << row.join(",");
    EXPECT_EQ(inOrder(identity), signatures);

    // zuno --verify: each under the file's verdict.
    Verified v = verify();
    EXPECT_EQ(v.status, 0) << qPrintable(v.lines.join('\n'));
    qsizetype file = v.lines.indexOf("OK " + kKvs);
    ASSERT_GE(file, 0) << qPrintable(v.lines.join('\n'));
    QStringList listed = v.lines.mid(file + 1, 3);
    for (QString& l : listed) l.replace("  ASSINATURA ", "Assinatura: ");
    EXPECT_EQ(listed, signatures);

    // Edited after its release: the file and every signature of it reported.
    alter();
    v = verify();
    EXPECT_EQ(v.status, 1);
    file =
        v.lines.indexOf(QRegularExpression("ALTERADO " + QRegularExpression::escape(kKvs) + " .*"));
    ASSERT_GE(file, 0) << qPrintable(v.lines.join('\n'));
    EXPECT_EQ(v.lines.value(file + 3),
              "  ALTERADO ASSINATURA Liberado para uso por Bruno Lima (bruno) " + at(releasedAt) +
                  ", comentário: carga liberada, lote 77: arquivo diferente do assinado");
    choose(kKvs, 1);
    EXPECT_TRUE(Form3::get().Trail->texts().contains(
        "ATENÇÃO: arquivo diferente do assinado: Liberado para uso por Bruno Lima (bruno) " +
        at(releasedAt) + ", comentário: carga liberada, lote 77"))
        << qPrintable(Form3::get().Trail->texts().join('\n'));
    testing_support::savePng(&Form3::get(), "Form3_assinatura_alterada");
}

// Without accounts the report windows are as they always were: no signature buttons, the
// graph window its described height.
TEST_F(SignatureTest, NoButtonsWithoutAccounts) {
    ASSERT_TRUE(QFile::remove(dir() + "/USUARIOS.CFG"));
    ResetStore();
    ASSERT_FALSE(Enabled());
    record(6, "concluído");
    choose(kKvs, 1);
    for (QPushButton* b :
         {Form3::get().Sign->Conferir, Form3::get().Sign->Liberar, Form3::get().Sign->Reprovar})
        EXPECT_TRUE(b->isHidden());
    choose(kKvs, 0);
    EXPECT_TRUE(Form11::get().Sign->Conferir->isHidden());
    EXPECT_EQ(Form11::get().height(), platform::px(6600 + records::TrailPanel::kHeight + 120));
}
