#pragma once
// The live display window shared by the seven models: run state, phase and measurements
// of its slot every 300 ms, and the buttons that start and abort cycles there. The seven
// window classes are thin named types over it (displays/forms.h).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "displays/description.h"
#include "platform/component.h"
#include "platform/form.h"

class QGridLayout;
class QVBoxLayout;

namespace displays {

inline const QString kLedProgId = QStringLiteral("VantaLEDCtl.VantaLed");

class DisplayWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 300;
    static constexpr int kLotChars = 10;

    // Controls, under their own names.
    QLabel* Label11 = nullptr;        // "Controlador :"
    QLabel* Label1 = nullptr;         // slot number
    QLabel* Label27 = nullptr;        // "Estado :"
    QLabel* Label28 = nullptr;        // "Operando" / "Parado"
    QLabel* Label25 = nullptr;        // "Fase :"
    QLabel* Label26 = nullptr;        // phase name
    QLabel* Label10 = nullptr;        // "Temperaturas Internas"
    QLabel* Label15 = nullptr;        // warning line
    QPushButton* Command1 = nullptr;  // "Ok"
    QPushButton* Command3 = nullptr;  // "Aborta Ciclo"
    QLineEdit* Text1 = nullptr;       // lot box (RT-58HW)
    QLabel* LotWarning = nullptr;     // why the lot box refused a key (RT-58HW)
    // LED panels (RT-58HW); a member stays null when the control cannot be created.
    std::array<std::unique_ptr<platform::Control>, 7> Led1;
    QTimer Timer1;

    const ModelDesc& description() const { return *desc_; }
    // The slot whose "Estado" showed the window last: what it shows and commands.
    int slot() const { return slot_; }
    void setSlot(int slot);
    // Shows the window in front, un-minimised, with the keyboard on "Ok".
    void bringUp();
    // A cycle button by control name ("Command2"), or null.
    QPushButton* button(const QString& name) const;
    // A label by control name (values "Label2".."Label9", captions), or null.
    QLabel* label(const QString& name) const;
    // What a field shows now: a label's text, an LED panel's Text, the lot box's text.
    QString shown(const QString& fieldName) const;
    // Every value shown (slot, run state, phase, measurements) with its caption; the lot
    // box is an input and not among them. A missing LED panel has a null widget.
    struct Value {
        QWidget* widget;
        QLabel* caption;
        QString shown;
    };
    std::vector<Value> values() const;

    void Timer1_Timer();
    void Command1_Click();
    void Command3_Click();
    void Text1_InputRejected();
    void CycleButton_Click(const ButtonDesc& button);

  protected:
    DisplayWindow();
    ~DisplayWindow() override;
    void build(const ModelDesc& desc);
    void loadWindow();
    void unloadWindow();
    virtual void unloadSelf() = 0;

  private:
    struct Field {
        const FieldDesc* desc;
        QLabel* caption = nullptr;
        QWidget* value = nullptr;  // QLabel, LED widget or lot box; null for a missing LED
        QLabel* suffix = nullptr;
    };
    void createControls();
    void createLeds();
    struct GridRows;
    void layoutControls();
    QGridLayout* measurementGrid();
    // The fields of one block; false when it has none.
    bool addBlock(GridRows& rows, Block block);
    void addButtons(QVBoxLayout* window);
    void showRunState(bool running);
    void refreshLot(bool running, int slot);
    void setLedText(int member, const QString& text);

    class LotValidator;
    LotValidator* lotValidator_ = nullptr;
    const ModelDesc* desc_ = nullptr;
    std::vector<Field> fields_;
    std::vector<std::pair<const ButtonDesc*, QPushButton*>> buttons_;
    int runState_ = -1;  // shown: 0 "Parado", 1 "Operando", -1 nothing yet
    int slot_ = 0;
};

// Single-instance window of one kind.
template <class Derived, ZUNO1::DisplayKind Kind>
class DisplayForm : public platform::SingleForm<Derived, DisplayWindow> {
  protected:
    friend class platform::SingleForm<Derived, DisplayWindow>;
    DisplayForm() { this->build(*describe(Kind)); }
    void Form_Load() override { this->loadWindow(); }
    void Form_Unload() override { this->unloadWindow(); }
    void unloadSelf() override { Derived::unload(); }
};

}  // namespace displays
