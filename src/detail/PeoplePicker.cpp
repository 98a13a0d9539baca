/*
 * Suggests people under an address field and fills the field from a click. Each edit runs refresh,
 * which reads the book anew, filters it through suggestions and replaces the row of chips. A click
 * runs picked, which sets the address, refreshes the row and then calls onPick.
 */
#include "detail/PeoplePicker.h"

#include "app/views/UI.h"
#include "text/VaultL.h"
#include "design/controls/QNChip.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

PeoplePicker::PeoplePicker(VaultSession& session, const QString& placeholder, const QString& value)
    : m_session(session)
    , m_field(UI::field(placeholder.isEmpty()
              ? VaultL::t(QStringLiteral("Their email, or pick someone"), QStringLiteral("بريدهم الإلكتروني، أو اختر أحدًا"))
              : placeholder,
          false, value))
    , m_chips(new QWidget)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_field);
    auto* row = new QHBoxLayout(m_chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(QNSpace::s);
    // The stretch stays last and holds the chips together at the leading edge. It has no widget,
    // so chips() passes over it.
    row->addStretch(1);
    column->addWidget(m_chips, 0, Qt::AlignLeading);
    // Only the person's edits: text set in code (a picked chip) does not rebuild the chips here.
    connect(m_field, &QLineEdit::textEdited, this, &PeoplePicker::refresh);
    refresh();
}

QList<PeopleBook::Person> PeoplePicker::suggestions(const QList<PeopleBook::Person>& book, const QString& text)
{
    const QString query = text.toLower();
    QList<PeopleBook::Person> out;
    for (const PeopleBook::Person& p : book) {
        // An empty text lets everyone through, so an untouched field offers the first people of
        // the book.
        if (!query.isEmpty() && !p.email.contains(query) && !p.name.toLower().contains(query))
            continue;
        // Someone whose whole address is already in the field needs no chip.
        if (p.email.toLower() == query)
            continue;
        out.append(p);
        if (out.size() == shown)
            break;
    }
    return out;
}

void PeoplePicker::refresh()
{
    auto* row = static_cast<QHBoxLayout*>(m_chips->layout());
    // A chip may be the sender of the click that led here: it goes once the click is over.
    for (QWidget* chip : chips()) {
        // Taken out of the layout at once, so chips() doesn't count one that still waits for its
        // deletion.
        row->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    const QList<PeopleBook::Person> people = suggestions(PeopleBook::all(m_session), m_field->text());
    int at = 0;
    for (const PeopleBook::Person& p : people) {
        auto* chip = new QNChip(UI::buttonText(p.name.isEmpty() ? p.email : p.name), QStringLiteral("person.crop.circle.fill"));
        chip->setObjectName(QStringLiteral("personChip"));
        chip->setProperty("email", p.email);
        chip->setToolTip(p.email);
        chip->setAccessibleName(p.name.isEmpty() ? p.email : p.name + QStringLiteral(", ") + p.email);
        // A copy for the click handler, since p is gone once the loop ends.
        const QString email = p.email;
        connect(chip, &QPushButton::clicked, this, [this, email] { picked(email); });
        // Inserting by position keeps the book's order and leaves the stretch at the end.
        row->insertWidget(at++, chip);
    }
    m_chips->setVisible(!people.isEmpty());
}

QList<QWidget*> PeoplePicker::chips() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_chips->layout()->count(); ++i)
        if (QWidget* w = m_chips->layout()->itemAt(i)->widget())
            out.append(w);
    return out;
}

void PeoplePicker::picked(const QString& email)
{
    if (email.isEmpty())
        return;
    for (const PeopleBook::Person& p : PeopleBook::all(m_session))
        if (p.email == email) {
            // setText doesn't emit textEdited, so the refresh has to be called by hand. The field
            // is filled before onPick because the owner may read it there, as ShareSheet does.
            m_field->setText(p.email);
            refresh();
            if (onPick)
                onPick(p);
            return;
        }
}
