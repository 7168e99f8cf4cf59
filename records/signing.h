#pragma once
// "Conferir", "Liberar" and "Reprovar" of a report window: each an electronic signature of
// the window's data file, its line in the file's trail naming the file's SHA-256. Shown only
// with accounts; "Liberar" and "Reprovar" only for a role that may release.
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "accounts/roles.h"
#include "records/reports.h"

namespace records {

class SignButtons : public QObject {
  public:
    // In `window` at `left`, `top` twips, one beside the other. `source` is the window's
    // own; `signedNow` runs after a signature entered its trail.
    SignButtons(QWidget* window, int left, int top, ReportSource& source,
                std::function<void()> signedNow);
    static constexpr int kHeight = 375;  // twips

    QPushButton* Conferir;
    QPushButton* Liberar;
    QPushButton* Reprovar;

    // Shows the buttons the accounts and the session open.
    void update();

    void Conferir_Click();
    void Liberar_Click();
    void Reprovar_Click();

  private:
    void sign(const QString& meaning, accounts::Action action);

    ReportSource& source_;
    std::function<void()> signedNow_;
};

// Operator texts.
QString RefusedText(const QString& meaning, const QString& why);
QString SignatureNotWrittenText(const QString& programPath);
inline const QString kSignatureTitle = QStringLiteral("Assinatura");

}  // namespace records
