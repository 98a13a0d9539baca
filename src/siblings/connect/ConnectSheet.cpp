/*
 * Asks about a single app and starts the grant if the person agrees. The check's result decides
 * the layout: its detail text is shown either way, but the allow button exists only when it
 * passed. Pressing the button hands a list of one request to ConnectParts::allow, the same path
 * that several apps take.
 */
#include "siblings/connect/ConnectSheet.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "siblings/connect/ConnectParts.h"

// The title can still read request.app because the base class is initialised before m_request, and
// only then is the request moved from.
ConnectSheet::ConnectSheet(VaultConnectRequest request, const AppSigner::Check& signer)
    : Sheet(narrowest,
          VaultL::t(QStringLiteral("Let ") + ConnectParts::appName(request.app) + QStringLiteral(" save here?"),
              QStringLiteral("هل تسمح لـ ") + ConnectParts::appName(request.app) + QStringLiteral(" بالحفظ هنا؟")),
          VaultL::t(QStringLiteral("It only ever sees what it saves."), QStringLiteral("لا يرى إلا ما يحفظه.")))
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("connectSheet"));
    WrapLabel* detail
        = UI::label(signer.detail, QNType::Role::body, QFont::Normal, ConnectParts::detailColor(signer.ok), 3);
    detail->setObjectName(QStringLiteral("checkDetail"));
    // The detail label is itself the middle view here. Top alignment keeps the symbol beside the
    // first line when the text wraps.
    QWidget* row = ConnectParts::row(
        {ConnectParts::statusSymbol(signer.ok)}, detail, {}, 10, Qt::AlignTop, int(sheetWidth() - 2 * inset - 48));
    add(row, QNSpace::s);

    QList<QWidget*> buttons {cancelButton(VaultL::t(QStringLiteral("Don't allow"), QStringLiteral("لا تسمح")))};
    if (signer.ok) {
        m_allow = UI::button(VaultL::t(QStringLiteral("Allow"), QStringLiteral("اسمح")), true,
            QNButton::Size::regular, [this] { allow(); });
        m_allow->setObjectName(QStringLiteral("allow"));
        buttons.append(m_allow);
    }
    addButtons(buttons);
}

ConnectSheet* ConnectSheet::present(const VaultConnectRequest& request, const AppSigner::Check& signer, QWidget* over)
{
    auto* sheet = new ConnectSheet(request, signer);
    sheet->Sheet::present(over);
    return sheet;
}

void ConnectSheet::allow()
{
    // The list holds a copy of m_request, so the running grant does not depend on the sheet
    // staying alive.
    auto task = ConnectParts::allow(this, m_allow, {m_request});
    Q_UNUSED(task);
}
