#include "trash/TrashLaunch.h"

#include "app/launch/AppDelegate.h"
#include "trash/engine/TrashModel.h"
#include "trash/files/WorkFolder.h"

namespace TrashLaunch {

void install()
{
    auto& step = AppDelegate::launchSteps().startMacTrash;
    step = [earlier = step] {
        WorkFolder::clearStale(TrashModel::Config::defaultWork());
        if (earlier)
            earlier();
    };
}

} // namespace TrashLaunch
