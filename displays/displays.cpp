#include "displays/displays.h"

#include "displays/forms.h"

namespace displays {

namespace {

using Forms = platform::FormsByCode<DisplayWindow, 7>;
// By model code.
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

}  // namespace

DisplayWindow* Display(int model) {
    return kForms.get(model);
}

bool DisplayLoaded(int model) {
    return kForms.loaded(model);
}

void UnloadDisplay(int model) {
    kForms.unload(model);
}

}  // namespace displays

void InstallDisplayOpeners() {
    for (int model = 1; model <= 7; ++model) {
        ZUNO1::Hooks.DisplayOpeners[std::size_t(model)] = [model](int slot) {
            displays::DisplayWindow* w = displays::Display(model);
            w->setSlot(slot);  // an open window moves to the newly chosen slot at once
            w->bringUp();
        };
    }
}
