#pragma once
// A main view over a fixed vault, in a shown window of the main window's size: what the view's
// tests press, open and look at.
#include "MainFixture.h"

#include "app/session/VaultSession.h"
#include "window/MainView.h"

#include <QApplication>
#include <QMainWindow>

namespace maintest {

struct ShownView {
    VaultSession session {VaultSession::Hooks {}};
    QMainWindow window;
    MainView* view = nullptr;

    explicit ShownView(MainData data, MainSeams seams = {})
    {
        auto shared = std::make_shared<MainData>(std::move(data));
        shared->indexProblems();
        MainList::Data fixed = shared;
        view = new MainView(session, std::move(seams), [fixed] { return fixed; });
        window.setCentralWidget(view);
        window.resize(1240, 780);
        window.show();
        for (int i = 0; i < 6; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace maintest
