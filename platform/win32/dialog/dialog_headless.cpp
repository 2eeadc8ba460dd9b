// The headless dialog backend: the records of controls.cpp are the whole dialog, driven by
// the user-input calls of dialog.h; message boxes are recorded and answered.
#include <mutex>
#include <utility>

#include "platform/win32/dialog/backend.h"

namespace platform::dialog {

namespace {

std::mutex boxesLock;
std::vector<MessageBoxRecord> boxes;
int boxAnswer = 0;

class HeadlessSurface : public DialogSurface {};

class HeadlessBackend : public Backend {
public:
    bool Start() override { return true; }

    // The base units of the classic 8-point dialog font, scaled by the point size.
    SIZE BaseUnits(int pointSize, const WString&) override {
        return SIZE{(6 * pointSize + 4) / 8, (13 * pointSize + 4) / 8};
    }

    std::unique_ptr<DialogSurface> CreateSurface(HWND, const CREATESTRUCTW&, ControlKind) override {
        return std::make_unique<HeadlessSurface>();
    }

    void WaitForEvents() override { WaitMessage(); }

    int MessageBox(HWND owner, const WString& text, const WString& caption, UINT type) override {
        std::lock_guard guard(boxesLock);
        boxes.push_back({owner, text, caption, type});
        std::vector<int> buttons = MessageBoxButtons(type);
        for (int b : buttons) {
            if (b == boxAnswer) return b;
        }
        return buttons.front();
    }
};

}  // namespace

std::vector<int> MessageBoxButtons(UINT type) {
    switch (type & 0xF) {
        case 1:
            return {IDOK, IDCANCEL};
        case 2:
            return {IDABORT, IDRETRY, IDIGNORE};
        case 3:
            return {IDYES, IDNO, IDCANCEL};
        case 4:
            return {IDYES, IDNO};
        case 5:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

std::vector<MessageBoxRecord> TakeMessageBoxesForTesting() {
    std::lock_guard guard(boxesLock);
    return std::exchange(boxes, {});
}

void SetMessageBoxAnswerForTesting(int answer) {
    std::lock_guard guard(boxesLock);
    boxAnswer = answer;
}

}  // namespace platform::dialog
