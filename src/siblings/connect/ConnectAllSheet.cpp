/*
 * Builds the sheet that asks about several apps at once and starts the answer. The constructor
 * sorts the asked pairs into m_asking, and the rows, the number on the button and the requests
 * that get granted are all drawn from that one list. An app whose check failed still gets its row
 * with the warning, but allowed() leaves it out. The grants, the messages on failure and the
 * closing are left to ConnectParts::allow.
 */
#include "siblings/connect/ConnectAllSheet.h"

#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/KnownCaller.h"
#include "text/VaultL.h"
#include "design/tokens/AppLogo.h"
#include "siblings/connect/ConnectParts.h"

#include <QVBoxLayout>
#include <algorithm>

namespace {

// An app without an image under its logoName gets a generic symbol instead. Either widget is fixed
// to the same 28 by 28, so the texts beside the logos start at the same place in each row.
QWidget* logo(const QString& app)
{
    const QString name = ConnectParts::appName(app);
    const QString id = ConnectAllSheet::logoName(app);
    QWidget* view = nullptr;
    if (AppLogo::image(id))
        view = AppLogo::view(id, 28);
    else
        view = UI::symbol(QStringLiteral("app.fill"), 28, QN::text2());
    view->setFixedSize(28, 28);
    view->setToolTip(name);
    view->setAccessibleName(name);
    view->setObjectName(QStringLiteral("logo"));
    return view;
}

} // namespace

ConnectAllSheet::ConnectAllSheet(Asking asking)
    : Sheet(narrowest, VaultL::t(QStringLiteral("Connect all my apps"), QStringLiteral("صِل كل تطبيقاتي")),
          VaultL::t(QStringLiteral("Each app only ever sees what it saves. Your passwords stay in Rariv."),
              QStringLiteral("لا يرى كل تطبيق إلا ما يحفظه. تبقى كلمات مرورك في Rariv.")))
    , m_asking(sorted(std::move(asking)))
{
    setObjectName(QStringLiteral("connectAllSheet"));
    for (const auto& [request, signer] : m_asking) {
        add(row(request, signer));
    }

    QList<QWidget*> buttons {cancelButton(VaultL::t(QStringLiteral("Don't allow"), QStringLiteral("لا تسمح")))};
    // With three apps asked and two checks passed the button reads "Allow 2"; with three passed it
    // reads "Allow All". With none passed no button is made, m_allow stays null and only the
    // cancel button is added.
    const qsizetype passing = allowed().size();
    if (passing > 0) {
        const QString title = passing == m_asking.size()
            ? VaultL::t(QStringLiteral("Allow All"), QStringLiteral("اسمح للكل"))
            : VaultL::t(QStringLiteral("Allow ") + QString::number(passing),
                QStringLiteral("اسمح لـ ") + VaultL::n(passing));
        m_allow = UI::button(title, true, QNButton::Size::regular, [this] { allowAll(); });
        m_allow->setObjectName(QStringLiteral("allow"));
        buttons.append(m_allow);
    }
    addButtons(buttons);
}

ConnectAllSheet* ConnectAllSheet::present(const Asking& asking, QWidget* over)
{
    auto* sheet = new ConnectAllSheet(asking);
    // The static present of this class hides the one of Sheet, so the base has to be named for the
    // call to find it.
    sheet->Sheet::present(over);
    return sheet;
}

ConnectAllSheet::Asking ConnectAllSheet::sorted(Asking asking)
{
    // QString's operator< compares UTF-16 code units: plain text order, not the locale's.
    std::stable_sort(asking.begin(), asking.end(), [](const auto& a, const auto& b) {
        // Capitals sort before small letters: "Zed" comes before "alpha", because Z is 0x5A and a
        // is 0x61.
        return ConnectParts::appName(a.first.app) < ConnectParts::appName(b.first.app);
    });
    return asking;
}

// Worked out from m_asking at each call. Nothing here changes m_asking after construction, so
// allowAll() grants exactly as many requests as the button announced.
QList<VaultConnectRequest> ConnectAllSheet::allowed() const
{
    QList<VaultConnectRequest> out;
    for (const auto& [request, signer] : m_asking) {
        if (signer.ok)
            out.append(request);
    }
    return out;
}

QString ConnectAllSheet::logoName(const QString& app)
{
    const std::optional<KnownCaller> caller = KnownCallers::forSpace(app);
    return caller ? KnownCallers::logo(*caller) : app;
}

QWidget* ConnectAllSheet::row(const VaultConnectRequest& request, const AppSigner::Check& signer)
{
    WrapLabel* name = UI::label(ConnectParts::appName(request.app), QNType::Role::body, QFont::DemiBold, QN::text(), 2);
    WrapLabel* detail
        = UI::label(signer.detail, QNType::Role::footnote, QFont::Normal, ConnectParts::detailColor(signer.ok), 3);
    detail->setObjectName(QStringLiteral("checkDetail"));
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(name);
    lines->addWidget(detail);
    // The width must be known here, because ConnectParts::row fixes the row to it and derives the
    // height of the wrapped texts from it.
    QWidget* line = ConnectParts::row({logo(request.app)}, column, {ConnectParts::statusSymbol(signer.ok)}, QNSpace::m,
        Qt::AlignVCenter, int(sheetWidth() - 2 * inset - 48));
    line->setObjectName(QStringLiteral("appRow"));
    return line;
}

void ConnectAllSheet::allowAll()
{
    // A QCoro task starts at the call and runs on when its Task object is dropped, so leaving this
    // function does not stop the grants.
    auto task = ConnectParts::allow(this, m_allow, allowed());
    Q_UNUSED(task);
}
