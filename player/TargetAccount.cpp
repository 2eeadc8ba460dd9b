#include "player/TargetAccount.h"

double TargetAccount::Units(double pixels) { return ShowAllowance::ItemUnits(2.0 * pixels, 0.0); }

bool TargetAccount::Take(double pixels) {
    if (!account) account.emplace();
    account->Hold(0);
    account->SetItemUnits(Units(pixels));
    if (account->Grant(1) == 1) return true;
    account.reset();
    return false;
}
