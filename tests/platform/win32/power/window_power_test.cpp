// Suspend notices: the login manager's PrepareForSleep on the system bus (here a private bus
// daemon) reaches every top-level window as WM_POWERBROADCAST PBT_APMSUSPEND; the same
// signal from anyone else is ignored.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/window.h"

namespace {

// Starts a private dbus-daemon before the tests run and exports its address as the system bus, so
// that the window backend and the test's own connections meet there. The test opens one unnamed
// connection and one that owns the login manager's name, and sends the same signal through both.
// The window procedure counts suspend broadcasts in a shared counter, which the pump loop watches
// and returns. The bus variable has to be set before the first window is created.
std::string busAddress;
pid_t busPid = 0;

class PrivateSystemBus : public ::testing::Environment {
public:
    void SetUp() override {
        FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(p, nullptr);
        char address[512] = {}, pid[64] = {};
        bool read = fgets(address, sizeof address, p) && fgets(pid, sizeof pid, p);
        pclose(p);
        ASSERT_TRUE(read) << "dbus-daemon did not start";
        busAddress = address;
        // fgets keeps the line break, which would otherwise become part of the address.
        while (!busAddress.empty() && (busAddress.back() == '\n' || busAddress.back() == '\r'))
            busAddress.pop_back();
        busPid = pid_t(std::atoi(pid));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
    }
    void TearDown() override {
        // The daemon forked away from the pipe, so pclose did not end it. The check matters
        // because kill with pid 0 would signal the test's own process group.
        if (busPid > 0) kill(busPid, SIGTERM);
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

DBusConnection* Connect(const char* ownName) {
    DBusError error;
    dbus_error_init(&error);
    // Private connections give the two senders different unique names; a shared one would make
    // them the same sender.
    DBusConnection* c = dbus_connection_open_private(busAddress.c_str(), &error);
    if (!c || !dbus_bus_register(c, &error)) return nullptr;
    if (ownName && dbus_bus_request_name(c, ownName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                       DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return nullptr;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

void PrepareForSleep(DBusConnection* c, bool starting) {
    DBusMessage* m = dbus_message_new_signal("/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager", "PrepareForSleep");
    // libdbus reads a BOOLEAN argument through the pointer as a 32-bit dbus_bool_t, so the address
    // of a C++ bool would not do.
    dbus_bool_t value = starting;
    dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    dbus_connection_send(c, m, nullptr);
    dbus_connection_flush(c);
    dbus_message_unref(m);
}

int suspends = 0;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_POWERBROADCAST && w == PBT_APMSUSPEND) ++suspends;
    return DefWindowProcW(h, m, w, l);
}

int PumpFor(double seconds, int wanted) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Stops early once the wanted count is reached. A check for silence therefore asks for 1 and
    // expects 0 after the full time.
    while (std::chrono::steady_clock::now() < end && suspends < wanted) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return suspends;
}

TEST(Power, OnlyTheLoginManagersSuspendNoticeReachesTheWindows) {
    ASSERT_FALSE(platform::window::IsHeadless());
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"PowerTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"PowerTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window) << GetLastError();
    PumpFor(0.05, 1);  // the backend starts listening

    DBusConnection* impostor = Connect(nullptr);
    DBusConnection* logind = Connect("org.freedesktop.login1");
    ASSERT_TRUE(impostor && logind);
    PrepareForSleep(impostor, true);
    PrepareForSleep(logind, false);  // waking up is no suspend
    EXPECT_EQ(PumpFor(0.5, 1), 0);
    PrepareForSleep(logind, true);
    EXPECT_EQ(PumpFor(5.0, 1), 1);

    for (DBusConnection* c : {impostor, logind}) {
        // A private connection has to be closed before its last reference is dropped.
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
    DestroyWindow(window);
}

}  // namespace
