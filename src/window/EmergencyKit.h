#pragma once
// The Emergency Kit: one A4 page with what a person needs to get back into their Rariv on another
// computer (their e-mail, their Secret Key, a box to write the password in, the steps back in and
// where to keep the page). The page is drawn in the light colours whatever the desktop's
// appearance, on screen and in the PDF alike.
//
// The PDF holds the Secret Key, so it is written owner-only (0600) and replaced in one step: the
// whole file is written aside and moved into place, never left half-written. Main thread only.
#include "core/crypto/SecretKey.h"

#include <QDateTime>
#include <QWidget>

class QPainter;

namespace EmergencyKit {

// The page in points, origin at the top left.
inline constexpr qreal pageWidth = 595;
inline constexpr qreal pageHeight = 842;

// The name the save panel offers, and the folder it opens in: the person's Documents folder when
// there is one, else their home folder (never the folder the application was started from).
QString fileName();
QString saveFolder();
// The maker's web address for the product and the maker's name, printed on the page.
QString productAddress();
QString company();

// Draws the page into a painter whose units are points.
void draw(QPainter& painter, const QString& email, const SecretKey& secretKey, const QDateTime& madeOn);

// The page as a one-page PDF.
QByteArray pdf(
    const QString& email, const SecretKey& secretKey, const QDateTime& madeOn = QDateTime::currentDateTime());

// Writes the PDF to `path` (0600, atomically, replacing a file that is there). Returns the
// failure's text, or nothing on success.
std::optional<QString> write(const QString& path, const QString& email, const SecretKey& secretKey);

// Writes the kit to `path` and tells the person how it went with a toast over `over`; on success
// the setup step "setup.kit" counts as done. Returns whether it was written.
bool saveTo(const QString& path, const QString& email, const SecretKey& secretKey, QWidget* over);

// Asks where to save the kit with a save panel over the window, then saves it there. Cancelling
// changes nothing and shows nothing. Returns at once.
void save(const QString& email, const SecretKey& secretKey, QWidget* over);

// The view that draws the page: 595 × 842, always light.
class KitPage : public QWidget {
    Q_OBJECT
public:
    KitPage(QString email, SecretKey secretKey, QWidget* parent = nullptr);
    const QString& email() const { return m_email; }
    const SecretKey& secretKey() const { return m_secretKey; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_email;
    SecretKey m_secretKey;
};

// A page view for a picture or a preview.
KitPage* page(const QString& email, const SecretKey& secretKey);

} // namespace EmergencyKit
