/*
 * kForms holds one window entry per DisplayKind, with index 0 empty for None. Model codes become
 * kinds through findModel before reaching the table. InstallDisplayOpeners makes each hook show
 * its kind's window on a slot.
 */
#include "displays/displays.h"

#include "displays/forms.h"

namespace displays {

namespace {

using Forms = platform::FormsByCode<DisplayWindow, 7>;
// By DisplayKind.
constexpr Forms kForms({{
    {},
    Forms::of<Form8>(),
    Forms::of<Form5>(),
    Forms::of<Form4>(),
    Forms::of<form15>(),
    Forms::of<Form40>(),
    Forms::of<form18>(),
    Forms::of<form20>(),
}});

// An unknown model maps to None, the empty entry.
int kindOf(int model) {
    const ZUNO1::ModelRow* row = ZUNO1::findModel(model);
    return int(row ? row->display : ZUNO1::DisplayKind::None);
}

}  // namespace

DisplayWindow* Display(ZUNO1::DisplayKind kind) {
    return kForms.get(int(kind));
}

DisplayWindow* Display(int model) {
    return kForms.get(kindOf(model));
}

bool DisplayLoaded(int model) {
    return kForms.loaded(kindOf(model));
}

void UnloadDisplay(int model) {
    kForms.unload(kindOf(model));
}

}  // namespace displays

void InstallDisplayOpeners() {
    // Starts at 1, so None gets no opener.
    for (std::size_t kind = 1; kind < ZUNO1::Hooks.DisplayOpeners.size(); ++kind) {
        ZUNO1::Hooks.DisplayOpeners[kind] = [kind](int slot) {
            displays::DisplayWindow* w = displays::Display(ZUNO1::DisplayKind(kind));
            w->setSlot(slot);  // an open window moves to the newly chosen slot at once
            w->bringUp();
        };
    }
}
