#pragma once
// The kit's message weights. Each tone gives a colour, an ink for text, a symbol and a wash for
// backgrounds; notices, badges, status lines, toasts and alerts take their look from it.
#include "design/tokens/QNColor.h"

#include <QString>
#include <optional>

class QNTone {
public:
    enum Value : quint8 { neutral, info, ok, warn, danger };
    static constexpr Value allCases[] = {neutral, info, ok, warn, danger};

    constexpr QNTone(Value value = neutral)
        : m_value(value)
    { }
    constexpr operator Value() const { return m_value; }

    const QNColor& color() const;
    const QNColor& ink() const;
    QString symbol() const;
    // The tone's colour at 10 % in the light appearance and 14 % in the dark one; neutral's is
    // the light fill.
    QNColor wash() const;

private:
    Value m_value;
};
