#include "records/reports.h"

#include <QFileInfo>
#include <algorithm>
#include <unordered_map>

#include "platform/dialogs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "records/datafile.h"

using namespace ZUNO1;

namespace records {

QString AbreArquivoFalhouTexto(const QString& programPath) {
    return QStringLiteral(
               "Não foi possível abrir o arquivo de registro %1 . Nenhum relatório foi "
               "aberto .")
        .arg(programPath);
}

QString NenhumArquivoTexto() {
    return QStringLiteral("Nenhum arquivo selecionado . Escolha um arquivo de registro na lista .");
}

QString ArquivoLongoTexto(const QString& programPath) {
    return QStringLiteral(
               "O arquivo %1 tem mais de %2 registros : o relatório mostra os %2 "
               "primeiros .")
        .arg(programPath)
        .arg(kReportLimit);
}

namespace {

template <class T>
void growTo(std::vector<T>& v, qsizetype n) {
    if (qsizetype(v.size()) < n) v.resize(size_t(n), T{});
}

}  // namespace

bool CarregaRelatorio(const QString& programPath) {
    const std::optional<DataFile> file = readDataFile(programPath, kReportLimit);
    if (!file) {
        platform::MsgBox(AbreArquivoFalhouTexto(programPath), platform::Buttons::Ok,
                         platform::Icon::Warning, kReportsTitle);
        return false;
    }
    LotRecord[0] = file->reportLot();
    ReportFile = programPath;
    // A header that cannot be read is told as none, never as the earlier file's.
    ReportSlot = Integer(file->slot.value_or(0));
    ReportModel = Integer(file->headerCode.value_or(0));
    ReportDate = file->date;

    const qsizetype n = file->records.size();
    for (auto& t : ReportT) growTo(t, n);
    const bool hasValue7 = ReportModel != TERMA;
    const bool hasPint = ReportModel != TERMA && ReportModel != RT58HW;
    if (hasValue7) growTo(ReportValue7, n);
    if (hasPint) growTo(ReportPint, n);
    for (qsizetype k = 0; k < n; ++k) {
        const auto& v = file->records[k].values;
        // An unreadable value reads as 0, never as the earlier report's.
        for (int i = 0; i < 6; ++i) ReportT[i][size_t(k)] = v[i].value_or(0);
        if (hasValue7)
            ReportValue7[size_t(k)] = v[6] ? platform::ToInt16(*v[6]).value_or(0) : Integer(0);
        if (hasPint) ReportPint[size_t(k)] = v[7].value_or(0);
    }
    ReportCount = Integer(n);
    if (file->moreRecords)
        platform::MsgBox(ArquivoLongoTexto(programPath), platform::Buttons::Ok,
                         platform::Icon::Warning, kReportsTitle);
    return true;
}

QString ReportPdfPath(const QString& kind) {
    const QFileInfo data(platform::resolvePath(ReportFile));
    QString name = data.completeBaseName();
    if (!data.suffix().isEmpty()) name += QLatin1Char('_') + data.suffix();
    return data.absolutePath() + QLatin1Char('/') + name + QLatin1Char('_') + kind +
           QStringLiteral(".pdf");
}

// --- the numeric report ----------------------------------------------------------

namespace {

enum Field { Time, Pint, Pext, Umid, T1, T2, T3, T4, T5, T6, T7, Hum };
struct Item {
    Field field;
    int spaces;  // after the field
};
using Row = std::initializer_list<Item>;

// Row layouts after the TAB; the minus sign of a negative inner pressure takes a space.
const Row kRowPressure{{Time, 3}, {Pint, 2}, {Pext, 3}, {T1, 3}, {T2, 3},
                       {T3, 3},   {T4, 3},   {T5, 3},   {T6, 3}};
const Row kRowPressureNeg{{Time, 2}, {Pint, 2}, {Pext, 3}, {T1, 3}, {T2, 3},
                          {T3, 3},   {T4, 3},   {T5, 3},   {T6, 3}};
const Row kRowGzo1{{Time, 4}, {Pint, 2}, {Umid, 4}, {T1, 3}, {T2, 3},
                   {T3, 3},   {T4, 3},   {T5, 3},   {T6, 3}};
const Row kRowGzo1Neg{{Time, 3}, {Pint, 2}, {Umid, 4}, {T1, 3}, {T2, 3},
                      {T3, 3},   {T4, 3},   {T5, 3},   {T6, 3}};
const Row kRowGzo2{{Time, 4}, {Pint, 4}, {T1, 3}, {T2, 3}, {T3, 3},
                   {T4, 3},   {T5, 3},   {T6, 2}, {T7, 4}};
const Row kRowGzo2Neg{{Time, 3}, {Pint, 2}, {T1, 3}, {T2, 3}, {T3, 3},
                      {T4, 3},   {T5, 3},   {T6, 3}, {T7, 4}};
const Row kRowTerma{{Time, 3}, {T1, 3}, {T2, 4}, {T3, 4}, {T4, 4}, {T5, 4}, {T6, 0}};
const Row kRowWasher{{Time, 5}, {T1, 3}, {T2, 4}, {T3, 4}, {T4, 4}, {T5, 4}, {T6, 5}, {Hum, 0}};

const Row& rowLayout(int model, bool negative) {
    switch (model) {
        case GZO1:
            return negative ? kRowGzo1Neg : kRowGzo1;
        case GZO2:
            return negative ? kRowGzo2Neg : kRowGzo2;
        case TERMA:
            return kRowTerma;
        case RT58HW:
            return kRowWasher;
        default:
            return negative ? kRowPressureNeg : kRowPressure;
    }
}

QString modelName(int model) {
    switch (model) {
        case KVS:
            return QStringLiteral("KVS");
        case PRXT:
            return QStringLiteral("PRXT");
        case GZO1:
            return QStringLiteral("GZO 1");
        case TERMA:
            return QStringLiteral("TERMA");
        case GZO2:
            return QStringLiteral("GZO 2");
        case RT58HW:
            return QStringLiteral("RT-58HW");
        default:
            return {};
    }
}

QString heading(int model) {
    switch (model) {
        case KVS:
        case PRXT:
            return QStringLiteral("Tempo  Pint  Pext    T1    T2    T3    T4    T5    T6");
        case GZO1:
            return QStringLiteral("Tempo   Pint  Umid    T1    T2    T3    T4    T5    T6");
        case TERMA:
            return QStringLiteral("Tempo    T1      T2       T3       T4       T5       T6");
        case GZO2:
            return QStringLiteral("Tempo   Pint   T1    T2     T3     T4     T5     T6     T7");
        case RT58HW:
            return QStringLiteral(
                "Tempo     T1        T2        T3        T4        T5        T6         Umidade");
        default:
            return {};
    }
}

// Values repeat from row to row: each pattern formats a value once per report.
class Formatted {
  public:
    explicit Formatted(const QString& pattern) : pattern_(pattern) {}
    const QString& operator()(double v) {
        auto [it, fresh] = cache_.try_emplace(v);
        if (fresh) it->second = platform::Format(v, pattern_);
        return it->second;
    }

  private:
    QString pattern_;
    std::unordered_map<double, QString> cache_;
};

struct RowFormats {
    Formatted bar{QStringLiteral("##0.00")};
    Formatted whole{QStringLiteral("000")};
    Formatted tenths{QStringLiteral("000.0")};

    QString field(Field f, int k) {
        switch (f) {
            case Time:
                return platform::Format(ReportModel == RT58HW ? k * 10 : k + 1,
                                        QStringLiteral("0000"));
            case Pint:
                return bar(valueAt(ReportPint, k) / 100);
            case Pext:
                return bar(valueAt(ReportValue7, k) / 100.0);
            case Umid:
            case T7:
                return whole(valueAt(ReportValue7, k));
            case Hum:
                return QString::number(valueAt(ReportValue7, k)) + QLatin1Char('%');
            default: {
                const double t = valueAt(ReportT[f - T1], k);
                return ReportModel == TERMA || ReportModel == RT58HW ? tenths(t / 10) : whole(t);
            }
        }
    }
};

}  // namespace

QString MontaRelatorio() {
    const QString tab = QStringLiteral("\t");
    const QString crlf = QStringLiteral("\r\n");
    QString text = tab + QStringLiteral("Relatório Numérico") + crlf + crlf;
    text += tab + QStringLiteral("Controlador Modelo : ");
    if (const QString name = modelName(ReportModel); !name.isEmpty()) text += tab + name + crlf;
    text += tab + QStringLiteral("Ciclo Realizado em ") + ReportDate + crlf;
    text +=
        tab + QStringLiteral("Controlador Numero : ") + QString::number(ReportSlot) + crlf + crlf;
    text += tab + QStringLiteral("Lote Numero : ") + LotRecord[0] + crlf + crlf;
    if (const QString h = heading(ReportModel); !h.isEmpty()) text += tab + h + crlf;
    text.reserve(text.size() + qsizetype(ReportCount) * 84);
    RowFormats formats;
    for (int k = 0; k < ReportCount; ++k) {
        text += tab;
        for (const Item& item : rowLayout(ReportModel, valueAt(ReportPint, k) < 0)) {
            text += formats.field(item.field, k);
            text += QString(item.spaces, QLatin1Char(' '));
        }
        text += crlf;
    }
    return text;
}

}  // namespace records
