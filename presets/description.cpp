/*
 * Describes each control panel's parameters and converts each value between the integer sent to
 * the device and the text the operator sees. Each panel is a table of ParamDesc wrapped in a
 * PanelDesc; describe picks one by PanelKind or by model number through ZUNO1::findModel.
 * shownText turns a stored integer into text by the parameter's Kind, and sentValue turns typed
 * text back, refusing anything not a plain decimal or a two-digit time, and any result outside 0
 * to kMaxSent.
 */
#include "presets/description.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <string_view>

#include "platform/format.h"

namespace presets {

namespace {

using ZUNO1::Integer;

// Builds a non-option parameter; the members not named keep their default values.
constexpr ParamDesc field(Kind kind, const char* name, const char* caption, int maxLength,
                          const char* unit = nullptr) {
    return {.kind = kind, .name = name, .caption = caption, .unit = unit, .maxLength = maxLength};
}

// Option values: shownText shows 0 as Sim, and sentValue sends 0 when Sim is selected and 1
// otherwise.
constexpr ParamDesc option(const char* sim, const char* nao, const char* frame,
                           const char* caption) {
    return {
        .kind = Kind::Option, .name = sim, .caption = caption, .noName = nao, .frameName = frame};
}

// A time in hh:mm carrying its own colonMessage.
constexpr ParamDesc washerTime(const char* name, const char* caption, const char* message) {
    ParamDesc p = field(Kind::Time, name, caption, 5, "hh:mm");
    p.colonMessage = message;
    return p;
}

// Every panel's password is named Text11, since isPassword recognises it by that name alone.
constexpr ParamDesc kKvs[] = {
    field(Kind::Hundredths, "Text1", "Pressão da Câmara Externa", 4),
    field(Kind::Hundredths, "Text2", "Pressão da Câmara Interna", 4),
    field(Kind::Time, "Text3", "Tempo de Esterilização", 5, "mm:ss"),
    field(Kind::Time, "Text4", "Tempo de Secagem", 5, "mm:ss"),
    field(Kind::Time, "Text5", "Tempo de Resfriamento", 5),
    field(Kind::IntFloor, "Text6", "Temperatura de Esterilização", 3),
    option("Option1", "Option2", "Frame1", "Pré Vácuo"),
    option("Option3", "Option4", "Frame2", "Resfriamento"),
    field(Kind::IntRounded, "Text11", "Senha", 4),
};

constexpr ParamDesc kPrx[] = {
    field(Kind::Hundredths, "Text1", "Pressão da Camara Externa", 4),
    field(Kind::Hundredths, "Text2", "Pressão da Camara Interna", 4),
    field(Kind::Time, "Text3", "Tempo de Esterilização", 5, "mm:ss"),
    field(Kind::Time, "Text4", "Tempo de Secagem", 5, "mm:ss"),
    field(Kind::IntFloor, "Text5", "Temperatura de Esterilização", 3),
    field(Kind::Hundredths, "Text6", "Pressão de Alarme", 4),
    option("Option1", "Option2", "Frame1", "Pré Vácuo"),
    field(Kind::IntRounded, "Text11", "Senha", 4),
};

// The GZO panels share all but their fourth and last parameters.
constexpr ParamDesc kOuterTemp = field(Kind::IntRounded, "Text1", "Temperatura Câmara Externa", 3);
constexpr ParamDesc kInnerTemp = field(Kind::IntRounded, "Text2", "Temperatura Câmara Interna", 3);
constexpr ParamDesc kVacuum = field(Kind::Vacuum, "Text3", "Pressão de Vácuo", 5);
constexpr ParamDesc kGas = field(Kind::Hundredths, "Text4", "Pressão Oxido de Etileno", 5);
constexpr ParamDesc kGasAlarm =
    field(Kind::Hundredths, "Text5", "Pressão para Alarme de Oxido de Etileno", 5);
constexpr ParamDesc kUniform = field(Kind::Time, "Text7", "Tempo de Uniformização", 5, "hh:mm");
constexpr ParamDesc kSterile = field(Kind::Time, "Text8", "Tempo de Esterilização", 5, "hh:mm");
constexpr ParamDesc kAeration = field(Kind::Time, "Text9", "Tempo de Aeração", 5, "hh:mm");
constexpr ParamDesc kGasEntry =
    field(Kind::Time, "Text10", "Tempo Máximo para Entrada de Gás", 5, "hh:mm");
constexpr ParamDesc kOxidePassword = field(Kind::IntFloor, "Text11", "Senha", 4);

constexpr ParamDesc kOxide[] = {
    kOuterTemp,     kInnerTemp,
    kVacuum,        field(Kind::IntFloor, "Text6", "Umidade Relativa Camara Interna", 2),
    kGas,           kGasAlarm,
    kUniform,       kSterile,
    kAeration,      kGasEntry,
    kOxidePassword,
};

constexpr ParamDesc kOxide2[] = {
    kOuterTemp,
    kInnerTemp,
    kVacuum,
    field(Kind::IntFloor, "Text6", "Tempo de Umidificação", 2, "seg."),
    kGas,
    kGasAlarm,
    kUniform,
    kSterile,
    kAeration,
    kGasEntry,
    kOxidePassword,
    field(Kind::Vacuum, "Text12", "Pressão de Vácuo de Aeração", 5),
    field(Kind::IntRounded, "Text13", "Temperatura de Alarme", 3),
};

constexpr ParamDesc kTerma[] = {
    field(Kind::TenthsFloor, "Text1", "Temperatura de Trabalho", 5),
    field(Kind::Time, "Text8", "Tempo de Esterilização", 5, "hh:mm"),
    field(Kind::IntFloor, "Text11", "Senha", 4),
};

constexpr ParamDesc kWasher[] = {
    field(Kind::TenthsRounded, "Text1", "Temperatura de Secagem", 5),
    field(Kind::TenthsRounded, "Text2", "Temperatura de Resfriamento", 5),
    field(Kind::TenthsRounded, "Text3", "Temperatura de Alarme", 5),
    washerTime("Text7", "Tempo de Aeração", "Faltou [:] no valor de tempo de Aeração"),
    washerTime("Text8", "Tempo de Aquecimento", "Faltou [:] no valor de tempo de Aquecimento"),
    washerTime("Text9", "Tempo de Secagem", "Faltou [:] no valor de tempo de Secagem"),
    washerTime("Text10", "Tempo de Resfriamento", "Faltou [:] no valor de tempo de Resfriamento"),
    field(Kind::IntFloor, "Text11", "Senha", 4),
};

constexpr const char* kWait = "Por Favor Aguarde ! Lendo Parametros";

const PanelDesc kKvsPanel{"Form10", "Painel de Controle KVS", kWait, "Ok", nullptr, false, false,
                          kKvs};
const PanelDesc kPrxPanel{"Form9",
                          "Painel de Controle PRX-T",
                          kWait,
                          "Ok",
                          "Variaveis Programa do Usuario / Bowie Dick",
                          false,
                          false,
                          kPrx};
const PanelDesc kOxidePanel{
    "Form2", "Painel de Controle Oxido de Etileno 1", kWait, "Ok", nullptr, false, false, kOxide};
const PanelDesc kOxide2Panel{
    "Form17", "Painel de Controle Oxido de Etileno 2", kWait, "Ok", nullptr, false, false, kOxide2};
const PanelDesc kTermaPanel{"form16",
                            "Painel de Controle Terma",
                            "Por FavorAguarde ! Lendo Parametros",
                            "Ok",
                            nullptr,
                            false,
                            false,
                            kTerma};
const PanelDesc kWasherPanel{
    "Form19", "Painel de Controle RT-58HW", kWait, "Cancela", nullptr, true, true, kWasher};

// A product of a typed decimal and a power of ten within this of a whole number (or of a
// half, when rounding) counts as that number: 0.29 x 100 is 29, not 28.999999999999996.
constexpr double kTolerance = 1e-9;

// A value within kTolerance of a half is snapped to that half before rounding, so a product a hair
// below 2.5 is rounded as an exact 2.5 rather than as something under it.
double roundHalfEvenTolerant(double x) {
    const double half = std::round(x * 2) / 2;
    return platform::RoundHalfEven(std::fabs(x - half) < kTolerance ? half : x);
}

// Digits with at most one decimal separator and a leading sign: no exponent, no
// hexadecimal, no group separator, nothing the operator would not read as a decimal.
bool plainDecimal(const QString& text, const QLocale& locale) {
    // Signs and point come from the locale and are escaped because characters such as '.' and '+'
    // mean something in a pattern.
    const QString sign = QRegularExpression::escape(locale.negativeSign()) + '|' +
                         QRegularExpression::escape(locale.positiveSign());
    const QString point = QRegularExpression::escape(locale.decimalPoint());
    const QRegularExpression shape(
        QStringLiteral("^(%1)?([0-9]+(%2[0-9]*)?|%2[0-9]+)$").arg(sign, point));
    return shape.match(text).hasMatch();
}

std::optional<double> number(const QString& input) {
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString text = input.trimmed();
    if (!plainDecimal(text, locale)) return std::nullopt;
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    // Only finite numbers go on to the scaling and range check.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

bool isPassword(const ParamDesc& param) {
    return std::string_view(param.name) == "Text11";
}

const PanelDesc* describe(ZUNO1::PanelKind kind) {
    // By PanelKind.
    static constexpr const PanelDesc* kPanels[] = {
        nullptr, &kKvsPanel, &kPrxPanel, &kOxidePanel, &kTermaPanel, &kOxide2Panel, &kWasherPanel};
    const auto n = std::size_t(kind);
    return n < std::size(kPanels) ? kPanels[n] : nullptr;
}

const PanelDesc* describe(int model) {
    // A model number findModel does not know gives nullptr.
    const ZUNO1::ModelRow* row = ZUNO1::findModel(model);
    return row ? describe(row->panel) : nullptr;
}

QString shownText(Kind kind, int value) {
    switch (kind) {
        case Kind::IntRounded:
        case Kind::IntFloor:
            return QString::number(value);
        case Kind::TenthsRounded:
        case Kind::TenthsFloor:
            // Tenths: 253 is formatted from 25.3.
            return platform::Format(value / 10.0, QStringLiteral("##0.0"));
        case Kind::Hundredths:
            // Hundredths: 150 is formatted from 1.5.
            return platform::Format(value / 100.0, QStringLiteral("0.00"));
        case Kind::Vacuum:
            // Stored as a positive count of hundredths of a negative pressure: 75 is formatted
            // from -0.75.
            return platform::Format(value / -100.0, QStringLiteral("0.00"));
        case Kind::Time:
            // hhmm or mmss held as one number, such as 130 for 01:30.
            return platform::Format(value, QStringLiteral("00:00"));
        case Kind::Option:
            // 0 is Sim and any other value Não, the reverse of what sentValue sends.
            return value == 0 ? QStringLiteral("Sim") : QStringLiteral("Não");
    }
    // Reached only for a Kind outside the enumerators.
    return {};
}

std::optional<Integer> sentValue(Kind kind, const QString& text, bool selectedSim) {
    double v = 0;
    if (kind == Kind::Option) {
        v = selectedSim ? 0 : 1;
    } else if (kind == Kind::Time) {
        // Two digits, ":", two digits; hhmm (or mmss) as one number.
        static const QRegularExpression shape(QStringLiteral("^[0-9]{2}:[0-9]{2}$"));
        if (!shape.match(text).hasMatch()) return std::nullopt;
        // "01:30" gives 1 x 100 + 30 = 130.
        v = text.left(2).toInt() * 100 + text.mid(3, 2).toInt();
    } else {
        const std::optional<double> x = number(text);
        if (!x) return std::nullopt;
        switch (kind) {
            case Kind::IntRounded:
                v = platform::RoundHalfEven(*x);
                break;
            case Kind::IntFloor:
                v = std::floor(*x);
                break;
            case Kind::TenthsRounded:
                // "25.35" times 10 comes out near 253.5 and is snapped to that half before
                // rounding.
                v = roundHalfEvenTolerant(*x * 10);
                break;
            case Kind::TenthsFloor:
                v = platform::FloorTolerant(*x * 10);
                break;
            case Kind::Hundredths:
                // A plain floor would turn 0.29 x 100, which comes out as 28.999999999999996, into
                // 28; "1.239" gives 123.
                v = platform::FloorTolerant(*x * 100);
                break;
            case Kind::Vacuum:
                // Vacuum is typed as a negative pressure: "-0.75" gives 75, while a positive entry
                // gives a negative number and is refused below.
                v = platform::FloorTolerant(*x * -100);
                break;
            default:
                return std::nullopt;
        }
    }
    // Written as a negated range so a NaN fails as well; checking before Integer(v) keeps
    // out-of-range doubles from being converted.
    if (!(v >= 0 && v <= kMaxSent)) return std::nullopt;
    return Integer(v);
}

}  // namespace presets
