/*
 * Builds a fixed-size help dialog of six plain-text paragraphs stacked above a right-aligned "Ok"
 * button that closes it. Paragrafo assembles each paragraph from kParagraphs, putting its count of
 * blanks in front; paragraph 4 is instead joined from two constants around a run of kParagraph4Run
 * blanks. The constructor creates one fixed-width label per paragraph, and Form_Load sizes the
 * dialog before centring it.
 */
#include "setup/form14.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct Paragraph {
    int indent;  // blanks before the first line
    const char* text;
};

// Indexed by paragraph number less one. Entry 4's text is null and is never read, because
// Paragrafo returns before using it, so any change there must keep that branch.
constexpr Paragraph kParagraphs[6] = {
    {8,
     "O programa de gerenciamento de autoclaves , periodicamente verifica o estado atual de "
     "cada autoclave , registrando automaticamente os dados de temperatura e pressão , durante "
     "a execução dos ciclos de esterilização ."},
    {10,
     "O programa permite a supervisão de uma a cinco autoclaves . Para o monitoramento de uma "
     "unica autoclave , pode ser utilizado apenas um cabo de interligação entre autoclave e "
     "micro , desde que a distancia entre os equipamentos não seja superior a 10 metros . "
     "Nesta situação a chave no painel traseiro da unidade de controle de autoclave ( ZUNO ) , "
     "deve ficar na posição RS-232 e a chave FIM DE REDE , deve ficar na posição  OFF ."},
    {9,
     "Para a interligação de duas a cinco autoclaves ao micro , é necessaria uma interface de "
     "sinais RS-232 para RS-485 . Nesta situação a chave no painel traseiro da unidade de "
     "controle ( ZUNO ), deve ficar na posição RS-485 e a chave FIM DE REDE , deve ficar na "
     "posição OFF ."},
    {9, nullptr},  // built below: a run of blanks puts its last sentence on a line of its own
    {9,
     "Para comandarmos o inicio de um ciclo atraves do micro , utilize a opção \"Estados\" e o "
     "botão apropriado . A autoclave só aceitará este comando se o display da mesma estiver no "
     "menu principal ( o menu que tem as opções para inicio de processo )  , caso contrario o "
     "comando será ignorado ."},
    {8,
     "No programa de gerenciamento das autoclaves , ao lado de cada linha de botões , poderá "
     "aparecer brevemente a mensagem \"off line\" , indicando que momentaneamente o micro "
     "perdeu contato com a autoclave associada . Caso uma das autoclaves estiver desligada ,  "
     "programada incorretamente ou com defeito , esta mensagem será exibida permanentemente ."},
};

const char* const kParagraph4First =
    "Para uma rede de autoclaves funcionar , a cada controlador de autoclave deve ser "
    "atribuido um numero de 1 a 6 . Este numero deve ser programado em cada um dos "
    "controladores existentes , bem como os mesmos devem estar no modo Micro ( o modo normal "
    "é Impressora ) . Para maiores detalhes , vide o manual de programação das autoclaves .";
const char* const kParagraph4Second =
    "No programa de gerenciamento de autoclaves , devemos atraves do menu de configuração , "
    "programarmos para cada controlador o modelo adequado de autoclave . ";
// Blanks between the two halves of paragraph 4. Where the wrap falls depends on kWidth and the
// label font, so changing either may need a new count.
constexpr int kParagraph4Run = 106;

constexpr int kWidth = 640;  // pixels of text

}  // namespace

// Returns an empty string for numbers outside 1 to 6. For 4 the result is 9 blanks, the first
// half, 106 blanks, then the second half, which already ends in a blank.
QString Form14::Paragrafo(int n) {
    if (n < 1 || n > 6) return {};
    const Paragraph& p = kParagraphs[n - 1];
    const QString indent(p.indent, QLatin1Char(' '));
    if (n == 4)
        return indent + QString::fromUtf8(kParagraph4First) +
               QString(kParagraph4Run, QLatin1Char(' ')) + QString::fromUtf8(kParagraph4Second);
    return indent + QString::fromUtf8(p.text);
}

Form14::Form14() {
    setWindowTitle(QStringLiteral("Ajuda do Programa Gerenciador de Autoclaves"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    for (int n = 1; n <= 6; ++n) {
        QLabel* l = new QLabel(Paragrafo(n), this);
        l->setObjectName(QStringLiteral("Label%1").arg(n));
        // Plain text, so the paragraphs are never taken as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFixedWidth(kWidth);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Label[0] holds Label1, so slot and object name differ by one.
        Label[std::size_t(n - 1)] = l;
        column->addWidget(l);
    }
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    column->addLayout(buttons);
    // With the fixed-size constraint the dialog keeps the size its labels and button need.
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

void Form14::Form_Load() {
    // Sizing first, so centring uses the dialog's final size.
    adjustSize();
    platform::centreOnScreen(this);
}
