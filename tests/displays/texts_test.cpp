// Every text of every display window, as the operator reads it: title, captions, phase
// names, warning line and buttons. A typo in any of them shows here.
#include "fixture.h"

using namespace ZUNO1;
using displays::DisplayWindow;

namespace {

// The door warning shared by the autoclave models; TERMA and RT58HW carry their own wording.
const char* const kAutoclave =
    "Antes de Iniciar o Ciclo , tenha certeza que as portas da autoclave estão fechadas !";

// Indexed by phase code: 0 is "Iniciando Ciclo", 6 is "Esterilizando" and 8 is "Abortando Ciclo".
// GZO1 and GZO2 use this list, while GZONEO has its own longer one.
const QStringList kOxidePhases = {
    "Iniciando Ciclo", "Aquecendo",     "Vácuo",   "Umidificação",    "Pressurizando",
    "Estabilização",   "Esterilizando", "Aerando", "Abortando Ciclo",
};
// PRXT uses this list as it is; KVS appends "Resfriamento" as code 9.
const QStringList kSteamPhases = {
    "Iniciando Ciclo", "Vácuo 1",   "Pressão 1",     "Vácuo 2", "Pressão 2",
    "Vácuo 3",         "Aquecendo", "Esterilizando", "Secagem",
};

// One row of expected texts per model, checked against the window that open() builds for that
// model.
struct ModelTexts {
    int model;
    const char* title;
    const char* warning;
    QList<QPair<QString, QString>> captions;  // control, its text
    QList<QPair<QString, QString>> buttons;   // control, its caption
    QStringList phases;                       // by code
    // When this is null, a code past the list is expected to leave the label showing the previous
    // name, which is the "first" value in the test.
    const char* beyond = nullptr;             // name of every code past the list
};

// Shared by GZO1 and GZONEO; GZO2 spells out its own captions.
const QList<QPair<QString, QString>> kOxideCaptions = {
    {"Label2Caption", "Pressão Câmara Interna"},
    {"Label3Caption", "Umidade Relativa"},
    {"Label4Caption", "Temperatura Camara Externa"},
    {"Label5Caption", "Temperatura Camara Interna"},
    {"Label6Caption", "T3"},
    {"Label7Caption", "T4"},
    {"Label8Caption", "T5"},
    {"Label9Caption", "T6"},
};
const QList<QPair<QString, QString>> kSteamCaptions = {
    {"Label2Caption", "Pressão Câmara Interna"},
    {"Label3Caption", "Pressão Câmara Externa"},
    {"Label4Caption", "T1"},
    {"Label5Caption", "T2"},
    {"Label6Caption", "T3"},
    {"Label7Caption", "T4"},
    {"Label8Caption", "T5"},
    {"Label9Caption", "T6"},
};
// The single start button shared by the three ethylene oxide models.
const QList<QPair<QString, QString>> kSterilize = {{"Command2", "Inicia Esterilização"}};

// Seven models, each opened, checked and unloaded in turn.
const ModelTexts kModels[] = {
    {KVS,
     "Display KVS",
     kAutoclave,
     kSteamCaptions,
     {{"Command2", "Ciclo E/S"}, {"Command4", "Ciclo E/R"}, {"Command6", "Vapor Fluente"}},
     kSteamPhases + QStringList{"Resfriamento"}},
    {PRXT,
     "Display PRXT",
     kAutoclave,
     kSteamCaptions,
     {{"Command2", "Pacotes"},
      {"Command4", "Luvas"},
      {"Command5", "Liquidos"},
      {"Command6", "Bowie Dick Usuário"}},
     kSteamPhases},
    {GZO1, "Display Oxido de Etileno", kAutoclave, kOxideCaptions, kSterilize, kOxidePhases},
    {TERMA,
     "Display Terma",
     "Antes de Iniciar o Ciclo , tenha certeza que as portas da terma estão fechadas !",
     {{"Label4Caption", "T1"},
      {"Label5Caption", "T2"},
      {"Label6Caption", "T3"},
      {"Label7Caption", "T4"},
      {"Label8Caption", "T5"},
      {"Label9Caption", "T6"}},
     {{"Command2", "Inicia Ciclo"}},
     {"Iniciando Ciclo", "Aquecendo", "Esterilizando"}},
    {GZO2,
     "Display Oxido de Etileno 2",
     kAutoclave,
     {{"Label2Caption", "Pressão Câmara Interna"},
      {"Label4Caption", "Temperatura Câmara Externa (T1 )"},
      {"Label5Caption", "Temperatura Câmara Interna ( T2 )"},
      {"Label6Caption", "T3"},
      {"Label7Caption", "T4"},
      {"Label8Caption", "T5"},
      {"Label9Caption", "T6"},
      {"Label3Caption", "T7"}},
     kSterilize,
     kOxidePhases},
    {RT58HW,
     "Display RT-58HW",
     "Antes de Iniciar o Ciclo , tenha certeza que a porta da terma esta fechada !",
     {{"Label3", "Umidade Relativa"},
      {"Label2", "%"},
      {"Label4", "Lote Numero :"},
      {"Led1(0)Caption", "T1"},
      {"Led1(1)Caption", "T2"},
      {"Led1(2)Caption", "T3"},
      {"Led1(3)Caption", "T4"},
      {"Led1(4)Caption", "T5"},
      {"Led1(5)Caption", "T6"}},
     {{"Command2", "Inicia Ciclo Aquoso"}, {"Command4", "Inicia Ciclo Alcoolico"}},
     {"Aeração", "Aquecendo", "Secando", "Resfriando"}},
    {GZONEO,
     "NEO - Display Oxido de Etileno",
     kAutoclave,
     kOxideCaptions,
     kSterilize,
     {"Iniciando Ciclo", "Aquecendo", "Vácuo", "Umidificação", "Pressurizando", "Estabilização",
      "Esterilizando", "Aeração Pulsante", "Aeração Pulsante", "Aeração Pulsante",
      "Aeração Pulsante", "Aerando", "Abortando Ciclo"},
     "Aeração Pulsante"},
};

}  // namespace

TEST_F(DisplayTest, EveryTextOfEveryWindowIsPinned) {
    // Captions that every model's window carries, checked ahead of its own captions.
    const QList<QPair<QString, QString>> common = {
        {"Label11", "Controlador :"},
        {"Label27", "Estado :"},
        {"Label25", "Fase :"},
        {"Label10", "Temperaturas Internas"},
    };
    // The longest table is GZONEO's with 13 names. Running 16 codes means every model is also
    // probed with codes past the end of its list.
    constexpr int kCodes = 16;  // past the longest table
    for (const ModelTexts& m : kModels) {
        // open() stops Timer1, so the label changes only on the explicit Timer1_Timer calls below.
        DisplayWindow& w = open(m.model, 4);
        SCOPED_TRACE(w.objectName().toStdString());
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(m.title));
        EXPECT_EQ(w.Label15->text(), QString::fromUtf8(m.warning));
        for (const auto& [name, text] : common + m.captions) {
            QLabel* l = w.label(name);
            ASSERT_TRUE(l) << name.toStdString();
            EXPECT_EQ(l->text(), text) << name.toStdString();
        }
        for (const auto& [name, text] : m.buttons) {
            ASSERT_TRUE(w.button(name)) << name.toStdString();
            EXPECT_EQ(w.button(name)->text(), text) << name.toStdString();
        }
        EXPECT_EQ(w.Command3->text(), "Aborta Ciclo");
        EXPECT_EQ(w.Command1->text(), "Ok");

        // Each code once, after a code known to have a name: an unnamed code leaves it.
        CycleStatus[4] = 1;
        for (int code = 0; code < kCodes; ++code) {
            // Code 0 is named in every table, so refreshing with it first gives a known label to
            // compare against.
            CyclePhase[4] = 0;
            w.Timer1_Timer();
            const QString first = w.Label26->text();
            CyclePhase[4] = Integer(code);
            w.Timer1_Timer();
            // Example: TERMA at code 5 has a list of 3 names and no beyond, so the expected text
            // is "Iniciando Ciclo". GZONEO at code 14 is past its 13 names, so the expected text
            // is "Aeração Pulsante".
            const QString expected = code < m.phases.size() ? m.phases[code]
                                     : m.beyond             ? QString::fromUtf8(m.beyond)
                                                            : first;
            EXPECT_EQ(w.Label26->text(), expected) << "phase " << code;
        }
        // Unloading here means the next model's window starts fresh, instead of teardown being the
        // only place windows close.
        displays::UnloadDisplay(m.model);
    }
}
