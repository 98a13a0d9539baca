#pragma once
// A desktop held in memory for the fill suites: one 1440 × 900 screen, an element tree, a window
// stack and recorded input, with waits that return at once and a walk clock that stands still
// unless a test moves it.
#include "fill/desktop/PageFields.h"
#include "platform_gui/fill/MemoryAccessibility.h"

#include <gtest/gtest.h>

namespace test {

// Where the browsers the suites name are installed.
inline const QString firefox = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
inline const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");

// Recorded input whose characters land in the box they were typed for, as a program takes them
// in: the box that had the focus at the select-all before them, the first one replacing what it
// held. Keys that go astray once the focus moved are each test's own to place.
struct LandingInput : MemoryInputSender {
    explicit LandingInput(std::shared_ptr<MemoryAccessibility> tree)
        : access(std::move(tree))
    {
    }
    std::shared_ptr<MemoryAccessibility> access;
    std::optional<AxElement> target;
    bool selected = false;
    std::function<void()> onHold; // as the pointer is about to be held

    QCoro::Task<bool> holdPointer() override
    {
        if (onHold)
            onHold();
        const bool held = co_await MemoryInputSender::holdPointer();
        co_return held;
    }

    QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) override
    {
        const bool sent = co_await MemoryInputSender::character(codePoint, modifiers);
        // Awaited in a statement of its own: g++ 12 frees what a co_await inside an operand made twice.
        auto asking = access->focused();
        const std::optional<AxElement> box = co_await std::move(asking);
        if (box && box == target) {
            QString& text = access->node(*box).text;
            if (std::exchange(selected, false))
                text.clear();
            text += QString::fromUcs4(&codePoint, 1);
        }
        co_return sent;
    }
    QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) override
    {
        if (name == u"a" && modifiers == KeyModifier::control) {
            auto asking = access->focused();
            target = co_await std::move(asking);
            selected = true;
        }
        const bool sent = co_await MemoryInputSender::key(std::move(name), modifiers);
        co_return sent;
    }
};

struct MemoryDesktop {
    std::shared_ptr<MemoryAccessibility> access = std::make_shared<MemoryAccessibility>();
    std::shared_ptr<MemoryDesktopWindows> windows = std::make_shared<MemoryDesktopWindows>();
    std::shared_ptr<LandingInput> input = std::make_shared<LandingInput>(access);
    ScreenSpace space {{QRectF(0, 0, 1440, 900)}, 1};
    double walkMs = 0;
    // What each read of the bus costs on the walk clock: a browser answers every read in a round
    // trip of its own.
    double msPerRead = 0;
    TestClock fieldsClock {0, 1000}; // the fields' steady time
    QStringList askedForTrust;
    std::unique_ptr<PageFields> fields;

    MemoryDesktop()
    {
        PageFields::Services services {access, windows, input};
        services.screens = [this] { return space; };
        services.ownPid = 1;
        services.clock = fieldsClock;
        services.walkClock = [this] { return walkMs + msPerRead * access->reads(); };
        services.sleep = [](int) -> QCoro::Task<void> { co_return; };
        services.askForTrust = [this](const QString& text) { askedForTrust.append(text); };
        fields = std::make_unique<PageFields>(std::move(services));
    }

    // A program on the bus with one active window filling the screen's top-left 1000 × 800, in
    // front of the window stack.
    struct Program {
        qint64 pid;
        AxElement app;
        AxElement window;
    };
    Program program(qint64 pid, const QString& path, const QString& name = {})
    {
        MemoryAccessibility::Node app;
        app.info = AxInfo {AxRole::application, {}, name, {}, {}, pid};
        const AxElement appElement = access->add(app);
        MemoryAccessibility::Node window;
        window.info = AxInfo {AxRole::frame, AxState::active, name, {}, {}, pid};
        window.extents = QRect(0, 0, 1000, 800);
        const AxElement windowElement = access->add(window, appElement);
        windows->stack.prepend(DesktopWindow {quint64(pid), pid, QRect(0, 0, 1000, 800), std::nullopt, 0, {}});
        windows->programs.insert(pid, path);
        return {pid, appElement, windowElement};
    }

    AxElement node(AxRole role, qint64 pid, const AxElement& parent, std::optional<QRect> extents = std::nullopt,
        AxStates states = {})
    {
        const AxElement element = access->add(role, pid, parent, extents);
        access->node(element).info.states = states;
        return element;
    }

    // A web page's document. Firefox names its address "DocURL", Chromium "URI"; an empty address
    // is a page that names none.
    AxElement document(qint64 pid, const AxElement& parent, const QString& address, AxStates states = AxState::showing,
        const QString& attribute = QStringLiteral("DocURL"))
    {
        const AxElement element = node(AxRole::documentWeb, pid, parent, QRect(0, 100, 1000, 700), states);
        if (!address.isEmpty())
            access->node(element).document.insert(attribute, address);
        return element;
    }

    template <typename T> T run(QCoro::Task<T> task)
    {
        std::optional<T> out;
        auto body = [&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); };
        auto started = body();
        // Every in-memory call completes at once, so the task is done before it returns.
        EXPECT_TRUE(out.has_value());
        return std::move(*out);
    }
};

} // namespace test
