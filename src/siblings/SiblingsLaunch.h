#pragma once
// Plugs the sibling-app link into the application: the status reports and the account sign-in's
// sibling pieces go to the side-column link, single sign-on starts at launch (not under --demo)
// with the account sign-in's hooks, and the maker-account sheet hosts the shared sign-in view.
// Called once from main(), after the shell is installed.
#include "app/account/AccountSignIn.h"
#include "siblings/QuenorTavioSSO.h"

namespace SiblingsLaunch {

void install();

// The single sign-on hooks over an account sign-in (held weakly through its own hooks).
QuenorTavioSSO::Hooks hooksFor(AccountSignIn& signIn);
// The hooks the launch hands the single sign-on client: those over the shared sign-in.
const QuenorTavioSSO::Hooks& singleSignOn();
// The account sign-in's sibling pieces: the link's states and account, the client's refusal and
// opt-out.
AccountSignIn::Sibling sibling();

} // namespace SiblingsLaunch
