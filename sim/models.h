#pragma once
// The seven controller models as data: reply layout, sensors, parameters with their
// factory values, and the cycles each start code runs, step by step with their lengths.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What the binary layout's pair 4 carries for a model.
enum class Pair4 { None, OuterPressure, Humidity, Temp7 };

// Step targets may name these instead of a number.
inline constexpr double kSetpoint = -1001.0;   // temp: the cycle's working temperature
inline constexpr double kSaturated = -1002.0;  // pressure: steam at the present temperature
inline constexpr double kJacket = -1003.0;     // pressure: steam a little above the setpoint

// One step of a cycle. Values move from where they stand towards the targets.
struct Step {
    int phase = 0;        // phase code reported while the step runs
    double minutes = 1;   // duration at speed 1
    double temp = 0;      // deg C, or kSetpoint
    double inner = 0;     // bar gauge, or kSaturated
    double outer = 0;     // bar gauge, or kJacket
    double humidity = 0;  // percent
    double reach = 0.6;   // share of the step after which the targets are reached
};

struct Cycle {
    int startCode = 0;
    const char* name = "";
    double setpoint = 0;  // deg C; 0 = taken from the model's setpoint parameter
    std::vector<Step> steps;

    double minutes() const;  // the whole cycle at speed 1
};

struct Param {
    const char* name;
    int value;  // factory value as carried on the line (0..9999)
};

struct Model {
    int code = 0;  // model digit 1..7
    const char* name = "";
    bool decimalLayout = false;   // temperatures as four decimal digits in tenths
    bool humidityPair13 = false;  // humidity 0..99 in pair 13
    Pair4 pair4 = Pair4::None;
    double ambient = 25;         // deg C
    double ambientHumidity = 0;  // percent
    // Per sensor T1..T7: share of the rise above ambient that the sensor sees.
    std::array<double, 7> sensorGain{};
    int setpointParam = 0;     // parameter holding the working temperature, 0 = none
    double setpointScale = 1;  // parameter units per degree
    int abortPhase = -1;       // phase shown while aborting, -1 = stops at once
    double abortMinutes = 0;   // length of the abort phase
    double coolMinutes = 15;   // time constant of cooling and venting after a cycle
    std::vector<Param> params;
    std::vector<Cycle> cycles;

    const Cycle* cycleFor(int startCode) const;
};

inline constexpr int kAbortCode = 8;
inline constexpr int kStopped = 99;
inline constexpr int kRunning = 1;
inline constexpr int kWriteBase = 10;  // code 10+i writes parameter i
inline constexpr int kReadBase = 80;   // code 80+i reads parameter i

const std::vector<Model>& models();
const Model* modelByCode(int code);
// Accepts a model code "1".."7" or a name in any case, with or without blanks and dashes.
const Model* modelByName(std::string_view text);

}  // namespace sim
