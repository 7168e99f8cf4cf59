// The help page and the about box.
#include <QAccessible>
#include <QKeyEvent>
#include <QTextLayout>

#include "fixture.h"
#include "platform/component.h"

using namespace ZUNO1;
using testing_support::settle;

class HelpAboutTest : public SetupTest {};

// The Help menu action opens Form14; each of its six labels must equal Form14::Paragrafo(n) and is
// checked for indentation, opening and closing words and length, and each label must sit lower
// than the one before it.
TEST_F(HelpAboutTest, HelpShowsTheSixParagraphsInOrder) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(main.Ajuda->isEnabled());
    main.Ajuda->trigger();
    ASSERT_TRUE(Form14::loaded());
    Form14& w = Form14::get();
    EXPECT_EQ(w.windowTitle(), "Ajuda do Programa Gerenciador de Autoclaves");
    // Per paragraph: the number of leading blanks, the text that follows them, the closing text,
    // and the total size; a size of 0 skips the size check, as paragraph 4 does.
    struct Case {
        int indent;
        const char* begins;
        const char* ends;
        int length;  // characters, indent included
    };
    const Case cases[6] = {
        {8, "O programa de gerenciamento de autoclaves , periodicamente",
         "durante a execução dos ciclos de esterilização .", 223},
        {10, "O programa permite a supervisão de uma a cinco autoclaves .",
         "deve ficar na posição  OFF .", 438},
        {9, "Para a interligação de duas a cinco autoclaves ao micro ,",
         "( ZUNO ), deve ficar na posição RS-485 e a chave FIM DE REDE , deve ficar na posição "
         "OFF .",
         280},
        {9, "Para uma rede de autoclaves funcionar ,",
         "programarmos para cada controlador o modelo adequado de autoclave . ", 0},
        {9, "Para comandarmos o inicio de um ciclo atraves do micro , utilize a opção \"Estados\"",
         "( o menu que tem as opções para inicio de processo )  , caso contrario o comando será "
         "ignorado .",
         296},
        {8, "No programa de gerenciamento das autoclaves ,",
         "mensagem \"off line\" , indicando que momentaneamente o micro perdeu contato com a "
         "autoclave associada . Caso uma das autoclaves estiver desligada ,  programada "
         "incorretamente ou com defeito , esta mensagem será exibida permanentemente .",
         352},
    };
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const Case& c = cases[n - 1];
        QLabel* l = w.Label[std::size_t(n - 1)];
        EXPECT_EQ(l->objectName(), QStringLiteral("Label%1").arg(n));
        const QString text = l->text();
        EXPECT_EQ(text, Form14::Paragrafo(n));
        EXPECT_TRUE(text.startsWith(QString(c.indent, ' ') + QString::fromUtf8(c.begins)));
        // Together with the startsWith check this pins the indent exactly: 9 leading blanks would
        // fail a case that expects 8, because the character at index 8 would be a blank.
        EXPECT_NE(text[c.indent], ' ');
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.ends))) << text.right(60).toStdString();
        // With c.length 0 the expected value is the text's own size, so the check passes whatever
        // the length.
        EXPECT_EQ(text.size(), c.length ? c.length : text.size());
        if (n > 1) {
            EXPECT_GT(l->y(), w.Label[std::size_t(n - 2)]->y());
        }
    }
    // Paragraph 4: a run of 106 blanks, then its second sentence starts a line.
    const QString p4 = w.Label[3]->text();
    const QString second =
        QString::fromUtf8("No programa de gerenciamento de autoclaves , devemos");
    const qsizetype at = p4.indexOf(second);
    // The position must be at least 107, so that at - 107 below still indexes inside the string.
    ASSERT_GT(at, 106);
    EXPECT_EQ(p4.mid(at - 106, 106), QString(106, ' '));
    // A non-blank just before the run shows the run is exactly 106 blanks and not the tail of a
    // longer one.
    EXPECT_NE(p4[at - 107], ' ');
    // Lays out the text the way a word-wrapping label would, with the label's font and its content
    // width, and records where each line begins; the second sentence must be one of those starts.
    QTextLayout layout(p4, w.Label[3]->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine textLine = layout.createLine(); textLine.isValid();
         textLine = layout.createLine()) {
        textLine.setLineWidth(w.Label[3]->contentsRect().width());
        starts << textLine.textStart();
    }
    layout.endLayout();
    EXPECT_TRUE(starts.contains(int(at))) << "second sentence does not start a line";

    EXPECT_EQ(w.Command1->text(), "Ok");
    // Ok must lie in the right half of the window and below the bottom edge of the sixth
    // paragraph.
    EXPECT_GT(w.Command1->x(), w.width() / 2);
    EXPECT_GT(w.Command1->y(), w.Label[5]->geometry().bottom());
    testing_support::savePng(&w, "Form14");
    EXPECT_EQ(testing_support::cutTexts(&w), "");
    w.Command1->click();
    // The close is finished through the event loop before loaded() is checked.
    settle();
    EXPECT_FALSE(Form14::loaded());
}

// 579 pixels split into 16 cells gives cells 36 wide, so cell 15 starts at 15 × 36 = 540 and ends
// at 576; the last 3 columns of the strip fall in no cell.
TEST_F(HelpAboutTest, PictureClipCutsEqualCellsFromTheLeft) {
    const QPixmap strip = fsobre::AnimationStrip();
    EXPECT_EQ(strip.size(), QSize(579, 36));
    QLabel look;
    look.setPixmap(strip);
    testing_support::savePng(&look, "fsobre_strip");
    const platform::PictureClip clip(strip, 16);
    EXPECT_EQ(clip.CellWidth(), 36);
    EXPECT_EQ(clip.CellHeight(), 36);
    EXPECT_EQ(clip.GraphicCell(15).toImage(), strip.copy(540, 0, 36, 36).toImage());
    // An index outside 0 to 15 gives a null pixmap rather than a clipped or wrapped cell.
    EXPECT_TRUE(clip.GraphicCell(16).isNull());
    EXPECT_TRUE(clip.GraphicCell(-1).isNull());
    // Our own cells: no two alike.
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            EXPECT_NE(clip.GraphicCell(i).toImage(), clip.GraphicCell(j).toImage()) << i << j;
}

TEST_F(HelpAboutTest, AboutAnimatesItsCellsAndShowsTheVersionOnTheLed) {
    ASSERT_TRUE(platform::registerComponentsBesideExecutable());
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    main.About->trigger();
    ASSERT_TRUE(fsobre::loaded());
    fsobre& w = fsobre::get();
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowTitle().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name), "Sobre");
    EXPECT_EQ(w.Timer1.interval(), 150);
    EXPECT_TRUE(w.Timer1.isActive());
    w.Timer1.stop();  // ticks by hand
    EXPECT_EQ(w.Label6->text(), QString::fromUtf8("Sistema de Supervisão"));
    EXPECT_EQ(w.Label7->text(), "Programa Gerenciador de Controladores Novembro de 2004");

    // The list starts with the cell shown before any tick, so 16 ticks give 17 entries: 0 to 15,
    // then back to 0.
    QList<int> shown{w.shownCell()};
    for (int tick = 1; tick <= 16; ++tick) {
        w.Timer1_Timer();
        shown << w.shownCell();
        // On every tick the picture shown must be exactly the clip cell the window reports.
        EXPECT_EQ(w.Image2->pixmap().toImage(), w.PicClip2.GraphicCell(w.shownCell()).toImage());
    }
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));

    // Asserted before it is dereferenced on the next line.
    ASSERT_TRUE(w.VantaLed1);
    platform::Control& led = *w.VantaLed1;
    EXPECT_EQ(led.extent(), QSize(2400, 683));
    EXPECT_EQ(led.widget()->width(), 160);
    EXPECT_EQ(led.get(platform::DISPID_TEXT).toString(), "R 2.55");
    EXPECT_TRUE(led.get(platform::DISPID_AUTOSIZE).toBool());
    // LEDColour has no named id constant here, so its dispatch id is looked up by name.
    EXPECT_EQ(led.get(*led.dispIdOf("LEDColour")).toInt(), 1);
    EXPECT_EQ(led.widget()->accessibleName(), "R 2.55");
    testing_support::savePng(&w, "fsobre");
    EXPECT_EQ(testing_support::cutTexts(&w), "");

    // A letter closes it as "Ok" does; so does "Ok" itself on the next opening.
    QTest::keyClick(&w, Qt::Key_K);
    settle();
    EXPECT_FALSE(fsobre::loaded());
    // Once unloaded, get() gives a window whose animation starts again at cell 0.
    fsobre::get().show();
    EXPECT_EQ(fsobre::get().shownCell(), 0);
    fsobre::get().Command2->click();
    settle();
    EXPECT_FALSE(fsobre::loaded());
}

// Any key that gives a character closes the about box, Esc and Backspace among them, where
// the window's focus is; a key that gives none leaves it open.
TEST_F(HelpAboutTest, AboutClosesOnEveryCharacterKey) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    struct Case {
        Qt::Key key;
        bool closes;
    };
    const Case cases[] = {{Qt::Key_Escape, true}, {Qt::Key_Backspace, true}, {Qt::Key_A, true},
                          {Qt::Key_5, true},      {Qt::Key_Shift, false},    {Qt::Key_F1, false},
                          {Qt::Key_Left, false}};
    for (const Case& c : cases) {
        // The key's readable name labels any failure in this pass.
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        main.About->trigger();
        ASSERT_TRUE(fsobre::loaded());
        fsobre& w = fsobre::get();
        w.activateWindow();
        // The key goes to the widget that holds focus, or to the window itself when none does.
        QWidget* focus = w.focusWidget() ? w.focusWidget() : &w;
        QTest::keyClick(focus, c.key);
        settle();
        EXPECT_EQ(fsobre::loaded(), !c.closes);
        // Clears a box that stayed open, so the next pass triggers a fresh one.
        fsobre::unload();
    }
}

// The four actions of the main window's menu.
TEST_F(HelpAboutTest, EveryMenuItemOfTheMainWindowIsEnabled) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    for (QAction* a : {main.Autoclaves, main.PortaSerial, main.Ajuda, main.About})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}
