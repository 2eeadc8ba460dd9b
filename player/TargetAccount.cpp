/*
 * Charges an object's render targets to the show's allowance and gives the account back at once
 * when the request is refused.
 */
#include "player/TargetAccount.h"

#include "player/CurrentDevice.h"
#include "player/ViewState.h"

double TargetAccount::Units(double pixels) { return ShowAllowance::ItemUnits(2.0 * pixels, 0.0); }

bool TargetAccount::Take(double pixels) {
    if (!account) account.emplace();
    account->Hold(0);
    account->SetItemUnits(Units(pixels));
    if (account->Grant(1) == 1) return true;
    account.reset();
    return false;
}

bool TargetAccount::HoldsStageFills(double fills) {
    if (Holds()) return true;
    double stage = CurrentStageArea();
    // Written this way round, the test also sends a NaN area to the back buffer.
    if (!(stage > 0.0)) {
        const D3DSURFACE_DESC desc = GetBackBufferDesc();
        stage = double(desc.Width) * double(desc.Height);
    }
    return Take(fills * stage);
}
