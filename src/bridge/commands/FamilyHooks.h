#pragma once
// The hooks a command family was installed with, shared by the family's handler in the bridge and
// by whoever asks which hooks are installed (the wiring walk). One set for each hooks type.
#include <memory>

template <class Hooks> struct FamilyHooks {
    // Keeps `hooks` as the installed ones; the handler holds the returned pointer.
    static std::shared_ptr<const Hooks> put(Hooks hooks)
    {
        held() = std::make_shared<const Hooks>(std::move(hooks));
        return held();
    }
    static void clear() { held().reset(); }
    // The installed hooks; empty ones before the family is installed.
    static const Hooks& installed()
    {
        static const Hooks none;
        return held() ? *held() : none;
    }

private:
    static std::shared_ptr<const Hooks>& held()
    {
        static std::shared_ptr<const Hooks> hooks;
        return hooks;
    }
};
