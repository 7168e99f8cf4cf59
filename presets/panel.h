#pragma once
// The preset panel shared by the six models: the parameters of one slot read back into
// fields, edited, checked and sent. The six window classes are thin named types
// over it (presets/forms.h).
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "platform/form.h"
#include "presets/description.h"

namespace presets {

class PresetPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kExchangeInterval = 300;  // poll interval while parameters move

    // Controls, under their own names.
    QLabel* Label13 = nullptr;        // "Numero do Controlador :"
    QLabel* Label14 = nullptr;        // slot number
    QLabel* Label12 = nullptr;        // wait notice
    QLabel* Label15 = nullptr;        // parameter being exchanged
    QLabel* Label11 = nullptr;        // "Senha"
    QPushButton* Command3 = nullptr;  // "Envia Presets"
    QPushButton* Command2 = nullptr;  // "Ok" ("Cancela" on the RT-58HW panel)

    const PanelDesc& description() const { return *desc_; }
    int count() const { return int(desc_->params.size()); }
    // A text field or option button by control name ("Text3", "Option2"), or null.
    QLineEdit* field(const QString& name) const;
    QRadioButton* option(const QString& name) const;
    // What parameter i (1..N) shows: a field's text, or "Sim" / "Não" / "" for an option.
    QString shown(int i) const;
    // Writes PresetValues(1..N) into the fields.
    void showValues();
    // Empties the fields and the option pairs, as in a freshly loaded panel.
    void clearValues();
    // Read-back or send of this panel running: closing is refused.
    bool busy() const { return busy_; }
    // The slot the panel was read from and sends to, and the model it held then.
    int slot() const { return slot_; }
    int model() const { return model_; }
    void setSlot(int slot);

    void Command3_Click();
    void Command2_Click();

  protected:
    PresetPanel();
    void build(const PanelDesc& desc);
    void loadPanel();
    void unloadPanel();
    // Frame close: refused with a beep while an exchange of the panel runs.
    bool refuseClose();

  private:
    friend class Exchanging;
    struct Param {
        const ParamDesc* desc = nullptr;
        QLineEdit* text = nullptr;
        QRadioButton* sim = nullptr;
        QRadioButton* nao = nullptr;
        std::optional<ZUNO1::Integer> read;  // the value read back, while shown
        QString readText;                    // how the field showed it
        // What the controller holds as far as the panel knows: read back or sent since.
        std::optional<ZUNO1::Integer> held;
        // What goes to the controller; nothing when the field does not convert.
        std::optional<ZUNO1::Integer> value() const;
    };
    // Busy: the send button off, the fields read-only, closing refused.
    void setExchanging(bool on);
    // An empty field, or neither option chosen; `unreadable` says why when a value read
    // fits no field (the field then shows "????"), empty for a plain clear.
    static void clearField(Param& p, const QString& unreadable);
    void createControls();
    // Values of every field, or nothing after telling the operator what is wrong.
    std::optional<std::array<ZUNO1::Integer, 21>> checkedValues();

    const PanelDesc* desc_ = nullptr;
    std::vector<Param> params_;
    bool busy_ = false;
    int slot_ = 0;
    int model_ = 0;
};

// Marks a panel busy for the length of one of its exchanges: its send button is disabled,
// its fields read-only and closing it is refused. Survives the panel going away.
class Exchanging {
  public:
    explicit Exchanging(PresetPanel& panel);
    ~Exchanging();
    Exchanging(const Exchanging&) = delete;
    Exchanging& operator=(const Exchanging&) = delete;

  private:
    QPointer<PresetPanel> panel_;
};

// Single-instance panel.
template <class Derived, ZUNO1::PanelKind Kind>
class PanelForm : public platform::SingleForm<Derived, PresetPanel> {
  protected:
    friend class platform::SingleForm<Derived, PresetPanel>;
    PanelForm() { this->build(*describe(Kind)); }
    void Form_Load() override { this->loadPanel(); }
    void Form_Unload() override { this->unloadPanel(); }
    void closeEvent(QCloseEvent* e) override {
        if (this->refuseClose())
            e->ignore();
        else
            platform::SingleForm<Derived, PresetPanel>::closeEvent(e);
    }
};

// Operator messages of the exchanges.
// Follows the interruption notice of a read-back.
QString ParametersNotReadText();
QString EnvioParcial(int sent, int count);
QString OtherModelText(int slot);

}  // namespace presets
