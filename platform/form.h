#pragma once
// Single-instance windows: get() loads on first reference without showing,
// show() shows or brings forward, unload() destroys; the next get() loads anew.
#include <QCloseEvent>
#include <QWidget>
#include <array>
#include <cstddef>

namespace platform {

// The one twips-to-pixels rule of the program and of its controls: the nearest whole
// pixel (15 is odd, so there is never a tie; 683 twips are 46 pixels).
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    const long long t = twips;
    return int(t >= 0 ? (t + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-t + kTwipsPerPixel / 2) / kTwipsPerPixel));
}
constexpr int twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

// Geometry of a control or window in twips.
void setTwipsGeometry(QWidget* w, int left, int top, int width, int height);
// Moves a top-level window so that (screen - window) * fraction is left free on the top left.
void placeOnScreen(QWidget* w, double fraction);
inline void centreOnScreen(QWidget* w) {
    placeOnScreen(w, 0.5);
}
// Available screen size in twips.
QSize screenTwips();
// Shows a window, minimised or not, in front and active.
void bringForward(QWidget* w);

template <class Derived, class Base = QWidget>
class SingleForm : public Base {
  public:
    static Derived& get() {
        if (!instance_) {
            auto* form = new Derived();
            instance_ = form;
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->Form_Load();
        }
        return static_cast<Derived&>(*instance_);
    }
    static bool loaded() { return instance_ != nullptr; }
    static void unload() {
        if (SingleForm* w = instance_) {
            instance_ = nullptr;
            w->Form_Unload();
            delete w;
        }
    }
    void show() { bringForward(this); }

  protected:
    SingleForm() = default;
    ~SingleForm() override {
        if (instance_ == this) instance_ = nullptr;
    }
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    void closeEvent(QCloseEvent* e) override {
        // Closing from the frame is an unload; WA_DeleteOnClose deletes after this.
        if (instance_ == this) {
            instance_ = nullptr;
            Form_Unload();
        }
        e->accept();
    }

  private:
    // The base, so that the destructor compares without casting down a half-destroyed form.
    static inline SingleForm* instance_ = nullptr;
};

// Single-instance forms over one base class, chosen by a code 1..N (the model code).
template <class Base, std::size_t N>
class FormsByCode {
  public:
    struct Entry {
        Base* (*get)() = nullptr;
        bool (*loaded)() = nullptr;
        void (*unload)() = nullptr;
    };
    template <class Form>
    static constexpr Entry of() {
        return {[]() -> Base* { return &Form::get(); }, &Form::loaded, &Form::unload};
    }
    // Entry 0 stands for "no form".
    constexpr explicit FormsByCode(const std::array<Entry, N + 1>& entries) : entries_(entries) {}

    Base* get(int code) const {
        const Entry* e = find(code);
        return e ? e->get() : nullptr;
    }
    bool loaded(int code) const {
        const Entry* e = find(code);
        return e && e->loaded();
    }
    void unload(int code) const {
        if (const Entry* e = find(code)) e->unload();
    }

  private:
    const Entry* find(int code) const {
        return code >= 1 && code <= int(N) ? &entries_[std::size_t(code)] : nullptr;
    }
    std::array<Entry, N + 1> entries_;
};

}  // namespace platform
