#pragma once
// The sheet "Add your phone": gathers what the phone app receives (the account e-mail, the Secret
// Key and, where this computer can release it, the vault password), shows the code as a QR image
// and reports the one-use server's progress in one status line.
#include "app/views/Sheet.h"
#include "sharing/PhoneLinkServer.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <memory>

class QNImageView;
class QNWrapLabel;
class QNButton;

class PhoneLinkSheet : public Sheet {
    Q_OBJECT
public:
    // The sheet around a handoff; its server starts at once.
    explicit PhoneLinkSheet(VaultPhoneLink::Handoff handoff, Clock clock = {}, PhoneLinkServer::Limits limits = {});
    ~PhoneLinkSheet() override;

    // Opens the sheet over the window when a vault is open and its Secret Key is stored here and
    // the password check (if one is on) passed; every refusal is silent but a PIN's warning.
    static QCoro::Task<void> openOver(QWidget* over);
    // Plugs openOver() into the main menu's "Add Your Phone…".
    static void install();

    // The settings flag "phone.linked": a phone received its handoff once.
    static bool linked();
    static void setLinked(bool linked);

    // The code text as a QR image, level M, 10 pixels per module; a null image when it cannot be made.
    static QImage qr(const QString& text);

    QNImageView* picture() const { return m_picture; }
    QNWrapLabel* status() const { return m_status; }
    QNButton* closeButton() const { return m_closeButton; }
    PhoneLinkServer* server() const { return m_server.get(); }
    // The code text the picture shows; empty until the server is ready.
    QString codeText() const { return m_codeText; }

public Q_SLOTS:
    void dismiss() override;

private:
    void showState(const PhoneLinkServer::State& state);

    QNImageView* m_picture;
    QNWrapLabel* m_status;
    QNButton* m_closeButton;
    QString m_codeText;
    std::unique_ptr<PhoneLinkServer> m_server;
};
