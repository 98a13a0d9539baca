#pragma once
// A card that rises slightly while the pointer is over it, also when the page scrolls under a
// still pointer; the dashboard's figure tiles and the Trash backup card are lift cards.
#include "app/views/Card.h"

#include <memory>

class ScrollHover;

class LiftCard : public Card {
    Q_OBJECT
public:
    explicit LiftCard(QWidget* parent = nullptr);
    ~LiftCard() override;
    bool isLifted() const { return m_lifted; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setLifted(bool lifted);
    bool m_lifted = false;
    std::unique_ptr<ScrollHover> m_hover;
};
