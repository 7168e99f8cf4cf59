#pragma once
// The program's folders joined: the main window reaches the windows and routines of the
// folders above it only through ZUNO1::Hooks, and this is the one place that fills them,
// for the program, the picture tool and the tests alike.
#include <QStringList>

// Fills every hook; returns the entries still empty (none in a whole program).
QStringList ConnectWindows();
// The names of the hook entries that are empty ("MinuteTick", "DisplayOpeners[3]" ...).
QStringList MissingHooks();
// Every module-wide state back to the program's start: the slot table and report buffers,
// the exchange, the cycles followed, the minute logger, the audit trail, the accounts and
// session, the clock and the main window's end mark. The hooks stay as they are.
void ResetProgramState();
