// The dividend announcement at logon.
#pragma once

namespace game {
struct Game;
}

namespace market {

// One draw picks a stock from 1 to 90; only 1 to 15 pay. A payer is
// announced to every caller, and a caller holding it is paid per share.
void AnnounceDividends(game::Game& game);

}  // namespace market
