#pragma once
// The controllers of a park heard by the program on a set clock, one poll a minute: each
// slot's simulated controller runs its cycles on a schedule, its reply is decoded and stored
// as the poll would, the cycles are told and the minute is recorded by the program's logger.
#include <QString>
#include <map>
#include <memory>

#include "controller.h"

namespace sim {

class Park {
  public:
    // kPerBar: 38 for the 3-bar transducer, 25 for the 5-bar one.
    explicit Park(double kPerBar) : perBar_(kPerBar) {}
    Park(Park&&) = default;
    ~Park();

    // A slot of the slot table whose model has cycles: its first cycle starts `first` s after
    // the origin, and each next one `rest` s after the last ended (rest < 0: only one), the
    // model's cycles in turn. False for a model without cycles.
    bool add(int slot, int modelCode, qint64 first, qint64 rest = -1);
    bool empty() const { return slots_.empty(); }

    // The controllers at t s after the origin, starting what is due. heard: the program
    // hears them (the slot table, the cycles' trail and the minute's records, on the clock
    // as it is set); otherwise they only move, as while the program was not running. An
    // error names a reply the program would refuse.
    QString step(qint64 t, bool heard = true);
    // A cycle running, or one still to start.
    bool busy() const;

  private:
    struct Slot {
        std::unique_ptr<Controller> controller;
        qint64 next;  // s after the origin; < 0: no more
        qint64 rest;
        std::size_t cycles = 0;
    };
    double perBar_;
    std::map<int, Slot> slots_;
};

}  // namespace sim
