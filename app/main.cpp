#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>
#include <cstdio>

#include "app/wiring.h"
#include "platform/component.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/stopsignals.h"
#include "records/trail.h"
#include "station/publisher.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

namespace {

const char kUsage[] =
    "Uso: zuno [--verify [PASTA [ARQUIVO...]]]\n"
    "Supervisão de controladores de esterilização numa linha serial.\n"
    "\n"
    "  (sem argumentos)   abre a janela principal\n"
    "  --verify [PASTA [ARQUIVO...]]\n"
    "                     confere a trilha de auditoria de uma pasta de dados e das\n"
    "                     pastas de arquivo dos meses antigos; sem janela\n"
    "  --help             mostra este texto e termina\n"
    "  --version          mostra a versão e termina\n"
    "\n"
    "Pasta do programa: $ZUNO_PREFIX, ou ~/.zuno. Veja zuno(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before anything is made: no prefix, no display.
    if (argc > 1 && (QByteArrayView(argv[1]) == "--help" || QByteArrayView(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 1 && QByteArrayView(argv[1]) == "--version") {
        std::fputs("zuno " ZUNO_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // zuno --verify [FOLDER [ARCHIVE...]]: the auditor's check of a folder and of the
    // folders its old months were moved to; no window, no display.
    if (argc > 1 && QByteArrayView(argv[1]) == "--verify") {
        QCoreApplication core(argc, argv);
        QTextStream out(stdout);
        QStringList archives;
        for (int i = 3; i < argc; ++i) archives << QString::fromLocal8Bit(argv[i]);
        return records::VerifyCommand(argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString(), out,
                                      archives);
    }
    QApplication app(argc, argv);
    // A logout or shutdown leaves as "Sai&r" does; before the main window, nothing is owed.
    static bool leaveAsked = false;
    platform::OnLeaveSignal([](int) {
        if (Form1::loaded()) return Form1::get().leaveOnSignal();
        leaveAsked = true;
        QCoreApplication::exit(0);
    });
    QApplication::setApplicationName(QStringLiteral("ZUNO"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Qt's own dialogs (print setup, file dialogs) in Portuguese whatever the system.
    QTranslator qtPortuguese;
    if (qtPortuguese.load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPortuguese);
    platform::preparePrefix();
    // Registration at start has mended what it could; a panel left empty is told.
    const QString ledProblem = platform::componentProblem(QStringLiteral("VantaLEDCtl.VantaLed"));
    if (!ledProblem.isEmpty())
        platform::MsgBox(QStringLiteral("A biblioteca dos painéis LED (libvantaled.so.1) não foi "
                                        "encontrada: as telas dos controladores ficarão sem os "
                                        "painéis. Reinstale o Zuno.\n\n") +
                             ledProblem,
                         platform::Buttons::Ok, platform::Icon::Warning, ZUNO1::kMainTitle);
    ZUNO1::resetSlotTable();
    // A hook left empty would turn a part of the program off without a word.
    if (const QStringList missing = ConnectWindows(); !missing.isEmpty()) {
        platform::MsgBox(QStringLiteral("O Zuno não pode iniciar: partes do programa não foram "
                                        "ligadas (%1). Reinstale o Zuno.")
                             .arg(missing.join(QStringLiteral(", "))),
                         platform::Buttons::Ok, platform::Icon::Critical, ZUNO1::kMainTitle);
        return 1;
    }
    if (leaveAsked) return 0;
    Form1& main = Form1::get();
    if (Form1::programEnded()) return 0;
    main.show();
    // The plant after the window: the operator's work never waits for the network.
    station::StartPlant();
    const int status = app.exec();
    station::StopPlant();
    // "Sai&r" leaves the window loaded: unloading releases the serial port and its lock
    // file, which the next start would otherwise have to clear as stale.
    Form1::unload();
    return status;
}
