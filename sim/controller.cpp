/*
 * Simulates one controller of a given model. It keeps its parameter values, runs cycles as timed
 * steps and answers polls. command() first advances time, then starts or aborts a cycle, writes a
 * parameter or arms a read-back. Each step's values ease from from_, the values at step start,
 * toward the step's targets. When idle they decay exponentially toward ambient. reply() encodes
 * the current values into a Reply, and takeEvents() hands over the log kept in events_.
 */
#include "controller.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// With a phase length given: the abort phase and the cooling time constant after a
// cycle, in phase lengths.
constexpr double kAbortShare = 0.25;
// With a 60 s phase, the abort lasts 15 s and the cooling time constant is 90 s.
constexpr double kCoolShare = 1.5;
// Share of the abort phase after which the chambers are vented.
constexpr double kAbortReach = 0.6;

// Saturated steam, bar gauge (Antoine equation for water, bar and deg C).
double steamPressure(double temp) {
    // At 100 °C the exponent is about 0.0045, giving about 1.0105 bar absolute, so roughly 0 bar
    // gauge. The result never drops below -0.95.
    const double absolute = std::pow(10.0, 5.11564 - 1687.537 / (temp + 230.17));
    return std::max(absolute - 1.01325, -0.95);
}

int toByte(double v) {
    // Rounds, then clamps to 0..255: 300.4 gives 255 and -2 gives 0.
    return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Controller::Controller(const Model& model, double phaseSeconds)
    : model_(&model), phaseSeconds_(phaseSeconds) {
    for (const Param& p : model.params) params_.push_back(p.value);
    // Starts at ambient temperature and humidity, with both pressures at zero.
    from_ = {model.ambient, 0, 0, model.ambientHumidity};
}

int Controller::param(int i) const {
    // Parameters are 1-based, and any index out of range reads as 0.
    return i >= 1 && i <= static_cast<int>(params_.size()) ? params_[i - 1] : 0;
}

double Controller::setpoint() const {
    // A cycle's own positive setpoint comes first. Otherwise the model's parameter is scaled, e.g.
    // 1210 with a scale of 10 gives 121, and clamped to ambient + 5 through 300. Without either,
    // the setpoint is 100.
    if (cycle_ && cycle_->setpoint > 0) return cycle_->setpoint;
    if (model_->setpointParam > 0) {
        const double sp = param(model_->setpointParam) / model_->setpointScale;
        return std::clamp(sp, model_->ambient + 5, 300.0);
    }
    return 100;
}

int Controller::phase() const {
    if (!running()) return 0;
    return aborting_ ? model_->abortPhase : cycle_->steps[step_].phase;
}

void Controller::command(int code, int value, double now) {
    advance(now);
    // A read-back is answered only until the next command of any kind.
    pendingRead_ = -1;
    const int nParams = static_cast<int>(params_.size());
    if (const Cycle* c = model_->cycleFor(code)) {
        // Repeating the last code does nothing. Even after a cycle has ended, sending its start
        // code again needs some other code in between.
        if (code != lastCode_) {
            if (!running())
                startCycle(*c, now);
            else
                events_.push_back("start " + std::to_string(code) + " ignored: cycle running");
        }
    } else if (code == kAbortCode) {
        if (running() && !aborting_) {
            events_.push_back("abort");
            if (model_->abortPhase >= 0) {
                // Captured before aborting_ is set, so it holds the current step's values.
                from_ = stepValuesAt(now);
                aborting_ = true;
                stepStart_ = now;
                stepEnd_ = now + abortSeconds();
                events_.push_back("phase " + std::to_string(model_->abortPhase));
            } else {
                // A model with a negative abort phase stops at once.
                stop(now);
            }
        }
    } else if (code > kWriteBase && code <= kWriteBase + nParams) {
        // E.g. kWriteBase + 3 writes parameter 3, and the change is logged only when the value
        // differs.
        int& p = params_[code - kWriteBase - 1];
        if (p != value) {
            p = value;
            events_.push_back("param " + std::to_string(code - kWriteBase) + "=" +
                              std::to_string(value));
        }
    } else if (code > kReadBase) {
        // A number beyond the parameters reads back as 0.
        pendingRead_ = code - kReadBase;
    }
    lastCode_ = code;
}

void Controller::startCycle(const Cycle& c, double now) {
    // Starting from the idle values carries any cooling still under way into the first step.
    from_ = values(now);
    cycle_ = &c;
    aborting_ = false;
    events_.push_back("start " + std::to_string(c.startCode) + " " + c.name);
    enterStep(0, now);
}

void Controller::enterStep(std::size_t index, double at) {
    step_ = index;
    stepStart_ = at;
    stepEnd_ = at + stepSeconds(cycle_->steps[index]);
    events_.push_back("phase " + std::to_string(cycle_->steps[index].phase));
}

void Controller::stop(double at) {
    // Taken before cycle_ is cleared, because stepValuesAt reads the current step.
    from_ = stepValuesAt(at);
    cycle_ = nullptr;
    aborting_ = false;
    idleSince_ = at;
    events_.push_back("stopped");
}

void Controller::advance(double now) {
    // After a long gap one call may cross several steps. Each step starts at the previous one's
    // end, not at now, so the timing does not drift.
    while (running() && now >= stepEnd_) {
        if (!aborting_ && step_ + 1 < cycle_->steps.size()) {
            from_ = stepValuesAt(stepEnd_);
            enterStep(step_ + 1, stepEnd_);
        } else {
            stop(stepEnd_);
        }
    }
}

double Controller::stepSeconds(const Step& step) const {
    // A positive phaseSeconds_ gives every step the same length, whatever its minutes.
    return phaseSeconds_ > 0 ? phaseSeconds_ : step.minutes * 60;
}

double Controller::abortSeconds() const {
    return phaseSeconds_ > 0 ? kAbortShare * phaseSeconds_ : model_->abortMinutes * 60;
}

double Controller::coolSeconds() const {
    return phaseSeconds_ > 0 ? kCoolShare * phaseSeconds_ : model_->coolMinutes * 60;
}

double Controller::resolve(double target, double temp, bool pressure) const {
    if (target == kSetpoint && !pressure) return setpoint();
    if (target == kSaturated) return steamPressure(temp);
    // The jacket pressure is saturated steam at 3 degrees above the setpoint.
    if (target == kJacket) return steamPressure(setpoint() + 3);
    return target;
}

Values Controller::stepValuesAt(double t) const {
    // While aborting: hold the temperature, vent the chambers.
    const Step s = aborting_ ? Step{.phase = model_->abortPhase,
                                    .temp = from_.temp,
                                    .humidity = from_.humidity,
                                    .reach = kAbortReach}
                             : cycle_->steps[step_];
    // The reach is the share of the step needed to arrive: with reach 0.5 the target is met
    // halfway and then held. The floors keep the division away from zero.
    const double span = std::max(stepEnd_ - stepStart_, 1e-9) * std::max(s.reach, 1e-3);
    double a = std::clamp((t - stepStart_) / span, 0.0, 1.0);
    // At a = 0.5 this gives 0.75, fast at first and slower near the target.
    a = 1 - (1 - a) * (1 - a);  // eases into the target
    auto mix = [a](double from, double to) { return from + (to - from) * a; };
    Values v;
    v.temp = mix(from_.temp, resolve(s.temp, 0, false));
    // Saturated targets use the eased temperature, so the pressures follow the heating.
    v.inner = mix(from_.inner, resolve(s.inner, v.temp, true));
    v.outer = mix(from_.outer, resolve(s.outer, v.temp, true));
    v.humidity = mix(from_.humidity, s.humidity);
    return v;
}

Values Controller::values(double now) {
    advance(now);
    if (running()) return stepValuesAt(now);
    // After one cooling constant, f is about 0.37 of the gap to ambient.
    const double f = std::exp(-std::max(now - idleSince_, 0.0) / coolSeconds());
    const Model& m = *model_;
    return {m.ambient + (from_.temp - m.ambient) * f, from_.inner * f, from_.outer * f,
            m.ambientHumidity + (from_.humidity - m.ambientHumidity) * f};
}

Reply Controller::reply(int slot, double now, double kPerBar) {
    const Values v = values(now);
    const Model& m = *model_;
    Reply r;
    r.slot = slot;
    r.model = m.code;
    auto sensor = [&](int i) { return m.ambient + (v.temp - m.ambient) * m.sensorGain[i]; };
    for (int i = 0; i < 6; ++i) {
        // The decimal layout sends tenths clamped to 0..9999, e.g. 121.3 gives 1213. The other
        // layout sends whole degrees as a byte.
        r.temps[i] = m.decimalLayout
                         ? static_cast<int>(std::clamp(std::lround(sensor(i) * 10), 0L, 9999L))
                         : toByte(sensor(i));
    }
    switch (m.pair4) {
        case Pair4::OuterPressure:
            // Encodes bar gauge plus one: with kPerBar 40, 1 bar gives 2 × 40 + 38 = 118.
            r.pair4 = toByte((v.outer + 1) * kPerBar + 38);
            break;
        case Pair4::Humidity:
            r.pair4 = toByte(v.humidity * 113 / 100 + 28);
            break;
        case Pair4::Temp7:
            r.pair4 = toByte(sensor(6) * 153 / 100 + 38);
            break;
        case Pair4::None:
            break;
    }
    r.pair5 = m.decimalLayout ? 0 : toByte((v.inner + 1) * kPerBar + 38);
    r.status = status();
    r.phase = phase();
    r.humidity = static_cast<int>(std::clamp(std::lround(v.humidity), 0L, 99L));
    if (pendingRead_ >= 0) {
        const int value = param(pendingRead_);
        // In the decimal layout an out-of-range read leaves T6 as measured.
        if (!m.decimalLayout)
            r.param = value;
        else if (pendingRead_ >= 1 && pendingRead_ <= static_cast<int>(params_.size()))
            r.temps[5] = value;  // the read-back shares pairs 14/15 with T6
    }
    return r;
}

std::vector<std::string> Controller::takeEvents() {
    std::vector<std::string> out;
    // The swap leaves events_ empty for the next batch.
    out.swap(events_);
    return out;
}

}  // namespace sim
