#pragma once
// Plugs the wallet's sheets and the card face into the main view and the detail pane at start-up:
// New ▸ Card and the card menu open the card editor, New ▸ Bank account the bank import, Edit on
// a card the card editor, and every wallet tile draws its card. At launch it ties the reader
// helper's end to the session's.
namespace WalletLaunch {

void install();

} // namespace WalletLaunch
