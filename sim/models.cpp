/*
 * Holds every controller model as constant data and looks models up. Step lists for each kind of
 * cycle are built in the unnamed namespace, some as functions of the hold or drying length, and
 * joined block by block with a local operator+. buildModels combines them with each model's layout
 * flags, sensor gains and factory parameters. models() builds that table once and keeps it, so the
 * pointers returned by modelByCode, modelByName and Model::cycleFor stay valid for the rest of the
 * program.
 */
#include "models.h"

#include <cctype>

namespace sim {

namespace {

// Short names for the header's marker targets, so each step row fits on one line; they are flags
// for a step field, not values.
constexpr double SP = kSetpoint;
constexpr double SAT = kSaturated;
constexpr double JKT = kJacket;

// Takes the left list by value, so a temporary such as steamPrevacuum(20) is taken over without a
// copy, then appends the right one: steamPrevacuum(20) + kSteamDrying gives 8 + 2 = 10 steps in
// order.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Steam sterilizers (phases 0..7): three vacuum pulses with steam between them, heating
// with the chamber at saturated-steam pressure, and the hold at the cycle's temperature.
std::vector<Step> steamPrevacuum(double holdMinutes) {
    // The steps before the hold last 1 + 2.5 + 1.5 + 2.5 + 1.5 + 2.5 + 3.5 = 15 minutes, so
    // steamPrevacuum(20) runs 35 minutes at speed 1. The hold's reach of 0.05 meets its targets
    // almost at once, while the pulses get there after 70 or 80 percent of their step.
    return {
        {.phase = 0, .minutes = 1, .temp = 45, .inner = 0, .outer = JKT},
        {.phase = 1, .minutes = 2.5, .temp = 50, .inner = -0.8, .outer = JKT, .reach = 0.7},
        {.phase = 2, .minutes = 1.5, .temp = 107, .inner = 0.3, .outer = JKT, .reach = 0.8},
        {.phase = 3, .minutes = 2.5, .temp = 80, .inner = -0.8, .outer = JKT, .reach = 0.7},
        {.phase = 4, .minutes = 1.5, .temp = 113, .inner = 0.6, .outer = JKT, .reach = 0.8},
        {.phase = 5, .minutes = 2.5, .temp = 88, .inner = -0.8, .outer = JKT, .reach = 0.7},
        {.phase = 6, .minutes = 3.5, .temp = SP, .inner = SAT, .outer = JKT, .reach = 1},
        {.phase = 7, .minutes = holdMinutes, .temp = SP, .inner = SAT, .outer = JKT, .reach = 0.05},
    };
}

// Air removed by flowing steam instead of vacuum pulses.
std::vector<Step> steamFlowing(double holdMinutes) {
    // Goes from phase 0 straight to 6, so heating and hold report the same phase codes as the
    // vacuum cycle; steamFlowing(20) lasts 2 + 8 + 20 = 30 minutes.
    return {
        {.phase = 0, .minutes = 2, .temp = 60, .inner = 0, .outer = JKT},
        {.phase = 6, .minutes = 8, .temp = SP, .inner = SAT, .outer = JKT, .reach = 1},
        {.phase = 7, .minutes = holdMinutes, .temp = SP, .inner = SAT, .outer = JKT, .reach = 0.05},
    };
}

// Exhaust to the atmosphere, then drying under vacuum with the jacket still hot.
const std::vector<Step> kSteamDrying = {
    {.phase = 8, .minutes = 1.5, .temp = 105, .inner = 0, .outer = JKT, .reach = 0.8},
    {.phase = 8, .minutes = 8, .temp = 95, .inner = -0.85, .outer = JKT, .reach = 0.3},
};
// Same exhaust, then 2 minutes of vacuum instead of 8: 3 minutes in all, against 9.5 for
// kSteamDrying.
const std::vector<Step> kSteamShortDrying = {
    {.phase = 8, .minutes = 1, .temp = 105, .inner = 0, .outer = JKT, .reach = 0.8},
    {.phase = 8, .minutes = 2, .temp = 95, .inner = -0.85, .outer = JKT, .reach = 0.5},
};
// Exhaust, then the jacket let down and the load cooled.
const std::vector<Step> kSteamCooling = {
    {.phase = 9, .minutes = 1.5, .temp = 105, .inner = 0, .outer = JKT, .reach = 0.8},
    {.phase = 9, .minutes = 8, .temp = 50, .inner = 0, .outer = 0, .reach = 0.9},
};

// Ethylene oxide (phases 0..6): preconditioning to the working temperature, vacuum,
// humidity rise, gas let in up to a pressure still below the atmosphere, exposure.
const std::vector<Step> kOxideExposure = {
    {.phase = 0, .minutes = 2, .temp = 30, .inner = 0, .humidity = 40},
    {.phase = 1, .minutes = 30, .temp = SP, .inner = 0, .humidity = 40, .reach = 0.9},
    {.phase = 2, .minutes = 15, .temp = SP, .inner = -0.7, .humidity = 25, .reach = 0.7},
    {.phase = 3, .minutes = 30, .temp = SP, .inner = -0.65, .humidity = 60, .reach = 0.8},
    {.phase = 4, .minutes = 10, .temp = SP, .inner = -0.4, .humidity = 55, .reach = 0.9},
    {.phase = 5, .minutes = 15, .temp = SP, .inner = -0.4, .humidity = 55},
    {.phase = 6, .minutes = 180, .temp = SP, .inner = -0.4, .humidity = 55, .reach = 0.05},
};
// Gas drawn off and air washes until the load may be handled.
const std::vector<Step> kOxideAeration = {
    {.phase = 7, .minutes = 120, .temp = 40, .inner = -0.5, .humidity = 30, .reach = 0.3},
};
// Alternates vacuum and atmospheric washes through phases 7 to 10 before a last phase 11, for 4 ×
// 15 + 60 = 120 minutes, as long as kOxideAeration's single step. GZO NEO's abort phase 12 follows
// this last phase, as GZO1's 8 follows kOxideAeration's 7.
const std::vector<Step> kNeoAeration = {
    {.phase = 7, .minutes = 15, .temp = 50, .inner = -0.7, .humidity = 25, .reach = 0.5},
    {.phase = 8, .minutes = 15, .temp = 48, .inner = 0, .humidity = 35, .reach = 0.5},
    {.phase = 9, .minutes = 15, .temp = 47, .inner = -0.7, .humidity = 25, .reach = 0.5},
    {.phase = 10, .minutes = 15, .temp = 45, .inner = 0, .humidity = 35, .reach = 0.5},
    {.phase = 11, .minutes = 60, .temp = 40, .inner = -0.3, .humidity = 30, .reach = 0.3},
};

// Dry-heat oven (phases 0..2): fan started, the slow rise, the hold.
const std::vector<Step> kOvenCycle = {
    {.phase = 0, .minutes = 3, .temp = 40},
    {.phase = 1, .minutes = 60, .temp = SP, .reach = 1},
    {.phase = 2, .minutes = 60, .temp = SP, .reach = 0.05},
};

// Washer-dryer (phases 1, 2, 3, 0): wash and thermal disinfection, drying at the
// working temperature, cooling, aeration.
std::vector<Step> washerCycle(double washTemp, double dryTemp, double dryMinutes) {
    // Only the wash temperature, the drying temperature (a number or SP) and the drying length
    // vary. The fixed steps add up to 55 minutes, so washerCycle(60, SP, 25) lasts 80 and
    // washerCycle(55, 60, 15) lasts 70.
    return {
        {.phase = 1, .minutes = 5, .temp = 40, .humidity = 95, .reach = 0.4},
        {.phase = 1, .minutes = 10, .temp = washTemp, .humidity = 99, .reach = 0.5},
        {.phase = 1, .minutes = 5, .temp = 45, .humidity = 99, .reach = 0.5},
        {.phase = 1, .minutes = 10, .temp = 90, .humidity = 99, .reach = 0.5},
        {.phase = 2, .minutes = dryMinutes, .temp = dryTemp, .humidity = 10, .reach = 0.5},
        {.phase = 3, .minutes = 15, .temp = 40, .humidity = 20, .reach = 0.8},
        {.phase = 0, .minutes = 10, .temp = 30, .humidity = 40},
    };
}

// Used as it stands by GZO1 and GZO NEO and copied for GZO2. Entry 1 is the setpoint parameter of
// all three, so with scale 1 the working temperature is 55 degrees.
const std::vector<Param> kOxideParams = {
    {"Temperatura Camara Externa", 55},
    {"Temperatura Camara Interna", 50},
    {"Pressao de Vacuo", 65},
    {"Umidade Relativa", 60},
    {"Pressao Oxido de Etileno", 50},
    {"Pressao Alarme Oxido de Etileno", 80},
    {"Tempo de Uniformizacao", 30},
    {"Tempo de Esterilizacao", 300},
    {"Tempo de Aeracao", 1200},
    {"Tempo Maximo Entrada de Gas", 15},
    {"Senha", 1234},
};

// setpointParam counts parameters from 1, with 0 meaning none: KVS's 6 is its sixth entry, 134, so
// 134 degrees. A cycle's own non-zero setpoint replaces it. A gain g shows ambient + g × rise, so
// with 25 ambient and 134 in the chamber a gain of 0.9 reads 25 + 0.9 × 109 = 123.1, and a 0 gain
// stays at ambient.
std::vector<Model> buildModels() {
    std::vector<Model> m;
    m.push_back({.code = 1,
                 .name = "KVS",
                 .pair4 = Pair4::OuterPressure,
                 .ambient = 25,
                 .ambientHumidity = 0,
                 .sensorGain = {1.0, 0.99, 0.985, 0.98, 0.9, 0.89, 0.0},
                 .setpointParam = 6,
                 .setpointScale = 1,
                 .abortPhase = -1,
                 .params =
                     {
                         {"Pressao Camara Externa", 210},
                         {"Pressao Camara Interna", 205},
                         {"Tempo de Esterilizacao", 400},
                         {"Tempo de Secagem", 1500},
                         {"Tempo de Resfriamento", 1000},
                         {"Temperatura de Esterilizacao", 134},
                         {"Pre Vacuo", 0},
                         {"Resfriamento", 0},
                         {"Senha", 1234},
                     },
                 .cycles = {
                     {1, "Ciclo E/S", 0, steamPrevacuum(20) + kSteamDrying},
                     {2, "Ciclo E/R", 0, steamPrevacuum(20) + kSteamCooling},
                     {3, "Vapor Fluente", 100, steamFlowing(20) + kSteamCooling},
                 }});
    // The first two PRX-T cycles fix their setpoint at 134 and 121 instead of reading parameter 5.
    // "Liquidos" ends after the hold with no drying or cooling.
    m.push_back({.code = 2,
                 .name = "PRX-T",
                 .pair4 = Pair4::OuterPressure,
                 .ambient = 25,
                 .ambientHumidity = 0,
                 .sensorGain = {1.0, 0.99, 0.985, 0.98, 0.9, 0.89, 0.0},
                 .setpointParam = 5,
                 .setpointScale = 1,
                 .abortPhase = -1,
                 .params =
                     {
                         {"Pressao Camara Externa", 210},
                         {"Pressao Camara Interna", 205},
                         {"Tempo de Esterilizacao", 700},
                         {"Tempo de Secagem", 1500},
                         {"Temperatura de Esterilizacao", 134},
                         {"Pressao de Alarme", 250},
                         {"Pre Vacuo", 0},
                         {"Senha", 1234},
                     },
                 .cycles = {
                     {1, "Pacotes", 134, steamPrevacuum(20) + kSteamDrying},
                     {2, "Luvas", 121, steamPrevacuum(20) + kSteamShortDrying},
                     {3, "Liquidos", 121, steamFlowing(20)},
                     {4, "Bowie Dick Usuario", 0, steamPrevacuum(3.5) + kSteamShortDrying},
                 }});
    // When aborted, GZO1 shows phase 8 for 10 minutes instead of stopping at once as the -1 models
    // do.
    m.push_back({.code = 3,
                 .name = "GZO1",
                 .pair4 = Pair4::Humidity,
                 .ambient = 25,
                 .ambientHumidity = 40,
                 .sensorGain = {1.0, 0.97, 0.96, 0.95, 0.94, 0.93, 0.0},
                 .setpointParam = 1,
                 .setpointScale = 1,
                 .abortPhase = 8,
                 .abortMinutes = 10,
                 .params = kOxideParams,
                 .cycles = {{1, "Inicia Esterilizacao", 0, kOxideExposure + kOxideAeration}}});
    // The setpoint parameter counts tenths: scale 10 turns the factory 1800 into 180.0 degrees.
    m.push_back({.code = 4,
                 .name = "TERMA",
                 .decimalLayout = true,
                 .pair4 = Pair4::None,
                 .ambient = 25,
                 .ambientHumidity = 0,
                 .sensorGain = {1.0, 0.995, 0.99, 0.985, 0.98, 0.97, 0.0},
                 .setpointParam = 1,
                 .setpointScale = 10,
                 .abortPhase = -1,
                 .params =
                     {
                         {"Temperatura de Trabalho", 1800},
                         {"Tempo de Esterilizacao", 200},
                         {"Senha", 1234},
                     },
                 .cycles = {{1, "Inicia Ciclo", 0, kOvenCycle}}});
    // A copy, so kOxideParams stays as GZO1 and GZO NEO use it. Index 3 is the fourth entry, and
    // the two appended entries give GZO2 13 parameters against 11.
    std::vector<Param> gzo2Params = kOxideParams;
    gzo2Params[3] = {"Tempo de Umidificacao", 30};
    gzo2Params.push_back({"Pressao de Vacuo de Aeracao", 50});
    gzo2Params.push_back({"Temperatura de Alarme", 65});
    m.push_back({.code = 5,
                 .name = "GZO2",
                 .pair4 = Pair4::Temp7,
                 .ambient = 25,
                 .ambientHumidity = 40,
                 .sensorGain = {1.0, 0.97, 0.96, 0.95, 0.94, 0.93, 0.8},
                 .setpointParam = 1,
                 .setpointScale = 1,
                 .abortPhase = 8,
                 .abortMinutes = 10,
                 .params = gzo2Params,
                 .cycles = {{1, "Inicia Esterilizacao", 0, kOxideExposure + kOxideAeration}}});
    // The aqueous cycle dries at the setpoint, parameter 1 at 850 tenths, so 85.0 degrees; the
    // other dries at a fixed 60.
    m.push_back({.code = 6,
                 .name = "RT-58HW",
                 .decimalLayout = true,
                 .humidityPair13 = true,
                 .pair4 = Pair4::None,
                 .ambient = 25,
                 .ambientHumidity = 45,
                 .sensorGain = {1.0, 0.99, 0.98, 0.97, 0.95, 0.9, 0.0},
                 .setpointParam = 1,
                 .setpointScale = 10,
                 .abortPhase = -1,
                 .params =
                     {
                         {"Temperatura de Secagem", 850},
                         {"Temperatura de Resfriamento", 400},
                         {"Temperatura de Alarme", 950},
                         {"Tempo de Aeracao", 10},
                         {"Tempo de Aquecimento", 20},
                         {"Tempo de Secagem", 30},
                         {"Tempo de Resfriamento", 15},
                         {"Senha", 1234},
                     },
                 .cycles = {
                     {1, "Inicia Ciclo Aquoso", 0, washerCycle(60, SP, 25)},
                     {2, "Inicia Ciclo Alcoolico", 0, washerCycle(55, 60, 15)},
                 }});
    m.push_back({.code = 7,
                 .name = "GZO NEO",
                 .pair4 = Pair4::Humidity,
                 .ambient = 25,
                 .ambientHumidity = 40,
                 .sensorGain = {1.0, 0.97, 0.96, 0.95, 0.94, 0.93, 0.0},
                 .setpointParam = 1,
                 .setpointScale = 1,
                 .abortPhase = 12,
                 .abortMinutes = 10,
                 .params = kOxideParams,
                 .cycles = {{1, "Inicia Esterilizacao", 0, kOxideExposure + kNeoAeration}}});
    return m;
}

// Keeps only letters and digits, upper-cased, so "gzo-neo" and "GZO NEO" both give GZONEO. Each
// char goes through unsigned char, because isalnum and toupper are undefined for other negative
// values.
std::string squeeze(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

// KVS's first cycle: 35 + 9.5 = 44.5 minutes.
double Cycle::minutes() const {
    double sum = 0;
    for (const Step& s : steps) sum += s.minutes;
    return sum;
}

const Cycle* Model::cycleFor(int startCode) const {
    for (const Cycle& c : cycles) {
        if (c.startCode == startCode) return &c;
    }
    return nullptr;
}

// A function-local static, built once on the first call with the language's thread-safe
// initialisation and never changed afterwards.
const std::vector<Model>& models() {
    static const std::vector<Model> all = buildModels();
    return all;
}

const Model* modelByCode(int code) {
    for (const Model& m : models()) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

// Both sides are squeezed the same way, so blanks, dashes and case never matter; empty or unknown
// text gives nullptr.
const Model* modelByName(std::string_view text) {
    const std::string key = squeeze(text);
    // A single squeezed digit from 1 to 7 is a code, so " 3 " and "-3" pick GZO1; "8" or "12" fall
    // through to the names and match none.
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '7') return modelByCode(key[0] - '0');
    for (const Model& m : models()) {
        if (squeeze(m.name) == key) return &m;
    }
    return nullptr;
}

}  // namespace sim
